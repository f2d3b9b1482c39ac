// Floating-point set-up and the trap handler.
#include "internal.h"

extern "C" void FpuInitialize(uint16_t control);

bool SseAvailable;
bool SseProbeActive;
bool MmxAvailable;

void InitFpu() { FpuInitialize(DefaultFpuControlWord); }

void InstallTrapHandlers() {}

void ProbeProcessorFeatures() { InitFpu(); }
