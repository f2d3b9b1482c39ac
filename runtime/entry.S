/* Process entry.
 *
 * The kernel starts the process here with the initial stack:
 *   (%esp)            argument count
 *   4(%esp)...        argument list, ended by a nil entry
 *   then              environment list, ended by a nil entry
 *   then              auxiliary vector, (type, value) word pairs
 * and %edx holding the termination routine of the i386 ABI (0 from the
 * kernel). Nothing else in the registers is defined; %ebp is cleared here so
 * that the frame chain ends at this routine.
 *
 * An alignment of 8 is enough: everything is built without SSE, so no
 * instruction demands an aligned operand, and 8 is the natural boundary of
 * the widest values that have one, doubles and 64-bit integers.
 */
#include "fpu_control.h"

	.text
	.globl	ProgramEntry
	.type	ProgramEntry, @function
ProgramEntry:
	movl	(%esp), %eax		/* argument count */
	leal	4(%esp), %ecx		/* argument list */
	leal	4(%ecx,%eax,4), %esi	/* environment list, past argv's nil */
	andl	$-8, %esp		/* align the stack down to 8 */
	movl	%esi, EnvironmentList
	movl	%eax, ArgumentCount
	movl	%ecx, ArgumentList
	movl	%edx, TerminationRoutine
	fninit				/* reset the x87 unit, no wait */
	fldcw	EntryControlWord	/* DefaultFpuControlWord */
	movl	%esp, StackTop
	xorl	%ebp, %ebp		/* nil caller link for the main program */
	call	MainProgram
	call	FinishProgram		/* a main program that returns still ends */
	.size	ProgramEntry, . - ProgramEntry

	.section .rodata
	.p2align 1
EntryControlWord:
	.word	DEFAULT_FPU_CONTROL_WORD

	.section .note.GNU-stack, "", @progbits
