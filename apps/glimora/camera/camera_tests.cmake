# Camera control on the emulated camera: the trigger logic over the camera library through the capture
# library, under brivo-emucam with a software-trigger model (streaming: once more under ThreadSanitizer).
add_executable(glimora_trigger_emulated ${CMAKE_CURRENT_SOURCE_DIR}/testing/trigger_emulated.cpp)
target_link_libraries(glimora_trigger_emulated PRIVATE glimora_camera glimora_test_main)
target_compile_definitions(glimora_trigger_emulated PRIVATE GLIMORA_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
brivo_warnings(glimora_trigger_emulated)
if(TARGET brivo-emucam AND TARGET brivo)
  add_dependencies(glimora_trigger_emulated brivo-emucam brivo)
  brivo_add_test(NAME glimora_trigger_emulated.0x814D COMMAND $<TARGET_FILE:brivo-emucam> --product 0x814D --
    $<TARGET_FILE:glimora_trigger_emulated>)
  set_tests_properties(glimora_trigger_emulated.0x814D PROPERTIES LABELS "umockdev;glimora;stream" TIMEOUT 300
    PROCESSORS 2 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
# The real program under Xvfb with the emulated camera, in German: the trigger panel switched to trigger
# mode, a sequence of software triggers counted, the white-balance group open: build/glimora-trigger-panel.png;
# the camera's setting groups (-settings.png); the capture library's synthetic newer Kfb camera with its bit
# rate (-bitrate.png) and Kfc camera with its codec (-codec.png).
target_sources(glimora-walk PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/testing/trigger_walk.cpp)
glimora_walk_test(glimora_trigger_panel_screenshot PROGRAM glimora-walk LANGS de EMUCAM 0x814D TIMEOUT 400
  ARGS --trigger-walk --screenshot ${CMAKE_BINARY_DIR}/glimora-trigger-panel.png --deadline 300 ENV CAPDECK_SYNTHETIC=1)
# White balance of network cameras over the real network-camera library against brinet-camd on loopback.
if(TARGET brinet AND TARGET brinet-camd)
  add_executable(glimora_balance_camd ${CMAKE_CURRENT_SOURCE_DIR}/testing/balance_camd.cpp)
  target_link_libraries(glimora_balance_camd PRIVATE glimora_camera glimora_test_main)
  target_include_directories(glimora_balance_camd PRIVATE ${PROJECT_SOURCE_DIR}/extlibs/brinet)
  target_compile_definitions(glimora_balance_camd PRIVATE GLIMORA_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  brivo_warnings(glimora_balance_camd)
  add_dependencies(glimora_balance_camd brinet brinet-camd)
  gtest_discover_tests(glimora_balance_camd PROPERTIES LABELS "glimora;network" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endif()
# The white balance of network and UVC cameras, the video overlay sheet, the capture options, the watermark,
# grey calibration and ST4 windows under Xvfb, in English and German: build/glimora-camera-<language>-*.png.
add_executable(glimora-camera-shot ${CMAKE_CURRENT_SOURCE_DIR}/testing/camera_shot.cpp)
target_link_libraries(glimora-camera-shot PRIVATE glimora_capture Qt5::Widgets Qt5::Test)
brivo_warnings(glimora-camera-shot)
add_dependencies(glimora-camera-shot glimora_i18n)
if(XVFB_RUN)
  foreach(lang en de)
    brivo_add_test(NAME glimora_camera_dialogs_screenshot_${lang}
      COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:glimora-camera-shot> ${CMAKE_BINARY_DIR}
        ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/glimora-i18n ${lang})
    set_tests_properties(glimora_camera_dialogs_screenshot_${lang} PROPERTIES LABELS "app;glimora" TIMEOUT 120)
  endforeach()
endif()
# The grey calibration in the real program under Xvfb, in English and German: the capture library's synthetic
# UVC camera live, the rectangle dragged across the picture and by a corner (build/glimora-grey-<language>.png),
# then the same over a captured image (-image.png).
target_sources(glimora-walk PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/testing/grey_walk.cpp)
glimora_walk_test(glimora_grey_calibration_screenshot PROGRAM glimora-walk LANGS en de TIMEOUT 300
  ARGS --grey-walk --screenshot ${CMAKE_BINARY_DIR}/glimora-grey-@LANG@.png --deadline 200 ENV CAPDECK_SYNTHETIC=1)
# Live sources switched in the real program under Xvfb: the emulated camera and the capture library's synthetic
# UVC camera in turn, ten times each, frames every time and the thread count flat.
target_sources(glimora-walk PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/testing/source_walk.cpp)
glimora_walk_test(glimora_live_source_switch PROGRAM glimora-walk EMUCAM 0x6310 TIMEOUT 400
  ARGS --source-walk --deadline 300 ENV CAPDECK_SYNTHETIC=1)
# The emulated camera recording in the real program under Xvfb: the live status panes filled and the record
# button pressed (build/glimora-unplugged-status.png); then unplugged while it records: the live video ends with a
# message (build/glimora-unplugged.png), nothing more is captured, the recording is a readable file.
if(XVFB_RUN AND TARGET brivo-emucam AND TARGET brivo)
  brivo_add_test(NAME glimora_camera_unplugged_while_live
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/testing/unplug_walk.sh ${CMAKE_CURRENT_SOURCE_DIR}/testing/run_walk.sh
      ${CMAKE_CURRENT_BINARY_DIR}/walk-home-unplug $<TARGET_FILE:brivo-emucam> 0x6310 $<TARGET_FILE:glimora-walk>
      ${CMAKE_BINARY_DIR}/glimora-unplugged.png)
  set_tests_properties(glimora_camera_unplugged_while_live PROPERTIES LABELS "app;glimora;umockdev" TIMEOUT 300
    PROCESSORS 2)
endif()
# The emulated camera's exposure and gain set in the capture panel are there again after a restart.
if(XVFB_RUN AND TARGET brivo-emucam AND TARGET brivo)
  brivo_add_test(NAME glimora_camera_exposure_after_restart
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/testing/exposure_restart.sh ${CMAKE_CURRENT_SOURCE_DIR}/testing/run_walk.sh
      ${CMAKE_CURRENT_BINARY_DIR}/walk-home-exposure $<TARGET_FILE:brivo-emucam> 0x6310 $<TARGET_FILE:glimora-walk>)
  set_tests_properties(glimora_camera_exposure_after_restart PROPERTIES LABELS "app;glimora;umockdev" TIMEOUT 300
    PROCESSORS 2)
endif()
# The white-balance rectangle of a colour camera over the live video while its group is open, dragged with the
# mouse onto another area, which the camera takes (build/glimora-white-balance-area.png).
glimora_walk_test(glimora_white_balance_area PROGRAM glimora-walk LANGS de EMUCAM 0x6310 TIMEOUT 300
  ARGS --wb-area-walk --screenshot ${CMAKE_BINARY_DIR}/glimora-white-balance-area.png --deadline 200)
