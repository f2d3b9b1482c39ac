// The least a program can do to show the value-parameter lines: write the
// three lines in one call and exit.
//
// Built a second time with WITH_RUNTIME_CALLS, it makes beforehand the other
// system calls of the runtime's start-up and input, in the same order and
// with the same arguments, and nothing else: what those calls cost alone.
#include "floor.h"

static const char kLines[] =
    "Avant l'appel, x=2\n"
    "Pendant l'appel, x=3\n"
    "Apres l'appel, x=2\n";

#ifdef WITH_RUNTIME_CALLS
struct TSignalAction {
  void (*Handler)(int, void*, void*);
  uint32_t Flags;
  void (*Restorer)();
  uint32_t Mask[2];
};

static void Handler(int, void*, void*) {}
static void Restorer() {}

static uint8_t scratch[256];
static TSignalAction previous[4];

static void RuntimeCalls() {
  FloorSystemCall(191, 3, reinterpret_cast<uint32_t>(scratch), 0);  // stack
  const TSignalAction action = {Handler, 0x04000004, Restorer, {0, 0}};
  const uint32_t signals[4] = {8, 11, 7, 4};
  for (int i = 0; i < 4; ++i) {
    FloorSystemCall(174, signals[i], reinterpret_cast<uint32_t>(&action),
                    reinterpret_cast<uint32_t>(&previous[i]), 8);
  }
  // SIGILL, SIGBUS, SIGFPE, SIGSEGV unblocked: signal s is bit s - 1.
  const uint32_t traps[2] = {(1u << 3) | (1u << 6) | (1u << 7) | (1u << 10), 0};
  FloorSystemCall(175, 1, reinterpret_cast<uint32_t>(traps), 0, 8);
  const uint32_t descriptors[4] = {1, 2, 1, 2};
  for (uint32_t d : descriptors) {
    FloorSystemCall(54, d, 0x5401, reinterpret_cast<uint32_t>(scratch));
  }
  FloorSystemCall(85, reinterpret_cast<uint32_t>("/proc/self/exe"),
                  reinterpret_cast<uint32_t>(scratch), 255);
  FloorSystemCall(3, 0, reinterpret_cast<uint32_t>(scratch), 256);
}
#endif

extern "C" [[noreturn]] void _start() {
#ifdef WITH_RUNTIME_CALLS
  RuntimeCalls();
#endif
  FloorWrite(kLines, sizeof kLines - 1);
  FloorExit();
}
