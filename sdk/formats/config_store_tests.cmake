# Extra registration of the settings store's concurrency test under the
# "stream" label, so the ThreadSanitizer pass runs it.
add_test(NAME ConfigStoreStress.stream
  COMMAND formats_tests --gtest_filter=ConfigStoreStress.*)
set_tests_properties(ConfigStoreStress.stream PROPERTIES LABELS "stream" TIMEOUT 300)
