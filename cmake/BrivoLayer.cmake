# One static library per layer folder of the camera library.
#
#   brivo_layer(<name> [DEPS targets...] [TEST_DEPS targets...] [SOURCES extra...] [EXCLUDE files...])
#
# builds brivo_<name> from the folder's *.cpp files and, with tests on,
# <name>_tests from its *_test.cpp files (linked with the emulator and GTest).
function(brivo_layer name)
  cmake_parse_arguments(L "" "" "DEPS;TEST_DEPS;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_src ${_all})
  list(FILTER _src EXCLUDE REGEX "_test\\.cpp$")
  foreach(_x ${L_EXCLUDE})
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  set(_tests ${_all})
  list(FILTER _tests INCLUDE REGEX "_test\\.cpp$")
  add_library(brivo_${name} STATIC ${_src} ${L_SOURCES})
  target_include_directories(brivo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/sdk ${PROJECT_SOURCE_DIR}/sdk/include)
  target_link_libraries(brivo_${name} PUBLIC ${L_DEPS})
  brivo_warnings(brivo_${name})
  if(BRIVO_TESTS AND _tests)
    add_executable(${name}_tests ${_tests})
    # brivo_testing (sdk/testing) is defined later; names resolve at generate time.
    target_link_libraries(${name}_tests PRIVATE brivo_${name} ${L_TEST_DEPS} brivo_testing GTest::gtest_main
                                                GTest::gmock)
    brivo_warnings(${name}_tests)
    gtest_discover_tests(${name}_tests PROPERTIES LABELS "unit" DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A test that fails when a file of a layered tree includes a header of a higher layer.
#
#   brivo_layering_check(<test name> TOP <folder> LAYERS <bottom> ... <top> [OPEN folders...] [TESTING folders...])
#
# LAYERS are TOP's folders from the bottom up; OPEN folders (public headers) are open to every layer, TESTING
# folders (fixtures) to tests only. The camera library and each application register their own order.
function(brivo_layering_check name)
  cmake_parse_arguments(C "" "TOP" "LAYERS;OPEN;TESTING" ${ARGN})
  list(JOIN C_LAYERS "," _layers)
  list(JOIN C_OPEN "," _open)
  list(JOIN C_TESTING "," _testing)
  brivo_add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DTOP=${C_TOP} -DLAYERS=${_layers} -DOPEN=${_open} -DTESTING=${_testing}
                   -P ${PROJECT_SOURCE_DIR}/sdk/layering_check.cmake)
  set_tests_properties(${name} PROPERTIES LABELS "unit")
endfunction()

# A libFuzzer target of a parser of outside data, built by the "fuzzers" target; the fuzz stage runs it for a
# bounded time from its corpus and the seed folders that exist, and replays the kept crash inputs of its
# regressions folder.
#
#   brivo_fuzz_target(<name> SOURCES files... [LIBS targets...] [SEEDS folders...] [REGRESSIONS folder]
#                     [ARGS extra...])
function(brivo_fuzz_target name)
  cmake_parse_arguments(F "" "REGRESSIONS" "SOURCES;LIBS;SEEDS;ARGS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
  if(NOT DEFINED BRIVO_FUZZ_SECONDS)
    set(BRIVO_FUZZ_SECONDS 10)
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(dirs ${corpus})
  foreach(seed ${F_SEEDS})
    if(EXISTS ${seed})
      list(APPEND dirs ${seed})
    endif()
  endforeach()
  brivo_add_test(NAME ${name}_bounded
    COMMAND ${name} -max_total_time=${BRIVO_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 ${F_ARGS} ${dirs})
  set_tests_properties(${name}_bounded PROPERTIES LABELS "fuzz")
  if(F_REGRESSIONS AND EXISTS ${F_REGRESSIONS})
    file(GLOB inputs ${F_REGRESSIONS}/*)
    if(inputs)
      brivo_add_test(NAME ${name}_regressions COMMAND ${name} ${inputs})
      set_tests_properties(${name}_regressions PROPERTIES LABELS "fuzz")
    endif()
  endif()
endfunction()
