#include "tracer.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <stdexcept>

#include "launch.h"

namespace harness {
namespace {

// The registers of a traced child as ptrace names them for the harness's own
// processor: the harness is an x86-64 executable in a native build and an
// i386 one in a cross build.
#if defined(__x86_64__)
#define INSTRUCTION_POINTER rip
#define STACK_POINTER rsp
#else
#define INSTRUCTION_POINTER eip
#define STACK_POINTER esp
#endif

// Runs the traced child, stopped, on to a breakpoint at this entry, and
// leaves it stopped there with the entry's code as it was.
template <typename Stop>
user_regs_struct RunToEntry(pid_t pid, uint32_t entry, Stop stop) {
  constexpr long kBreakpoint = 0xCC;
  long code = ptrace(PTRACE_PEEKTEXT, pid, entry, nullptr);
  ptrace(PTRACE_POKETEXT, pid, entry, (code & ~0xFFl) | kBreakpoint);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  stop("the routine is never called");
  ptrace(PTRACE_POKETEXT, pid, entry, code);
  user_regs_struct registers;
  ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
  registers.INSTRUCTION_POINTER = entry;
  ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
  return registers;
}

// Stops for a trap of the tracer's own, else gives up on the child.
auto TracerStop(pid_t pid, const std::string& purpose) {
  return [pid, purpose](const char* what) {
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        WSTOPSIG(status) != SIGTRAP) {
      kill(pid, SIGKILL);
      throw std::runtime_error(purpose + ": " + what);
    }
  };
}

}  // namespace

// Sends the signal while the child is stopped at the routine's entry; the
// child gets it, pending, as it runs on untraced.
void SignalAtEntry(pid_t pid, const std::string& executable,
                   const std::string& routine, int signal_number, Sender sender) {
  auto stop = TracerStop(pid, "signal at " + routine);
  stop("no stop at exec");
  RunToEntry(pid, SymbolAddress(executable, routine), stop);
  SendSignal(pid, signal_number, sender);
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
}

// Takes the child, stopped at its exec, through CpuidSupported one
// instruction at a time, and after each push of the flags register puts
// the ID bit of the pushed image back as it was at the routine's entry, so
// that the routine sees the bit refuse to toggle. The trap bit of stepping
// is cleared there and at the end too: once the routine has popped the
// flags, the kernel no longer knows that the bit was its own, and the
// child would stop at the next instruction with no tracer. The child runs
// on untraced from the routine's return.
void HideCpuid(pid_t pid, const std::string& executable) {
  constexpr unsigned long kIdBit = 1ul << 21, kTrapBit = 1ul << 8;
  constexpr long kPushFlags = 0x9C;
  auto stop = TracerStop(pid, "without CPUID");
  stop("no stop at exec");
  uint32_t entry = SymbolAddress(executable, "CpuidSupported");
  user_regs_struct registers = RunToEntry(pid, entry, stop);
  const unsigned long id = registers.eflags & kIdBit;
  const uint32_t back = ptrace(PTRACE_PEEKDATA, pid, registers.STACK_POINTER, nullptr);
  while (registers.INSTRUCTION_POINTER != back) {
    long code = ptrace(PTRACE_PEEKTEXT, pid, registers.INSTRUCTION_POINTER, nullptr);
    bool pushesFlags = (code & 0xFF) == kPushFlags;
    ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
    stop("lost in CpuidSupported");
    ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    if (pushesFlags) {
      long image = ptrace(PTRACE_PEEKDATA, pid, registers.STACK_POINTER, nullptr);
      ptrace(PTRACE_POKEDATA, pid, registers.STACK_POINTER,
             (image & ~(kIdBit | kTrapBit)) | id);
    }
  }
  registers.eflags &= ~kTrapBit;
  ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
}

// Takes the child, stopped at its exec, to ExecuteSseMove and delivers
// there, instead of running the probe instruction, the SIGILL that the
// instruction raises where the kernel has not enabled SSE (si_code
// ILL_ILLOPC, which says an instruction raised it). The handler is then
// followed one instruction at a time until the stack pointer is back where
// the fault found it, which is the return from the handler: the address
// there is where the program goes on, untraced from then on.
uint32_t FaultTheProbe(pid_t pid, const std::string& executable) {
  constexpr unsigned long kTrapBit = 1ul << 8;
  constexpr int kMostSteps = 1000000;
  auto stop = TracerStop(pid, "probe fault");
  stop("no stop at exec");
  uint32_t entry = SymbolAddress(executable, "ExecuteSseMove");
  user_regs_struct registers = RunToEntry(pid, entry, stop);
  const unsigned long at_fault = registers.STACK_POINTER;
  siginfo_t information{};
  information.si_signo = SIGILL;
  information.si_code = ILL_ILLOPC;
  information.si_addr = reinterpret_cast<void*>(static_cast<uintptr_t>(entry));
  ptrace(PTRACE_SETSIGINFO, pid, nullptr, &information);
  ptrace(PTRACE_SINGLESTEP, pid, nullptr, SIGILL);
  for (int steps = 0;; ++steps) {
    stop("lost in the handler");
    ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    if (registers.STACK_POINTER == at_fault) break;
    if (steps == kMostSteps) {
      kill(pid, SIGKILL);
      throw std::runtime_error("probe fault: the handler does not return");
    }
    ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
  }
  registers.eflags &= ~kTrapBit;
  ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  return static_cast<uint32_t>(registers.INSTRUCTION_POINTER);
}

}  // namespace harness
