// The system layer: the process's initial vectors, the stack bounds, and
// the system calls that the runtime makes.
//
// Each call has one typed routine here, beside the kernel's prototype, and
// every one goes through SystemCall and the gate of system_call.S. They are
// inline: as routines of their own, with their frames and symbols, they
// would cost an executable about 600 bytes.
#pragma once

#include <stdint.h>
#include "compiler.h"

extern "C" {

// The process's initial vectors, recorded by entry.S, and the stack bounds.
extern int32_t ArgumentCount;
extern char** ArgumentList;
extern char** EnvironmentList;
extern uint32_t StackTop;     // the stack pointer at entry, aligned down to 8
extern uint32_t StackBottom;  // StackTop less the stack limit; 0 if unknown

// StackBottom from the stack's resource limit. Kept on purpose although
// nothing reads StackBottom: its ugetrlimit is one of the start-up calls
// that every program makes, in their fixed order.
void FindStackBounds();

// Value of the first auxiliary-vector entry of the given type, 0 if none.
uint32_t AuxiliaryValue(uint32_t type);
constexpr uint32_t AT_SYSINFO = 32;  // the kernel's system-call entry point

// Linux i386 system-call numbers. rt_sigreturn is made only by
// signal_return.S.
enum TSystemCall : int32_t {
  scExit = 1,
  scRead = 3,
  scWrite = 4,
  scClose = 6,
  scIoctl = 54,
  scReadlink = 85,
  scPoll = 168,
  scRtSigaction = 174,
  scRtSigprocmask = 175,
  scUgetrlimit = 191,
  scExitGroup = 252,
};

// Linux errno values the runtime tells apart.
enum TErrno : int32_t {
  ENOENT = 2, EINTR = 4, EIO = 5, EBADF = 9, EAGAIN = 11, ENOMEM = 12,
  EACCES = 13, EFAULT = 14, EEXIST = 17, EISDIR = 21, EINVAL = 22,
  ENFILE = 23, EMFILE = 24, ENOSPC = 28, EROFS = 30, EPIPE = 32,
  ENAMETOOLONG = 36, ENOTEMPTY = 39,
};

// system_call.S: enter the kernel with eax = number and ebx, ecx, edx, esi,
// edi = a..e; the answer is the kernel's, -errno on failure.
// SystemGate goes through SystemCallGate (the vDSO entry once start-up has
// found it); InterruptGate always uses int 0x80.
int32_t SystemGate(int32_t number, uint32_t a, uint32_t b, uint32_t c,
                   uint32_t d, uint32_t e);
int32_t InterruptGate(int32_t number, uint32_t a, uint32_t b, uint32_t c,
                      uint32_t d, uint32_t e);
extern uint32_t SystemCallGate;

// A system call through the gate: -1 on failure, with the errno kept in
// LastSystemError; otherwise the kernel's answer. The test drivers make
// their own calls with it.
int32_t SystemCall(int32_t number, uint32_t a = 0, uint32_t b = 0,
                   uint32_t c = 0, uint32_t d = 0, uint32_t e = 0);
extern int32_t LastSystemError;

// The kernel's records that the calls take, in its i386 layout.
struct TResourceLimit {
  uint32_t Current, Maximum;
};
constexpr uint32_t RLIMIT_STACK = 3;

struct TTerminalAttributes {
  uint32_t InputFlags, OutputFlags, ControlFlags, LocalFlags;
  uint8_t LineDiscipline;
  uint8_t ControlCharacters[19];
};
static_assert(sizeof(TTerminalAttributes) == 36, "the kernel's termios");
constexpr uint32_t TCGETS = 0x5401;

struct TPollRequest {
  int32_t Descriptor;
  int16_t Events;
  int16_t ReturnedEvents;
};
constexpr int16_t POLLIN = 1, POLLOUT = 4;
constexpr int32_t kPollForever = -1;

struct TSignalSet {
  uint32_t Bits[2];  // signal s is bit s - 1
};
constexpr int32_t SIG_UNBLOCK = 1;

struct TSignalInformation;
struct TUserContext;
typedef void (*TSignalHandler)(int32_t signal, TSignalInformation*,
                               TUserContext*);

struct TSignalAction {
  TSignalHandler Handler;
  uint32_t Flags;
  void (*Restorer)();
  TSignalSet Mask;
};

}  // extern "C"

