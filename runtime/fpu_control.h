/* The floating-point settings of the whole run, defined once for the
 * assembly of entry.S and for the C++ parts (DefaultFpuControlWord and
 * DefaultSseControl in traps.h); traps.cpp checks their fields at compile
 * time.
 *
 * x87 control word: invalid operation, zero divide and overflow unmasked, so
 * that they trap; denormal operand, underflow and precision masked; 64-bit
 * significand; round to nearest; the infinity control bit set, which 387
 * and later units ignore.
 * SSE control and status register: no flags, the same traps, round to
 * nearest, neither denormals-are-zero nor flush-to-zero.
 */
#ifndef FPU_CONTROL_H
#define FPU_CONTROL_H

#define DEFAULT_FPU_CONTROL_WORD 0x1332
#define DEFAULT_SSE_CONTROL 0x1900

#endif
