/* Processor feature probes, cdecl.
 *
 * uint32_t CpuidSupported()     non-zero when bit 21 (ID) of the flags
 *                               register can be toggled, that is when the
 *                               CPUID instruction exists
 * uint32_t CpuidLeafOneEdx()    the EDX feature bits of CPUID leaf 1
 * void ExecuteSseMove()         one 3-byte SSE register-to-register move;
 *                               the trap handler steps over it when the
 *                               kernel has not enabled SSE, and knows it by
 *                               its address: it must stay the first
 *                               instruction
 */
	.text
	.globl	CpuidSupported
	.type	CpuidSupported, @function
CpuidSupported:
	pushfl
	popl	%eax
	movl	%eax, %ecx		/* the flags as they were */
	xorl	$0x200000, %eax
	pushl	%eax
	popfl				/* try the toggled ID bit */
	pushfl
	popl	%eax
	pushl	%ecx
	popfl				/* put the flags back */
	xorl	%ecx, %eax
	andl	$0x200000, %eax		/* did the bit change? */
	ret
	.size	CpuidSupported, . - CpuidSupported

	.globl	CpuidLeafOneEdx
	.type	CpuidLeafOneEdx, @function
CpuidLeafOneEdx:
	pushl	%ebx			/* cpuid writes it; it is the caller's */
	movl	$1, %eax
	cpuid
	movl	%edx, %eax
	popl	%ebx
	ret
	.size	CpuidLeafOneEdx, . - CpuidLeafOneEdx

	.globl	ExecuteSseMove
	.type	ExecuteSseMove, @function
ExecuteSseMove:
	movaps	%xmm0, %xmm0		/* 0F 28 C0 */
	ret
	.size	ExecuteSseMove, . - ExecuteSseMove

	.section .note.GNU-stack, "", @progbits