// The one place where arguments become the gate's words.
namespace system_call {

// The gate passes five argument words: %ebp, which would carry a sixth,
// stays the frame pointer.
constexpr int kGateWords = 5;

template <typename T>
inline uint32_t Word(T value) {
  static_assert(sizeof(T) <= sizeof(uint32_t), "one word per argument");
  return value;
}

template <typename T>
inline uint32_t Word(T* pointer) {
  return reinterpret_cast<uint32_t>(pointer);
}

template <typename... TArguments>
ALWAYS_INLINE int32_t Call(TSystemCall number, TArguments... arguments) {
  static_assert(sizeof...(arguments) <= kGateWords,
                "more arguments than the gate carries");
  const uint32_t words[kGateWords] = {Word(arguments)...};
  return SystemCall(number, words[0], words[1], words[2], words[3], words[4]);
}

}  // namespace system_call

// ssize_t read(unsigned int fd, char *buf, size_t count)
ALWAYS_INLINE int32_t SysRead(int32_t descriptor, uint8_t* buffer,
                              int32_t count) {
  return system_call::Call(scRead, descriptor, buffer, count);
}

// ssize_t write(unsigned int fd, const char *buf, size_t count)
ALWAYS_INLINE int32_t SysWrite(int32_t descriptor, const uint8_t* buffer,
                               int32_t count) {
  return system_call::Call(scWrite, descriptor, buffer, count);
}

// int close(unsigned int fd)
ALWAYS_INLINE int32_t SysClose(int32_t descriptor) {
  return system_call::Call(scClose, descriptor);
}

// int ioctl(unsigned int fd, unsigned int cmd, unsigned long arg), with
// cmd TCGETS and arg a struct termios *
ALWAYS_INLINE int32_t
SysGetTerminalAttributes(int32_t descriptor, TTerminalAttributes* attributes) {
  return system_call::Call(scIoctl, descriptor, TCGETS, attributes);
}

// ssize_t readlink(const char *path, char *buf, int bufsiz)
ALWAYS_INLINE int32_t SysReadlink(const char* path, char* buffer,
                                  int32_t size) {
  return system_call::Call(scReadlink, path, buffer, size);
}

// int poll(struct pollfd *ufds, unsigned int nfds, int timeout)
ALWAYS_INLINE int32_t SysPoll(TPollRequest* requests, uint32_t count,
                              int32_t timeout) {
  return system_call::Call(scPoll, requests, count, timeout);
}

// int ugetrlimit(unsigned int resource, struct rlimit *rlim)
ALWAYS_INLINE int32_t SysUgetrlimit(uint32_t resource, TResourceLimit* limit) {
  return system_call::Call(scUgetrlimit, resource, limit);
}

// int rt_sigaction(int sig, const struct sigaction *act,
//                  struct sigaction *oact, size_t sigsetsize)
ALWAYS_INLINE int32_t SysRtSigaction(int32_t signal,
                                     const TSignalAction* action,
                                     TSignalAction* previous) {
  return system_call::Call(scRtSigaction, signal, action, previous,
                           sizeof(TSignalSet));
}

// int rt_sigprocmask(int how, sigset_t *nset, sigset_t *oset,
//                    size_t sigsetsize)
ALWAYS_INLINE int32_t SysRtSigprocmask(int32_t how, const TSignalSet* set,
                                       TSignalSet* previous) {
  return system_call::Call(scRtSigprocmask, how, set, previous,
                           sizeof(TSignalSet));
}

// void exit_group(int error_code), always through int 0x80; it returns only
// if the kernel refuses.
ALWAYS_INLINE void SysExitGroup(uint32_t status) {
  InterruptGate(scExitGroup, status, 0, 0, 0, 0);
}

// void exit(int error_code), likewise.
ALWAYS_INLINE void SysExit(uint32_t status) {
  InterruptGate(scExit, status, 0, 0, 0, 0);
}
