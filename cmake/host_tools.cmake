# The host tools that the tests and the bench's tools run, all found here:
# the emulator that runs the i386 executables as other processors, the
# system-call tracer, the debugger, the binary tools and Node.js for the
# runner. Each reaches the code as a definition of its variable, the path
# found (ToolPath in support/host/tool_path.h reads it); a missing one is
# named at configure, and everything that needs it fails or is skipped
# naming it, while the rest runs.

# host_tool(VARIABLE PACKAGE NAME...): a tool, its Debian package, and the
# names to look for, the plain one last.
set(HOST_TOOLS "")
macro(host_tool variable package)
  list(APPEND HOST_TOOLS ${variable})
  set(HOST_TOOL_${variable} ${package} ${ARGN})
endmacro()

# The build's own come first: its emulator, and its binary tools, which read
# i386 files on any host, where they are GNU's: LLVM's, which a clang build
# finds, take other options and print otherwise.
host_tool(I386_EMULATOR qemu-user ${CMAKE_CROSSCOMPILING_EMULATOR} qemu-i386)
host_tool(STRACE strace strace)
if(CMAKE_CROSSCOMPILING)
  host_tool(GDB gdb gdb-multiarch gdb)
else()
  host_tool(GDB gdb gdb)
endif()
host_tool(ADDR2LINE binutils ${CMAKE_ADDR2LINE} addr2line)
host_tool(OBJDUMP binutils ${CMAKE_OBJDUMP} objdump)
host_tool(OBJCOPY binutils ${CMAKE_OBJCOPY} objcopy)
host_tool(NM binutils ${CMAKE_NM} nm)
host_tool(NODE nodejs node)

# use_host_tools(target [VARIABLE...]): finds the tools of these variables,
# or every one, and defines each for the target and those that link it.
function(use_host_tools target)
  foreach(variable ${HOST_TOOLS})
    if(ARGN AND NOT variable IN_LIST ARGN)
      continue()
    endif()
    set(names ${HOST_TOOL_${variable}})
    list(POP_FRONT names package)
    list(FILTER names EXCLUDE REGEX "/llvm-[^/]*$")
    list(GET names -1 name)
    find_program(${variable} NAMES ${names})
    if(NOT ${variable})
      message(WARNING "${name} was not found (Debian package ${package}): "
                      "what needs it fails or is skipped, naming it")
    endif()
    target_compile_definitions(${target} PUBLIC ${variable}="${${variable}}")
  endforeach()
endfunction()
