# The umockdev cases of linux/uvc_umockdev_test.cpp, one process each.
set(brivolite_uvc_umockdev_cases ListsTheSupportedCamerasByTheirBrandNames
    StreamsTheFirstMotionJpegFormatThroughUserPointers)
