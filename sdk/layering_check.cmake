# Fails when a file of the camera library includes a header of a higher layer.
# Run as: cmake -DTOP=<sdk folder> -P layering_check.cmake
#
# Layers from the bottom up; a file may include its own layer and those below.
# The public headers (brivo/) are open to all; the emulator and fixtures
# (testing/) to tests only.
set(_layers base usb kernels formats pipeline camera models platform library)

set(_bad "")
foreach(_layer ${_layers})
  list(FIND _layers ${_layer} _rank)
  file(GLOB_RECURSE _files ${TOP}/${_layer}/*.h ${TOP}/${_layer}/*.cpp ${TOP}/${_layer}/*.c)
  foreach(_file ${_files})
    file(RELATIVE_PATH _rel ${TOP} ${_file})
    get_filename_component(_name ${_file} NAME)
    set(_is_test FALSE)
    if(_name MATCHES "_test(_support)?\\.(cpp|h|c)$" OR _rel MATCHES "/(e2e|tests)/")
      set(_is_test TRUE)
    endif()
    file(STRINGS ${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(_line ${_includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" _inc "${_line}")
      string(REGEX MATCH "^[^/]+" _top "${_inc}")
      if(_top STREQUAL _inc OR _top STREQUAL "brivo")
        continue()  # a file of the same folder, or a public header
      endif()
      if(_top STREQUAL "testing")
        if(NOT _is_test)
          list(APPEND _bad "${_rel}: ${_inc} (the emulator is for tests only)")
        endif()
        continue()
      endif()
      list(FIND _layers ${_top} _inc_rank)
      if(_inc_rank LESS 0)
        list(APPEND _bad "${_rel}: ${_inc} (not a layer of the library)")
      elseif(_inc_rank GREATER _rank)
        list(APPEND _bad "${_rel}: ${_inc} (${_top} is above ${_layer})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "Includes that point up:\n  ${_text}")
endif()
message(STATUS "Every include points to the same or a lower layer.")
