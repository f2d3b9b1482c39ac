/* strace shows each previous signal action by reading 76 bytes where the
 * runtime keeps 20, and the last slot lies at the end of the zeroed data:
 * this common block, which the linker places after all of it, keeps those
 * bytes mapped wherever the page ends. It is C, where a common block is
 * an attribute every compiler takes (C++ has none in clang). */
unsigned char BeyondLastAction[56] __attribute__((common));
