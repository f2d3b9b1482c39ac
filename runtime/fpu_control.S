/* x87 and SSE control, cdecl.
 *
 * void FpuInitialize(uint16_t control)  reset the unit without waiting for
 *                                       pending exceptions, load the control
 *                                       word, then wait for the unit
 * void SseLoadControl(uint32_t value)   load the SSE control and status
 *                                       register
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

	.globl	SseLoadControl
	.type	SseLoadControl, @function
SseLoadControl:
	ldmxcsr	4(%esp)
	ret
	.size	SseLoadControl, . - SseLoadControl

	.section .note.GNU-stack, "", @progbits
