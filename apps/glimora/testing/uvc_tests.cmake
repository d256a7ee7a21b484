# The camera pane's white balance on a UVC camera behind the emulator's V4L2 node, through the capture
# library, under Xvfb: build/glimora-uvc-whitebalance.png.
add_executable(glimora-uvc-wb-shot ${CMAKE_CURRENT_SOURCE_DIR}/testing/uvc_wb_shot.cpp)
target_link_libraries(glimora-uvc-wb-shot PRIVATE glimora_capture Qt5::Widgets Qt5::Test)
brivo_warnings(glimora-uvc-wb-shot)
add_dependencies(glimora-uvc-wb-shot glimora_i18n)
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN AND TARGET brivo-emucam)
  add_dependencies(glimora-uvc-wb-shot brivo-emucam)
  brivo_add_test(NAME glimora_uvc_whitebalance_screenshot
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:brivo-emucam> --uvc 1e4e0100 --
      $<TARGET_FILE:glimora-uvc-wb-shot> ${CMAKE_BINARY_DIR}
      ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/glimora-i18n de)
  set_tests_properties(glimora_uvc_whitebalance_screenshot PROPERTIES LABELS "app;glimora;umockdev" TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
