# Configures the project afresh into BINARY_DIR with Ninja and OPTIONS (cache
# settings) and builds TARGETS there.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DOPTIONS=... -DTARGETS=... -P build_variant.cmake
# Afresh: without the cache of an earlier run (cmake --fresh does the same
# from CMake 3.24 on).
file(REMOVE "${BINARY_DIR}/CMakeCache.txt")
file(REMOVE_RECURSE "${BINARY_DIR}/CMakeFiles")
execute_process(COMMAND "${CMAKE_COMMAND}" -G Ninja ${OPTIONS} -S "${SOURCE_DIR}" -B "${BINARY_DIR}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${BINARY_DIR} failed: ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --target ${TARGETS}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${TARGETS} in ${BINARY_DIR} failed: ${status}")
endif()
