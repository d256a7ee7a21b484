# The browser's threaded tests once more under ThreadSanitizer, and the real program under Xvfb browsing a
# folder as a user does: build/glimora-browser-*.png.
if(NOT BRIVO_TESTS OR NOT TARGET glimora_browser_tests)
  return()
endif()
brivo_add_test(NAME GlimoraBrowserStream.stream COMMAND glimora_browser_tests
  --gtest_filter=ThreadFixture.ThumbnailThread*:BrowserFixture.BrowserView*)
# The CI's options with what Qt's invisible locks need (tsan-qt.supp).
set_tests_properties(GlimoraBrowserStream.stream PROPERTIES LABELS "stream" TIMEOUT 600 ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=suppressions=${GLIMORA_SOURCE_DIR}/browser/tsan-qt.supp:halt_on_error=1:second_deadlock_stack=1")
target_compile_definitions(glimora_browser_tests PRIVATE GLIMORA_LANG_SOURCE="${GLIMORA_SOURCE_DIR}/lang")

add_executable(glimora-browser-walk ${GLIMORA_SOURCE_DIR}/browser/shot/browser_walk.cpp)
target_link_libraries(glimora-browser-walk PRIVATE glimora_browser glimora_capture Qt5::Test)
brivo_warnings(glimora-browser-walk)
add_dependencies(glimora-browser-walk glimora_i18n)
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  brivo_add_test(NAME glimora_browser_walk
    COMMAND ${GLIMORA_SOURCE_DIR}/testing/run_walk.sh ${CMAKE_CURRENT_BINARY_DIR}/walk-home-browser
      $<TARGET_FILE:glimora-browser-walk> ${CMAKE_BINARY_DIR}/glimora-browser.png)
  set_tests_properties(glimora_browser_walk PROPERTIES LABELS "app;glimora" TIMEOUT 240
    ENVIRONMENT "LANG=de_DE.UTF-8;LC_ALL=de_DE.UTF-8")
endif()
