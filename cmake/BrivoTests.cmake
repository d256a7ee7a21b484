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

# brivo_share_test_headers(): in a sanitized tree, every GoogleTest program compiles against a precompiled
# GoogleTest, standard library and, for the programs with widgets, Qt's common widget headers, each made once:
# their parsing was a third to a half of a test source's compile time there. The optimised main tree is left as
# it is: its compile time is mostly code generation, and gcc's flow-based warnings came out differently with the
# header. Called in the top folder after every add_subdirectory. A header fits only programs compiled as it was:
# it is made as position-independent executable code, and as the position-independent code Qt asks of its users,
# with and without the widgets (whose headers read QT_WIDGETS_LIB and QT_GUI_LIB). gcc only; a header that did
# not fit a program's flags would be skipped without a word, and -Winvalid-pch makes that a warning.
function(brivo_share_test_headers)
  if(BRIVO_SANITIZE)
    set(_sh_default ON)
  else()
    set(_sh_default OFF)
  endif()
  option(BRIVO_SHARED_TEST_HEADERS "Test programs compile against shared precompiled headers" ${_sh_default})
  if(NOT BRIVO_SHARED_TEST_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(_sh_common <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <fstream>
                 <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <vector>)
  set(_sh_pie)
  set(_sh_pic)
  set(_sh_widgets)
  set(_sh_dirs ${CMAKE_SOURCE_DIR})
  while(_sh_dirs)
    list(POP_FRONT _sh_dirs _sh_dir)
    get_property(_sh_sub DIRECTORY ${_sh_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _sh_dirs ${_sh_sub})
    get_property(_sh_targets DIRECTORY ${_sh_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_sh_target IN LISTS _sh_targets)
      get_target_property(_sh_type ${_sh_target} TYPE)
      if(NOT _sh_type STREQUAL "EXECUTABLE")
        continue()
      endif()
      get_target_property(_sh_libs ${_sh_target} LINK_LIBRARIES)
      get_target_property(_sh_options ${_sh_target} COMPILE_OPTIONS)
      # The header is made with our warnings, whose -Wpedantic the program must share.
      if(NOT _sh_libs MATCHES "GTest::|gtest|glimora_test_main" OR NOT _sh_options MATCHES "-Wpedantic")
        continue()
      endif()
      _brivo_qt_linked(${_sh_target} _sh_qt)
      if(_sh_qt STREQUAL "widgets")
        list(APPEND _sh_widgets ${_sh_target})
      elseif(_sh_qt)
        list(APPEND _sh_pic ${_sh_target})
      else()
        list(APPEND _sh_pie ${_sh_target})
      endif()
    endforeach()
  endwhile()
  if(_sh_pic OR _sh_widgets)
    # Qt's targets are its users' folders' own.
    find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets)
  endif()
  foreach(_sh_kind pie pic widgets)
    if(NOT _sh_${_sh_kind})
      continue()
    endif()
    set(_sh_host brivo_test_headers_${_sh_kind})
    set(_sh_source ${CMAKE_BINARY_DIR}/test_headers/${_sh_host}.cpp)
    file(CONFIGURE OUTPUT ${_sh_source} CONTENT "// The object the shared test header is made with.\n")
    add_library(${_sh_host} OBJECT ${_sh_source})
    target_link_libraries(${_sh_host} PRIVATE GTest::gtest)
    brivo_warnings(${_sh_host})  # -Wpedantic changes what the compiler predefines
    target_precompile_headers(${_sh_host} PRIVATE ${_sh_common})
    if(_sh_kind STREQUAL "pie")
      set_target_properties(${_sh_host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${_sh_host} PRIVATE -fPIE)
    elseif(_sh_kind STREQUAL "pic")
      target_link_libraries(${_sh_host} PRIVATE Qt5::Core)
    else()
      # Not Qt's test headers: Qt5::Test defines each of its users' own folder for them.
      target_link_libraries(${_sh_host} PRIVATE Qt5::Widgets)
      target_precompile_headers(${_sh_host} PRIVATE
        <QAction> <QApplication> <QCheckBox> <QComboBox> <QCoreApplication> <QDir> <QElapsedTimer> <QFile>
        <QFileInfo> <QImage> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QMenuBar> <QMessageBox> <QMouseEvent>
        <QPainter> <QPushButton> <QRadioButton> <QSettings> <QSlider> <QSpinBox> <QTemporaryDir> <QTimer>
        <QTreeWidget>)
    endif()
    foreach(_sh_target IN LISTS _sh_${_sh_kind})
      target_precompile_headers(${_sh_target} REUSE_FROM ${_sh_host})
      target_compile_options(${_sh_target} PRIVATE -Winvalid-pch)
    endforeach()
  endforeach()
endfunction()

# How far a target links Qt, directly or through the libraries it links: "widgets", "core" or nothing.
function(_brivo_qt_linked target out)
  set(_lq_todo ${target})
  set(_lq_seen)
  set(_lq_found "")
  while(_lq_todo)
    list(POP_FRONT _lq_todo _lq_t)
    if(_lq_t IN_LIST _lq_seen)
      continue()
    endif()
    list(APPEND _lq_seen ${_lq_t})
    if(_lq_t STREQUAL "Qt5::Widgets")
      set(${out} widgets PARENT_SCOPE)
      return()
    elseif(_lq_t MATCHES "^Qt5::")
      set(_lq_found core)
    endif()
    if(NOT TARGET ${_lq_t})
      continue()
    endif()
    get_target_property(_lq_imported ${_lq_t} IMPORTED)
    set(_lq_libs)
    if(NOT _lq_imported)
      get_target_property(_lq_type ${_lq_t} TYPE)
      if(NOT _lq_type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(_lq_libs ${_lq_t} LINK_LIBRARIES)
      endif()
    endif()
    get_target_property(_lq_iface ${_lq_t} INTERFACE_LINK_LIBRARIES)
    foreach(_lq_l IN LISTS _lq_libs _lq_iface)
      if(_lq_l AND NOT _lq_l MATCHES "NOTFOUND$")
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" _lq_l "${_lq_l}")
        list(APPEND _lq_todo ${_lq_l})
      endif()
    endforeach()
  endwhile()
  set(${out} "${_lq_found}" PARENT_SCOPE)
endfunction()
