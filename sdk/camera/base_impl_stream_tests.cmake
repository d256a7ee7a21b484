# Extra registration of the streaming tests under the "stream" label, so the
# ThreadSanitizer pass runs them; gtest discovery keeps them under "unit" too.
brivo_add_test(NAME CameraStream.stream
  COMMAND camera_tests --gtest_filter=CameraStream.*:FrameRateLimit.*:CameraOptions.AStopDuringARestartWaitsForIt:CameraOptions.RestartFromTheCallbackThreadIsCarriedOut)
# A skip inside the run fails it, so a skipped test cannot pass as run.
set_tests_properties(CameraStream.stream PROPERTIES LABELS "stream" TIMEOUT 600)
