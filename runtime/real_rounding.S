/* Rounding of x87 extended values toward zero, cdecl.
 *
 * long double IntegerPart(long double x)  x cut toward zero to an integer,
 *                                         as an extended (exact)
 * int32_t TruncateToInt32(long double x)  the same as a signed 32-bit
 *                                         integer; |x| must be below 2^31
 *
 * Each switches the rounding control to toward-zero for its one rounding
 * instruction and then reloads the caller's control word, so that the
 * arithmetic around it keeps rounding to nearest.
 */
	.text
	.globl	IntegerPart
	.type	IntegerPart, @function
IntegerPart:
	pushl	%ebp
	movl	%esp, %ebp
	subl	$4, %esp
	fnstcw	-4(%ebp)		/* the caller's control word */
	movzwl	-4(%ebp), %eax
	orl	$0x0C00, %eax		/* rounding control: toward zero */
	movw	%ax, -2(%ebp)
	fldt	8(%ebp)
	fldcw	-2(%ebp)
	frndint
	fldcw	-4(%ebp)
	leave
	ret
	.size	IntegerPart, . - IntegerPart

	.globl	TruncateToInt32
	.type	TruncateToInt32, @function
TruncateToInt32:
	pushl	%ebp
	movl	%esp, %ebp
	subl	$8, %esp
	fnstcw	-4(%ebp)
	movzwl	-4(%ebp), %eax
	orl	$0x0C00, %eax
	movw	%ax, -2(%ebp)
	fldt	8(%ebp)
	fldcw	-2(%ebp)
	fistpl	-8(%ebp)
	fldcw	-4(%ebp)
	movl	-8(%ebp), %eax
	leave
	ret
	.size	TruncateToInt32, . - TruncateToInt32

	.section .note.GNU-stack, "", @progbits
