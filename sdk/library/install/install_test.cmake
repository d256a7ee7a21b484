# cmake -DBUILD=<build tree> -DWORK=<scratch folder> -DSAMPLE=<sample folder> -DCC=<C compiler>
#       -DGENERATOR=<generator> -DREADME=<README.md> -DOBJDUMP=<objdump> [-DEMUCAM=<brivo-emucam>]
#       -P install_test.cmake
#
# Installs the SDK into WORK/prefix and checks that the library went in
# stripped; builds the sample there with pkg-config and with
# find_package(Brivo), and the README's C sample as it stands, and runs the
# builds on an emulated Jv29 when EMUCAM is given.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} --component sdk)
foreach(f include/brivo/pylvex.h include/brivo/pylvex.hpp lib/udev/rules.d/70-brivo-cameras.rules)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE pc ${prefix}/*/brivo.pc)
file(GLOB_RECURSE lib ${prefix}/*/libbrivo.so)
if(NOT pc OR NOT lib)
  message(FATAL_ERROR "brivo.pc or libbrivo.so not installed")
endif()
get_filename_component(pcdir ${pc} DIRECTORY)
get_filename_component(libdir ${lib} DIRECTORY)

# Stripped: no debug sections, and still the exports a program binds.
run(${OBJDUMP} -h ${lib})
if(run_output MATCHES "\\.debug_")
  message(FATAL_ERROR "libbrivo.so is installed with its debug information")
endif()
run(${OBJDUMP} -T ${lib})
if(NOT run_output MATCHES "Pylvex_Open")
  message(FATAL_ERROR "the installed libbrivo.so lost its exports")
endif()

# With pkg-config.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} pkg-config --cflags --libs brivo)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CC} -std=c11 -Wall -Wextra -Werror ${SAMPLE}/first_frame.c ${flags} -o ${WORK}/first_frame_pc)

# The README's C sample, as a reader copies it: the first C block after the sentence that introduces it.
file(READ ${README} readme)
string(FIND "${readme}" "first_frame.c`, shortened" at)
if(at LESS 0)
  message(FATAL_ERROR "the README's C sample is not where this test looks for it")
endif()
string(SUBSTRING "${readme}" ${at} -1 readme)
string(FIND "${readme}" "```c\n" begin)
string(FIND "${readme}" "\n```\n" end)
math(EXPR begin "${begin} + 5")
math(EXPR length "${end} - ${begin} + 1")
string(SUBSTRING "${readme}" ${begin} ${length} sample)
file(WRITE ${WORK}/readme_sample.c "${sample}")
run(${CC} -std=c11 -Wall -Wextra -Werror ${WORK}/readme_sample.c ${flags} -o ${WORK}/readme_sample)

# With find_package.
run(${CMAKE_COMMAND} -S ${SAMPLE} -B ${WORK}/sample-build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${CC})
run(${CMAKE_COMMAND} --build ${WORK}/sample-build)

if(EMUCAM)
  foreach(program ${WORK}/first_frame_pc ${WORK}/sample-build/first_frame)
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${EMUCAM} --product 0x6310 -- ${program})
    if(NOT run_output MATCHES "frame [0-9]+ x [0-9]+")
      message(FATAL_ERROR "${program} pulled no frame:\n${run_output}")
    endif()
    message(STATUS "${program}: ${run_output}")
  endforeach()
  # The README's sample writes first_frame.ppm where it runs.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${EMUCAM} --product 0x6310 --
                          ${WORK}/readme_sample
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(READ ${WORK}/first_frame.ppm head LIMIT 2)
  if(NOT rc EQUAL 0 OR NOT head MATCHES "^P6")
    message(FATAL_ERROR "the README's sample wrote no picture (${rc}):\n${out}\n${err}")
  endif()
endif()
