# Builds everything for i386 Linux with Debian's cross compiler and binutils
# (packages g++-i686-linux-gnu and binutils-i686-linux-gnu), on any host,
# and runs the i386 executables through qemu-i386 (package qemu-user): the
# programs, the test drivers and the host tests themselves, which are i386
# too, since one build has one C++ compiler. GoogleTest is then built from
# the sources that libgtest-dev ships.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_ASM_COMPILER i686-linux-gnu-gcc)

find_program(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "qemu-i386 was not found (Debian package qemu-user): "
                      "the i386 executables cannot run here")
endif()

# Every executable links statically: the host tests start under qemu-i386
# with no loader or C library for i386 on the host (an ARM machine has no
# /lib/ld-linux.so.2), however they are started: by CTest, at the build's
# test discovery, from a shell through binfmt_misc, in qemu's gdb stub. A
# prefix for qemu (-L or QEMU_LD_PREFIX) would have to follow each of those
# starts, and would redirect the programs' own opens of absolute paths too.
# The programs are static already.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and headers for i386 come from the cross compiler's own root;
# the tools (qemu, gdb, strace) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
