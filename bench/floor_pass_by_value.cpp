// The least a program can do to show the value-parameter lines: write the
// three lines in one call and exit.
//
// Built a second time with WITH_RUNTIME_START_UP, it first does what the
// runtime's start-up and input do outside the program's own work, the
// runtime's way, and nothing else: the system-call gate found in the
// auxiliary vector, the x87 set up, the processor probe (CPUID and, where
// it reports SSE, one SSE move and the SSE control), and the same calls in
// the same order with the same arguments, through that gate, before the
// write; the exit goes through int 0x80, as the runtime's does. That is
// what a program of this runtime cannot do without.
#include "floor.h"

static const char kLines[] =
    "Avant l'appel, x=2\n"
    "Pendant l'appel, x=3\n"
    "Apres l'appel, x=2\n";

#ifdef WITH_RUNTIME_START_UP
static uint32_t gate;

static int32_t GateCall(int32_t number, uint32_t a, uint32_t b = 0,
                        uint32_t c = 0, uint32_t d = 0) {
  int32_t result;
  asm volatile("call *%[gate]"
               : "=a"(result)
               : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d), [gate] "m"(gate)
               : "memory");
  return result;
}

static void Handler(int32_t, TSignalInformation*, TUserContext*) {}
static void Restorer() {}

static uint8_t scratch[256];
static TSignalAction previous[4];

// The environment list follows the argument list's nil entry, and the
// auxiliary vector the environment's.
static void FindGate(uint32_t* stack) {
  uint32_t* at = stack + 1 + stack[0] + 1;
  while (*at != 0) ++at;
  for (++at; at[0] != 0; at += 2) {
    if (at[0] == AT_SYSINFO) gate = at[1];
  }
}

static void ProbeProcessor() {
  uint16_t control = 0x137F;
  asm volatile("fninit\n\tfldcw %0" : : "m"(control));
  uint32_t flags, toggled;
  asm volatile(
      "pushfl\n\tpopl %0\n\tmovl %0, %1\n\txorl $0x200000, %0\n\t"
      "pushl %0\n\tpopfl\n\tpushfl\n\tpopl %0\n\tpushl %1\n\tpopfl"
      : "=&r"(toggled), "=&r"(flags));
  if (((toggled ^ flags) & 0x200000) == 0) return;
  uint32_t eax = 1, ebx, ecx, edx;
  asm volatile("cpuid" : "+a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx));
  if ((edx & (1u << 25)) == 0) return;
  uint32_t sse_control = 0x1F80;
  asm volatile(".byte 0x0F, 0x28, 0xC0\n\tldmxcsr %0" : : "m"(sse_control));
  asm volatile("fninit\n\tfldcw %0" : : "m"(control));
}

static void RuntimeStartUp(uint32_t* stack) {
  FindGate(stack);
  ProbeProcessor();
  if (gate == 0) return;
  GateCall(scUgetrlimit, RLIMIT_STACK, reinterpret_cast<uint32_t>(scratch));
  const TSignalAction action = {Handler, 0x04000004, Restorer, {{0, 0}}};
  const uint32_t signals[4] = {8, 11, 7, 4};
  for (int i = 0; i < 4; ++i) {
    GateCall(scRtSigaction, signals[i], reinterpret_cast<uint32_t>(&action),
             reinterpret_cast<uint32_t>(&previous[i]), sizeof(TSignalSet));
  }
  // SIGILL, SIGBUS, SIGFPE, SIGSEGV unblocked: signal s is bit s - 1.
  const TSignalSet traps = {
      {(1u << 3) | (1u << 6) | (1u << 7) | (1u << 10), 0}};
  GateCall(scRtSigprocmask, SIG_UNBLOCK, reinterpret_cast<uint32_t>(&traps), 0,
           sizeof(TSignalSet));
  const uint32_t descriptors[4] = {1, 2, 1, 2};
  for (uint32_t d : descriptors) {
    GateCall(scIoctl, d, TCGETS, reinterpret_cast<uint32_t>(scratch));
  }
  GateCall(scReadlink, reinterpret_cast<uint32_t>("/proc/self/exe"),
           reinterpret_cast<uint32_t>(scratch), 255);
  GateCall(scRead, 0, reinterpret_cast<uint32_t>(scratch), 256);
}

extern "C" [[noreturn]] void FloorMain(uint32_t* stack) {
  RuntimeStartUp(stack);
  GateCall(scWrite, 1, reinterpret_cast<uint32_t>(kLines), sizeof kLines - 1);
  FloorExit();
}

// The entry hands the initial stack pointer on.
asm(".globl _start\n_start:\n\tmovl %esp, %eax\n\tandl $-16, %esp\n\t"
    "subl $12, %esp\n\tpushl %eax\n\tcall FloorMain");
#else
extern "C" [[noreturn]] void _start() {
  FloorWrite(kLines, sizeof kLines - 1);
  FloorExit();
}
#endif
