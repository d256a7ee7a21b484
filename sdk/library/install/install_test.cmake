# cmake -DBUILD=<build tree> -DWORK=<scratch folder> -DSAMPLE=<sample folder> -DCC=<C compiler>
#       -DGENERATOR=<generator> [-DEMUCAM=<brivo-emucam>] -P install_test.cmake
#
# Installs the SDK into WORK/prefix, builds the sample there with pkg-config
# and with find_package(Brivo), and runs both on an emulated Jv29 when EMUCAM
# is given.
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

# With pkg-config.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} pkg-config --cflags --libs brivo)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CC} -std=c11 -Wall -Wextra -Werror ${SAMPLE}/first_frame.c ${flags} -o ${WORK}/first_frame_pc)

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
endif()
