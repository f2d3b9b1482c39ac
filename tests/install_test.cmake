# Installs the build into a fresh prefix and runs every installed program
# with standard input from a file, comparing exact output and status.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${status}")
endif()

set(input "${PREFIX}/input.txt")
function(expect program stdin expected)
  file(WRITE "${input}" "${stdin}")
  execute_process(COMMAND "${PREFIX}/bin/${program}" INPUT_FILE "${input}"
                  OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program}: status ${status}, output:\n${out}")
  endif()
endfunction()

expect(linear_equation "2\n-5\n"
  "Resolution de l'equation ax+b=0\nValeur de a : Valeur de b : Une solution :  2.50000000000000E+000\n")
expect(sum_to_n "10\n"
  "Entrer l'entier n : La somme des entiers compris entre 1 et 10 est : 55\n")
expect(pass_by_value "\n"
  "Avant l'appel, x=2\nPendant l'appel, x=3\nApres l'appel, x=2\n")
expect(pass_by_reference "\n"
  "Avant l'appel, x=2\nPendant l'appel, x=3\nApres l'appel, x=3\n")
expect(perfect_numbers "\n" "6\n28\n496\n8128\n")
file(REMOVE_RECURSE "${PREFIX}")
