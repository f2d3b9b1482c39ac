// strace shows each previous signal action by reading 76 bytes where the
// runtime keeps 20, and the last slot lies at the end of the zeroed data:
// this block keeps those bytes mapped wherever the page ends. It is a
// library of its own, linked after the runtime, so that every linker lays
// it out after all of the runtime's zeroed data.
#include <stdint.h>

uint8_t BeyondLastAction[56];
