/* The profiling routine that -pg makes every compiled routine call, right
 * after the routine has set up its frame record.
 *
 * The GCC build asks for -pg only for that set-up: the compiler then gives
 * every routine a frame record, even one that needs no stack (clang does so
 * without it). The call itself has nothing to do.
 */
	.text
	.globl	mcount
	.type	mcount, @function
mcount:
	ret
	.size	mcount, . - mcount

	.section .note.GNU-stack, "", @progbits
