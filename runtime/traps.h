// Floating-point set-up, the processor probe and the trap handler
// (traps.cpp).
#pragma once

#include <stdint.h>
#include "fpu_control.h"

extern "C" {

// entry.S loads the same control word.
constexpr uint16_t DefaultFpuControlWord = DEFAULT_FPU_CONTROL_WORD;
constexpr uint32_t DefaultSseControl = DEFAULT_SSE_CONTROL;

extern bool SseAvailable;
extern bool SseProbeActive;
extern bool MmxAvailable;

void InitFpu();
void InstallTrapHandlers();
void ProbeProcessorFeatures();

}  // extern "C"
