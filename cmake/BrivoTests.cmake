# brivo_add_test(NAME <name> COMMAND <program> [args...] [other add_test options])
# registers a test by hand, as add_test does. A run that proves nothing fails:
# a GoogleTest program whose tests skipped (a missing emulator, flag, program
# or server prints "[  SKIPPED ]") or whose filter matched no test ("[  PASSED  ]
# 0 tests"). Later set_tests_properties calls must not replace
# FAIL_REGULAR_EXPRESSION; append to it (set_property(TEST ... APPEND ...)).
function(brivo_add_test)
  cmake_parse_arguments(_bt "" "NAME" "" ${ARGN})
  if(NOT _bt_NAME)
    message(FATAL_ERROR "brivo_add_test: NAME is required")
  endif()
  # Rebuilt from ARGV<n>, not ARGN: ARGN would split an argument at its
  # semicolons (a "sh -c" script with two commands would lose all but the first).
  math(EXPR _bt_last "${ARGC} - 1")
  set(_bt_args)
  foreach(_bt_i RANGE 0 ${_bt_last})
    string(REPLACE ";" "\\;" _bt_arg "${ARGV${_bt_i}}")
    list(APPEND _bt_args "${_bt_arg}")
  endforeach()
  add_test(${_bt_args})
  set_property(TEST ${_bt_NAME} APPEND PROPERTY FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]" "\\[  PASSED  \\] 0 tests")
endfunction()

# Makes the tests gtest_discover_tests registers fail the run when they skip, as brivo_add_test's own do (CMake
# would mark them skipped): a test that skips for a missing tool, module or server proves nothing. Called once,
# after include(GoogleTest), whose gtest_discover_tests it wraps; the discovery then runs through
# GoogleTestNoSkips.cmake, which drops CMake's skip rule from the registered tests.
function(brivo_discovered_tests_fail_when_skipped)
  function(gtest_discover_tests target)
    set(_GOOGLETEST_DISCOVER_TESTS_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/GoogleTestNoSkips.cmake)
    # GoogleTest prints "[  SKIPPED ]" for each skipped test.
    _gtest_discover_tests(${target} ${ARGN} PROPERTIES FAIL_REGULAR_EXPRESSION "SKIPPED \\]")
  endfunction()
endfunction()
