# Extra registration of the camera object's concurrency test under the
# "stream" label, so the ThreadSanitizer pass runs it.
brivo_add_test(NAME CameraStress.stream
  COMMAND camera_tests --gtest_filter=CameraStress.*)
# A skip inside the run fails it, so a skipped test cannot pass as run.
set_tests_properties(CameraStress.stream PROPERTIES LABELS "stream" TIMEOUT 300)
