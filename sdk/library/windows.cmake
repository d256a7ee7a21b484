# brivo.dll (with its import library libbrivo.dll.a) from the same exports and
# model families as libbrivo.so, plus the Windows back end and the exports only
# the Windows build has. Runtime libraries are linked in statically, so the DLL
# needs nothing beside it but the system's own DLLs.
file(GLOB _win_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)
add_library(brivo SHARED exports.cpp model_families.cpp ${_win_src})
target_include_directories(brivo PRIVATE ${PROJECT_SOURCE_DIR}/sdk ${PROJECT_SOURCE_DIR}/sdk/include)
target_link_libraries(brivo PRIVATE brivo_platform_windows brivo_camera brivo_models_cmos brivo_models_sony
                                    brivo_models_c2630 brivo_models_ccd)
target_link_options(brivo PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
set_target_properties(brivo PROPERTIES OUTPUT_NAME brivo PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
brivo_warnings(brivo)
