# Extra registration of the settings store's concurrency test under the
# "stream" label, so the ThreadSanitizer pass runs it.
brivo_add_test(NAME ConfigStoreStress.stream
  COMMAND formats_tests --gtest_filter=ConfigStoreStress.*)
# A skip inside the run fails it, so a skipped test cannot pass as run.
set_tests_properties(ConfigStoreStress.stream PROPERTIES LABELS "stream" TIMEOUT 300)
