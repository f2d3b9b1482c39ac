/* Kernel entry.
 *
 * Linux i386 takes the call number in %eax and up to six arguments in %ebx,
 * %ecx, %edx, %esi, %edi and %ebp, and answers in %eax (-errno on failure).
 * The vDSO entry point (auxiliary vector type 32) takes the same registers
 * and keeps all others; int $0x80 does too. The runtime passes at most five
 * arguments so that %ebp stays the frame pointer.
 *
 * int32_t SystemGate(number, a, b, c, d, e)     through SystemCallGate
 * int32_t InterruptGate(number, a, b, c, d, e)  always int $0x80
 * Both are cdecl: %ebx, %esi, %edi and %ebp belong to the caller.
 */
	.text

.macro	LOAD_ARGUMENTS
	pushl	%ebp
	movl	%esp, %ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	movl	8(%ebp), %eax
	movl	12(%ebp), %ebx
	movl	16(%ebp), %ecx
	movl	20(%ebp), %edx
	movl	24(%ebp), %esi
	movl	28(%ebp), %edi
.endm

.macro	RESTORE_AND_RETURN
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	ret
.endm

	.globl	SystemGate
	.type	SystemGate, @function
SystemGate:
	LOAD_ARGUMENTS
	call	*SystemCallGate
	RESTORE_AND_RETURN
	.size	SystemGate, . - SystemGate

	.globl	InterruptGate
	.type	InterruptGate, @function
InterruptGate:
	LOAD_ARGUMENTS
	int	$0x80
	RESTORE_AND_RETURN
	.size	InterruptGate, . - InterruptGate

/* The gate until start-up finds the vDSO entry: the software interrupt. */
	.type	SoftwareInterrupt, @function
SoftwareInterrupt:
	int	$0x80
	ret
	.size	SoftwareInterrupt, . - SoftwareInterrupt

	.data
	.p2align 2
	.globl	SystemCallGate
SystemCallGate:
	.long	SoftwareInterrupt

	.section .note.GNU-stack, "", @progbits
