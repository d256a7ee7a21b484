# cmake -DBUILD=<Windows build tree> -DWORK=<scratch folder> -DOBJDUMP=<mingw objdump> -DLIST=<export list>
#       -P check_installed_dll.cmake
#
# Installs the SDK component into WORK/prefix and checks the installed
# brivo.dll: no debug sections left, and its export table still the list.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix --component sdk
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
endif()
set(dll ${WORK}/prefix/bin/brivo.dll)
foreach(f ${dll} ${WORK}/prefix/lib/libbrivo.dll.a ${WORK}/prefix/include/brivo/pylvex.h)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND ${OBJDUMP} -h ${dll} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${dll}")
endif()
if(sections MATCHES "\\.debug_")
  message(FATAL_ERROR "the installed brivo.dll keeps debug sections:\n${sections}")
endif()
file(SIZE ${dll} size)
message(STATUS "installed brivo.dll: ${size} bytes")
set(LIB ${dll})
include(${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
