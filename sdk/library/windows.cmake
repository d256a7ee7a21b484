# brivo.dll (with its import library libbrivo.dll.a) from the same exports and
# model families as libbrivo.so, plus the Windows back end and the exports only
# the Windows build has. Runtime libraries are linked in statically, so the DLL
# needs nothing beside it but the system's own DLLs.
file(GLOB _win_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)
add_library(brivo SHARED exports.cpp model_families.cpp ${_win_src})
target_include_directories(brivo PRIVATE ${PROJECT_SOURCE_DIR}/sdk ${PROJECT_SOURCE_DIR}/sdk/include)
# The back end's objects define what the lower layers only declare on Windows
# (log sink, start-up, wake threads, the backend).
target_link_libraries(brivo PRIVATE brivo_platform_windows brivo_camera brivo_models_cmos brivo_models_sony
                                    brivo_models_c2630 brivo_models_ccd)
target_link_options(brivo PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
set_target_properties(brivo PROPERTIES OUTPUT_NAME brivo PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
brivo_warnings(brivo)

# Installation (component "sdk"): the DLL, its import library and the public headers. The installed DLL is
# stripped (the build's copy keeps its debug information, about 37 MB of it).
include(GNUInstallDirs)
install(TARGETS brivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sdk
                      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/include/brivo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT sdk)
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brivo.dll\" COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT sdk)

if(BRIVO_WINDOWS_TESTS)
  # Installed into a throwaway prefix: stripped, with every export still in its table.
  brivo_add_test(NAME windows.installed_dll_is_stripped_and_keeps_its_exports
           COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install-test
                   -DOBJDUMP=${CMAKE_OBJDUMP} -DLIST=${CMAKE_CURRENT_SOURCE_DIR}/tests/exports_windows.list
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_installed_dll.cmake)
  set_tests_properties(windows.installed_dll_is_stripped_and_keeps_its_exports PROPERTIES LABELS "windows")
  # The DLL's export table (mingw objdump) equals the checked-in list: the
  # interface of every build without Pylvex_HotPlug, plus the Windows-only
  # exports and second names.
  brivo_add_test(NAME windows.exports_match_list
           COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:brivo> -DOBJDUMP=${CMAKE_OBJDUMP}
                   -DLIST=${CMAKE_CURRENT_SOURCE_DIR}/tests/exports_windows.list
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_exports.cmake)
  set_tests_properties(windows.exports_match_list PROPERTIES LABELS "windows")
endif()

if(BRIVO_WINDOWS_TESTS)
  # The exports through the DLL as programs use it (beside it in bin/).
  add_executable(windows_exports_tests tests/windows_exports_test.cpp)
  target_link_libraries(windows_exports_tests PRIVATE brivo GTest::gtest_main)
  target_include_directories(windows_exports_tests PRIVATE ${PROJECT_SOURCE_DIR}/sdk/include)
  brivo_warnings(windows_exports_tests)
  brivo_wine_test(windows.exports windows_exports_tests)
endif()

if(BRIVO_WINDOWS_TESTS)
  # A trace line through the real OutputDebugStringA: "#:" + text + line feed.
  brivo_wine_test(windows.exports_log windows_exports_tests --gtest_filter=WindowsExportsLog.*)
  set(_env ${BRIVO_WINE_ENV})
  list(FILTER _env EXCLUDE REGEX "^WINEDEBUG=")
  set_property(TEST windows.exports_log APPEND PROPERTY FAIL_REGULAR_EXPRESSION "FAILED")
  set_tests_properties(windows.exports_log PROPERTIES ENVIRONMENT "${_env};WINEDEBUG=+debugstr"
                       PASS_REGULAR_EXPRESSION "#:Pylvex_Open_Internal: id = camera, param = wb=temptint;ae=true;wb=rgb\\\\n")
endif()
