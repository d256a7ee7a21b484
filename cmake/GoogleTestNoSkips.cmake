# Run by the build in place of CMake's GoogleTestAddTests.cmake (see brivo_discovered_tests_fail_when_skipped in
# BrivoTests.cmake): CMake's discovery of a GoogleTest program's tests, then the rule that marks a test skipped
# taken out of what it wrote, so that a test that skips fails the run by the failure rule its registration adds.
include(${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake)
if(EXISTS "${CTEST_FILE}")
  file(READ "${CTEST_FILE}" _tests)
  string(REPLACE "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]" "" _tests "${_tests}")
  file(WRITE "${CTEST_FILE}" "${_tests}")
endif()
