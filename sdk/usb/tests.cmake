# End to end through umockdev's usbfs emulation and the real libusb, each test
# in its own process under umockdev-wrapper.
find_program(UMOCKDEV_WRAPPER umockdev-wrapper)
pkg_check_modules(UMOCKDEV_E2E IMPORTED_TARGET umockdev-1.0)
if(UMOCKDEV_WRAPPER AND UMOCKDEV_E2E_FOUND)
  add_executable(usb_umockdev_tests ${CMAKE_CURRENT_SOURCE_DIR}/e2e/umockdev_e2e_test.cpp)
  target_link_libraries(usb_umockdev_tests PRIVATE brivo_usb brivo_umockdev GTest::gtest_main)
  brivo_warnings(usb_umockdev_tests)
  foreach(_t EnumerateListsTheCamera VendorRequestsInBothDirections StreamFrameWithSeveralTransfersInFlight
             ASecondHandleCannotOpenTheCameraForStreamingWhileTheFirstHoldsIt)
    brivo_add_test(NAME usb_umockdev.${_t}
             COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:usb_umockdev_tests> --gtest_filter=ThroughUsbfs.${_t})
    # The preload library comes before a sanitizer runtime in the load order.
    set_tests_properties(usb_umockdev.${_t} PROPERTIES LABELS "umockdev" TIMEOUT 60
                         ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
  endforeach()
endif()
