# Extra registration of the frame chain's multi-threaded tests under the
# "stream" label, so the ThreadSanitizer pass runs them.
brivo_add_test(NAME ChainStream.stream
  COMMAND pipeline_tests --gtest_filter=ChainStream.*:ChainWorkers.*)
# A skip inside the run fails it, so a skipped test cannot pass as run.
set_tests_properties(ChainStream.stream PROPERTIES LABELS "stream" TIMEOUT 300)
