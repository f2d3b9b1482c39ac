/* Return from a signal handler installed with SA_RESTORER.
 *
 * The handler's ret lands here with the stack pointer just past the return
 * address of the kernel's signal frame, where rt_sigreturn expects
 * it: nothing may be pushed or popped first. The software interrupt is used
 * whatever the system-call gate is.
 */
#define SYS_RT_SIGRETURN 173

	.text
	.globl	ReturnFromSignal
	.type	ReturnFromSignal, @function
ReturnFromSignal:
	movl	$SYS_RT_SIGRETURN, %eax
	int	$0x80
	.size	ReturnFromSignal, . - ReturnFromSignal

	.section .note.GNU-stack, "", @progbits
