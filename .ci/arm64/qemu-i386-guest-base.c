/* Installed in the arm64 root in place of its /usr/bin/qemu-i386 (the
   packaged one diverted to /usr/bin/qemu-i386.real), for the nesting alone:
   under qemu-aarch64 the root's qemu-i386 cannot reserve its guest's 4 GiB
   at 0x1000 ("Unable to reserve 0xfffff000 bytes of virtual address space"),
   and the tests start programs with environments of their own, so
   QEMU_GUEST_BASE cannot carry -B. This runs the real one with -B first.
   binfmt_misc's P flag reaches qemu as the name it is started by
   (.../i386-binfmt-P, in AT_EXECFN): argv is then the program's path, its
   argv[0] and its arguments, which this passes on as -0 ARGV0 PATH ARGS,
   since the real one, started by its own name, does not see the P. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

static int ends_with(const char *text, const char *end) {
  size_t t = text ? strlen(text) : 0, e = strlen(end);
  return t >= e && strcmp(text + t - e, end) == 0;
}

int main(int argc, char **argv) {
  static char real[] = "/usr/bin/qemu-i386.real";
  char **args = calloc(argc + 6, sizeof *args);
  int n = 0, first = 1;
  if (!args) return 127;
  args[n++] = real;
  if (!getenv("QEMU_GUEST_BASE")) {
    args[n++] = "-B";
    args[n++] = "0x100000000";
  }
  if (ends_with((const char *)getauxval(AT_EXECFN), "-binfmt-P") && argc >= 2) {
    args[n++] = "-0";
    args[n++] = argv[1];
    args[n++] = argv[0];
    first = 2;
  }
  for (int i = first; i < argc; i++) args[n++] = argv[i];
  args[n] = NULL;
  execv(real, args);
  perror(real);
  return 127;
}
