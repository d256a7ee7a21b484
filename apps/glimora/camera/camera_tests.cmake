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
