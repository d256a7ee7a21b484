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

glimora_walk_program(glimora-browser-walk SOURCES ${GLIMORA_SOURCE_DIR}/browser/shot/browser_walk.cpp
  LIBS glimora_browser glimora_capture)
glimora_walk_test(glimora_browser_walk PROGRAM glimora-browser-walk LANGS de
  ARGS ${CMAKE_BINARY_DIR}/glimora-browser.png)
