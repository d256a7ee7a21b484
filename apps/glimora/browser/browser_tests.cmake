# The browser's threaded tests once more under ThreadSanitizer, and the real program under Xvfb browsing a
# folder as a user does: build/glimora-browser-*.png.
if(NOT BRIVO_TESTS OR NOT TARGET glimora_browser_tests)
  return()
endif()
brivo_add_test(NAME GlimoraBrowserStream.stream COMMAND glimora_browser_tests
  --gtest_filter=ThreadFixture.ThumbnailThread*:BrowserFixture.BrowserView*)
set_tests_properties(GlimoraBrowserStream.stream PROPERTIES LABELS "stream" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  TIMEOUT 600)
target_compile_definitions(glimora_browser_tests PRIVATE GLIMORA_LANG_SOURCE="${GLIMORA_SOURCE_DIR}/lang")
