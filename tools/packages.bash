# What each part of the work needs from Debian or Ubuntu, and how it gets it.
# Sourced by tools/build, tools/test and web/build:
#   need_build; need_tests; need_page;   each adds what is missing to $missing
#   need_cross; need_browser
#   builds_i386_natively                 the host's g++ builds i386 code
#   install_missing NAME                 installs $missing with apt-get, or
#                                        names it and exits
#   as_root, as_user COMMAND...          runs COMMAND as root, or as the user
#                                        who ran sudo
# Every need is a file that the package installs, so that a tool hidden or
# removed is asked for again.

missing=()

# has COMMAND: COMMAND is an executable file on the path.
has() {
  local path
  path=$(type -P "$1") && [ -f "$path" ] && [ -x "$path" ]
}

# need PACKAGE TEST...: PACKAGE is missing when TEST fails.
need() {
  local package=$1; shift
  "$@" >/dev/null 2>&1 || missing+=("$package")
}

# The programs: CMake, Ninja and g++, which builds i386 code with -m32 (the
# code is freestanding: no 32-bit C library is needed), and objcopy for the
# separate debug files.
need_build() {
  need cmake has cmake
  need ninja-build has ninja
  need g++ has g++
  need binutils has objcopy
}

# builds_i386_natively: the host's g++ builds i386 code (-m32), as on any
# x86 machine; where it does not (an ARM machine), the cross compiler does.
# Where g++ is not installed yet, an x86 processor says that it will.
builds_i386_natively() {
  if has g++; then
    echo 'int x;' | g++ -m32 -x c++ -c -o /dev/null - >/dev/null 2>&1
  else
    case $(uname -m) in i?86 | x86_64) return 0 ;; *) return 1 ;; esac
  fi
}

# The cross route, where the host's g++ builds no i386 code: Debian's i386
# cross compiler and binutils, qemu to run i386 executables, and a gdb that
# reads them.
need_cross() {
  builds_i386_natively && return 0
  need g++-i686-linux-gnu has i686-linux-gnu-g++
  need binutils-i686-linux-gnu has i686-linux-gnu-objdump
  need qemu-user has qemu-i386
  need gdb-multiarch has gdb-multiarch
}

# The tests: GoogleTest, the system-call tracer, the debugger, qemu for the
# other processors, and nm, objdump and addr2line.
need_tests() {
  need libgtest-dev test -f /usr/include/gtest/gtest.h
  need strace has strace
  need gdb has gdb
  need qemu-user has qemu-i386
  need binutils has addr2line
}

# The page (web/build): the kernel's build (Debian's kernel source comes as
# .tar.xz, Ubuntu's as .tar.bz2), SeaBIOS, Node.js with npm, and gdb for the
# programs' routines (gdb-multiarch on the cross route).
need_page() {
  need make has make
  need flex has flex
  need bison has bison
  need bc has bc
  need xz-utils has xz
  need zstd has zstd
  need libc6-dev test -f /usr/include/stdio.h
  need seabios test -f /usr/share/seabios/bios.bin
  need linux-source compgen -G '/usr/src/linux-source-*.tar.*'
  need nodejs has node
  need npm has npm
  if builds_i386_natively; then need gdb has gdb; fi
}

# The page's browser test: Chromium, which only Debian has as a package:
# Ubuntu's chromium-browser installs a snap, which needs snapd running, so
# there it is not asked for and the browser test runs once one is on the path.
# A cross build does not run the browser test (its programs' native runs
# would be the emulator's), so there it is not asked for either.
need_browser() {
  builds_i386_natively || return 0
  grep -qx 'ID=ubuntu' /etc/os-release 2>/dev/null ||
    need chromium eval 'has chromium || has chromium-browser'
}

# as_root COMMAND...: runs COMMAND as root, through sudo for a user who has
# it; fails for a user who has not.
as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif has sudo; then
    sudo "$@"
  else
    return 1
  fi
}

# as_user COMMAND...: runs COMMAND as the user who started this script through
# sudo, so that what it builds is theirs; otherwise as this user.
as_user() {
  if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    runuser -u "$SUDO_USER" -- "$@"
  else
    "$@"
  fi
}

# install_missing NAME: installs $missing (each package once) with apt-get,
# saying so first; NAME, the command, is named when they cannot be installed.
install_missing() {
  local name=$1
  [ ${#missing[@]} -gt 0 ] || return 0
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900)
  if [ "$(id -u)" != 0 ] && ! has sudo; then
    echo "$name needs these packages: ${missing[*]}." \
      "Install them as root (apt-get install ${missing[*]}), or run $name as root," \
      "which installs them." >&2
    exit 1
  fi
  echo "$name installs with apt-get: ${missing[*]}"
  if ! { as_root "${apt[@]}" update && as_root "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; }; then
    echo "$name could not install these packages: ${missing[*]}." \
      "Install them as root (apt-get install ${missing[*]}) and run $name again." >&2
    exit 1
  fi
  missing=()
}
