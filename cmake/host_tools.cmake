# The host tools that the tests and the bench's tools run, all found here:
# the emulator that runs the i386 executables as other processors, the
# system-call tracer, the debugger, the binary tools and Node.js for the
# runner. Each reaches the code as a definition of its variable, the path
# found (ToolPath in support/host/tool_path.h reads it); a missing one is named at
# configure, and everything that needs it fails or is skipped naming it,
# while the rest runs.
# A row: the variable, the Debian package, then the names to look for, the
# plain one last. The build's own come first: its emulator, and its binary
# tools, which read i386 files on any host, where they are GNU's: LLVM's,
# which a clang build finds, take other options and print otherwise.
if(CMAKE_CROSSCOMPILING)
  set(debuggers "gdb-multiarch gdb")  # names in a row are blank-separated
else()
  set(debuggers gdb)
endif()
set(HOST_TOOLS "I386_EMULATOR qemu-user ${CMAKE_CROSSCOMPILING_EMULATOR} qemu-i386"
               "STRACE strace strace"
               "GDB gdb ${debuggers}"
               "ADDR2LINE binutils ${CMAKE_ADDR2LINE} addr2line"
               "OBJDUMP binutils ${CMAKE_OBJDUMP} objdump"
               "OBJCOPY binutils ${CMAKE_OBJCOPY} objcopy"
               "NM binutils ${CMAKE_NM} nm"
               "NODE nodejs node")

# use_host_tools(target [VARIABLE...]): finds the tools of these variables,
# or every one, and defines each for the target and those that link it.
function(use_host_tools target)
  foreach(tool ${HOST_TOOLS})
    string(REPLACE " " ";" tool "${tool}")
    list(POP_FRONT tool variable package)
    if(ARGN AND NOT variable IN_LIST ARGN)
      continue()
    endif()
    list(FILTER tool EXCLUDE REGEX "/llvm-[^/]*$")
    list(GET tool -1 name)
    find_program(${variable} NAMES ${tool})
    if(NOT ${variable})
      message(WARNING "${name} was not found (Debian package ${package}): "
                      "what needs it fails or is skipped, naming it")
    endif()
    target_compile_definitions(${target} PUBLIC ${variable}="${${variable}}")
  endforeach()
endfunction()
