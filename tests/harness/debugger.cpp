// gdb sessions on an i386 executable, natively or through the emulator's
// gdb stub on a port of its own.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "harness.h"

namespace harness {
namespace {

// A TCP port on this machine that nothing listens on now: the kernel's
// choice for a socket bound to port 0.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

std::string GdbCommands(const std::vector<std::string>& commands) {
  std::string words;
  for (const std::string& command : commands) words += " -ex '" + command + "'";
  return words;
}

}  // namespace

// Natively gdb starts the program itself. Under the emulator gdb would
// trace the emulator: the program runs instead in the emulator's gdb stub,
// which stops it at its first instruction until gdb connects (gdb retries
// while the stub is not yet listening), and ends with it.
CommandResult DebuggerSession(const std::string& executable, const std::string& arguments,
                              const std::vector<std::string>& before,
                              const std::vector<std::string>& after) {
  std::string gdb = ToolPath(GDB, "gdb", "gdb") +
                    " -batch -nx -q -iex 'set debuginfod enabled off'" + GdbCommands(before);
  std::string tail = GdbCommands(after) + " '" + executable + "' 2>&1";
  if (!Emulated()) return RunCommand(gdb + " -ex 'starti " + arguments + "'" + tail);
  std::string port = std::to_string(FreePort());
  return RunCommand(ToolPath(I386_EMULATOR, "qemu-i386", "qemu-user") + " -g " + port +
                    " '" + executable + "' " + arguments + " & " + gdb +
                    " -ex 'target remote localhost:" + port + "'" + tail + "; wait");
}

}  // namespace harness
