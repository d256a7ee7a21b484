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
  # The programs a test runs, for brivo_label_target: its words that name a target, now or once all are defined.
  set(_bt_programs)
  foreach(_bt_arg IN LISTS ARGN)
    string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" _bt_files "${_bt_arg}")
    foreach(_bt_file IN LISTS _bt_files)
      string(REGEX REPLACE "^\\$<TARGET_FILE:(.+)>$" "\\1" _bt_file "${_bt_file}")
      list(APPEND _bt_programs "${_bt_file}")
    endforeach()
    if(_bt_arg MATCHES "^[A-Za-z0-9_.+-]+$")
      list(APPEND _bt_programs "${_bt_arg}")
    endif()
  endforeach()
  # Its labels are read once the folder has set them. A deferred call expands its arguments when it runs: they
  # go in as bracket arguments.
  _brivo_defer(_brivo_note_test_programs "${_bt_NAME}" ${_bt_programs})
endfunction()

function(_brivo_defer command)
  set(_df_call "cmake_language(DEFER CALL ${command}")
  foreach(_df_arg IN LISTS ARGN)
    string(APPEND _df_call " [==[${_df_arg}]==]")
  endforeach()
  cmake_language(EVAL CODE "${_df_call})")
endfunction()

function(_brivo_note_test_programs test)
  get_test_property("${test}" LABELS _nt_labels)
  if(_nt_labels)
    foreach(_nt_label IN LISTS _nt_labels)
      set_property(GLOBAL APPEND PROPERTY "_brivo_label_programs_${_nt_label}" ${ARGN})
    endforeach()
  endif()
endfunction()

# brivo_label_target(<target> <label>) adds a target that builds every program the tests of <label> run, so that
# a pass that runs only those tests (the ThreadSanitizer pass runs "stream") builds no more than they need. Called
# in the top folder after every add_subdirectory; it runs when the folder ends, after the tests' labels are read.
# A test's programs are the targets its command names; a program a test finds at run time and no command names
# is a dependency of one that is.
function(brivo_label_target target label)
  add_custom_target(${target})
  _brivo_defer(_brivo_label_target_depends "${target}" "${label}")
endfunction()

function(_brivo_label_target_depends target label)
  get_property(_lt_programs GLOBAL PROPERTY "_brivo_label_programs_${label}")
  get_property(_lt_discovered GLOBAL PROPERTY "_brivo_discovered_programs_${label}")
  list(APPEND _lt_programs ${_lt_discovered})
  list(REMOVE_DUPLICATES _lt_programs)
  foreach(_lt_program IN LISTS _lt_programs)
    if(TARGET "${_lt_program}")
      get_target_property(_lt_imported "${_lt_program}" IMPORTED)
      if(NOT _lt_imported)
        add_dependencies(${target} "${_lt_program}")
      endif()
    endif()
  endforeach()
endfunction()

# Makes the tests gtest_discover_tests registers fail the run when they skip, as brivo_add_test's own do (CMake
# would mark them skipped): a test that skips for a missing tool, module or server proves nothing. Called once,
# after include(GoogleTest), whose gtest_discover_tests it wraps; the discovery then runs through
# GoogleTestNoSkips.cmake, which drops CMake's skip rule from the registered tests.
function(brivo_discovered_tests_fail_when_skipped)
  function(gtest_discover_tests target)
    set(_GOOGLETEST_DISCOVER_TESTS_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/GoogleTestNoSkips.cmake)
    # The program of each label, for brivo_label_target.
    cmake_parse_arguments(_dt "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
      "TEST_PREFIX;TEST_SUFFIX;TEST_FILTER;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
      "EXTRA_ARGS;PROPERTIES" ${ARGN})
    set(_dt_in_labels FALSE)
    foreach(_dt_word IN LISTS _dt_PROPERTIES)
      if(_dt_word MATCHES "^[A-Z_]+$")
        set(_dt_in_labels FALSE)
        if(_dt_word STREQUAL "LABELS")
          set(_dt_in_labels TRUE)
        endif()
      elseif(_dt_in_labels)
        set_property(GLOBAL APPEND PROPERTY "_brivo_discovered_programs_${_dt_word}" ${target})
      endif()
    endforeach()
    _gtest_discover_tests(${target} ${ARGN} PROPERTIES FAIL_REGULAR_EXPRESSION "SKIPPED \\]")
  endfunction()
endfunction()
