// What the runtime and the programs ask of the compiler, spelt once for GCC
// and clang.
#pragma once

// ALWAYS_INLINE: the routine's body goes where it is called, also where the
// optimizer would rather keep a call.
#define ALWAYS_INLINE inline __attribute__((always_inline))

// KEEP_CALL: the routine stays a call of its own, with its parameters as
// written: the optimizer neither inlines it, nor makes a copy of it for the
// values it is called with, nor passes them another way. clang has no such
// attribute; a routine that must be kept (used) counts there as one whose
// address escapes, so that no call of it is changed.
#if defined(__clang__)
#define KEEP_CALL __attribute__((noinline, used))
#else
#define KEEP_CALL __attribute__((noipa))
#endif
