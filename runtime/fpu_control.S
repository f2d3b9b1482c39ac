/* x87 and SSE control, cdecl.
 *
 * void FpuInitialize(uint16_t control)  reset the unit without waiting for
 *                                       pending exceptions, load the control
 *                                       word, then wait for the unit
 */
	.text
	.globl	FpuInitialize
	.type	FpuInitialize, @function
FpuInitialize:
	fninit
	fldcw	4(%esp)
	fwait
	ret
	.size	FpuInitialize, . - FpuInitialize

	.section .note.GNU-stack, "", @progbits
