# What each part of the work needs from Debian or Ubuntu, and how it gets it.
# Sourced by tools/build, tools/test, web/build and bench/run:
#   need_build; need_tests; need_page;   each adds what is missing to $missing
#   need_browser
#   builds_i386_natively                 the host's g++ builds i386 code
#   i386_toolchain ROOT                  the toolchain file of the cross
#                                        route, where it is taken
#   configure_build ROOT OPTION...       configures ROOT/build for this
#                                        host's route, as the user
#   need_bench; need_bench_libraries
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

# x86_packages: dpkg's architecture is an x86 one, whose g++ builds i386
# code and whose kernel runs it.
x86_packages() {
  case $(dpkg --print-architecture 2>/dev/null) in amd64 | i386) return 0 ;; *) return 1 ;; esac
}

# builds_i386_natively: the host's g++ builds i386 code (-m32), as on every
# x86 machine. Where it does not (an ARM machine), everything is built by
# Debian's i386 cross compiler instead: the cross route. Before g++ is
# installed, dpkg's architecture says which g++ apt-get would bring.
builds_i386_natively() {
  if has g++; then
    echo 'int x;' | g++ -m32 -x c++ -c -o /dev/null - >/dev/null 2>&1
  else
    x86_packages
  fi
}

# i386_toolchain ROOT: nothing where the host's g++ builds i386 code, the
# cross compiler's CMake toolchain file of the checkout ROOT otherwise.
i386_toolchain() {
  builds_i386_natively || echo "$1/cmake/i686-linux-gnu.cmake"
}

# configure_build ROOT OPTION...: configures ROOT/build, the one build folder
# of tools/build and tools/test, with OPTION...; where the host's g++ builds
# no i386 code, the cross compiler builds everything there.
configure_build() {
  local root=$1 toolchain
  shift
  toolchain=$(i386_toolchain "$root")
  as_user cmake -S "$root" -B "$root/build" -G Ninja "$@" \
    ${toolchain:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain"}
}

# The programs: CMake, Ninja and g++, which builds i386 code with -m32 (the
# code is freestanding: no 32-bit C library is needed), and objcopy for the
# separate debug files. On the cross route: the cross compiler and its
# binutils, and qemu-user with its binfmt_misc registration, through which
# an i386 executable starts as it is. amd64's qemu-user-binfmt registers no
# i386 (the kernel runs it itself), so it is asked for only elsewhere, and
# not where a registration is there already (qemu-user-static's, which
# excludes that package, or one of CI's emulated suite).
need_build() {
  need cmake has cmake
  need ninja-build has ninja
  if builds_i386_natively; then
    need g++ has g++
    need binutils has objcopy
  else
    need g++-i686-linux-gnu has i686-linux-gnu-g++
    need binutils-i686-linux-gnu has i686-linux-gnu-objcopy
    need qemu-user has qemu-i386
    x86_packages || need qemu-user-binfmt eval 'test -e /proc/sys/fs/binfmt_misc/qemu-i386 ||
      test -f /usr/lib/binfmt.d/qemu-i386.conf || test -f /usr/share/binfmts/qemu-i386'
  fi
}

# The tests: GoogleTest, the system-call tracer, the debugger, qemu for the
# other processors, nm, objdump and addr2line, and Python for
# tools/explain_report. On the cross route the i386 GoogleTest is built from
# the sources that libgtest-dev brings, the binary tools are the cross
# binutils, and the debugger reads i386 code on any host.
need_tests() {
  need libgtest-dev test -f /usr/include/gtest/gtest.h -a -f /usr/src/googletest/CMakeLists.txt
  need strace has strace
  if builds_i386_natively; then
    need gdb has gdb
    need binutils has addr2line
  else
    need gdb-multiarch has gdb-multiarch
  fi
  need qemu-user has qemu-i386
  need python3 has python3
}

# The benchmarks (bench/run): the programs' build, the tracer, and nm and
# objdump.
need_bench() {
  need_build
  need strace has strace
  need binutils has nm
  need binutils has objdump
}

# The benchmarks' builds with the 32-bit C and C++ libraries, which bench/run
# can do without: its report then says what it could not measure.
need_bench_libraries() {
  need g++-multilib test -f /usr/lib32/libc.a
  need g++-multilib compgen -G '/usr/lib/gcc/*/*/32/libstdc++.a'
}

# The page (web/build): the kernel's build (Debian's kernel source comes as
# .tar.xz, Ubuntu's as .tar.bz2) with a C compiler for its own tools (the
# host's g++ brings one, but the cross route installs none), SeaBIOS,
# Node.js with npm, and Python and a gdb that reads i386 code, for
# tools/explain_report's table of the programs' addresses.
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
  need python3 has python3
  if builds_i386_natively; then
    need gdb has gdb
  else
    need gcc has cc
    need gdb-multiarch has gdb-multiarch
  fi
}

# The page's browser test: Chromium, which only Debian has as a package:
# Ubuntu's chromium-browser installs a snap, which needs snapd running, so
# there it is not asked for and the browser test runs once one is on the path.
# The cross route runs no browser test (the native runs it compares with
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
