# Tests of the Windows cross build (cmake/toolchains/mingw-w64-x86_64.cmake):
# GoogleTest built from Debian's sources (googletest package) with the cross
# compiler, and a throwaway Wine prefix in the build tree that every test uses.
set(BRIVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
if(NOT EXISTS ${BRIVO_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${BRIVO_GTEST_SOURCE} (install googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${BRIVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(_t gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_t})
    add_library(GTest::${_t} ALIAS ${_t})
  endif()
endforeach()

# One Wine prefix for the tests of a run, made afresh by the first test (a few
# seconds) so that nothing a test left in its registry reaches the next run;
# no display, no Mono or Gecko installers.
set(BRIVO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(BRIVO_WINE_ENV "WINEPREFIX=${BRIVO_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" "DISPLAY=")
find_program(BRIVO_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
brivo_add_test(NAME windows.wineprefix
         COMMAND sh -c "'${BRIVO_WINESERVER}' -k 2>/dev/null; '${BRIVO_WINESERVER}' -w; rm -rf '${BRIVO_WINEPREFIX}' && mkdir -p '${BRIVO_WINEPREFIX}' && '${BRIVO_WINE}' wineboot -i && '${BRIVO_WINESERVER}' -w")
set_tests_properties(windows.wineprefix PROPERTIES FIXTURES_SETUP wineprefix ENVIRONMENT "${BRIVO_WINE_ENV}"
                                                   LABELS "windows" TIMEOUT 180)

# brivo_wine_test(<name> <target> [args...]): runs a Windows test program under
# Wine in the shared prefix (CTest puts the emulator before the program). The
# programs take turns: they share the prefix's registry and device list, and
# one that registers devices must not show them to one that lists cameras.
function(brivo_wine_test name target)
  brivo_add_test(NAME ${name} COMMAND ${target} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix ENVIRONMENT "${BRIVO_WINE_ENV}"
                                          LABELS "windows" TIMEOUT 300 RESOURCE_LOCK wineprefix)
endfunction()
