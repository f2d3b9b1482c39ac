# An i386 program of no runtime of ours, for explain_report's refusal of a
# program that is not this runtime's: its entry, named as the link asks,
# calls no MainProgram and only exits with status 0.
	.globl	ProgramEntry
	.text
ProgramEntry:
	movl	$1, %eax	# exit
	xorl	%ebx, %ebx
	int	$0x80
