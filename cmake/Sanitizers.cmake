# The fuzz targets run under the address sanitizer, so a fuzzing tree is an address-sanitized tree whose code also
# carries libFuzzer's coverage, and stops at undefined behaviour as the sanitized unit tests do.
if(BRIVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRIVO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  if(BRIVO_SANITIZE STREQUAL "")
    set(BRIVO_SANITIZE address)
  elseif(NOT BRIVO_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "BRIVO_FUZZ runs under the address sanitizer, not BRIVO_SANITIZE=${BRIVO_SANITIZE}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# BRIVO_SANITIZE_ADDRESS and _THREAD are for tests that measure time or the heap: clang does not define gcc's
# __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__.
if(BRIVO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_definitions(BRIVO_SANITIZE_ADDRESS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # gcc has no check of calls through function pointers; clang's emits typeinfo that our libraries would export.
    add_compile_options(-fno-sanitize=function)
    # A C program that loads one of our C++ libraries needs the C++ half of the sanitizer's runtime, which clang
    # links into C++ programs only.
    add_link_options($<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime> $<$<LINK_LANGUAGE:C>:-lstdc++>)
  endif()
elseif(BRIVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(BRIVO_SANITIZE_THREAD)
elseif(NOT BRIVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "BRIVO_SANITIZE must be empty, address or thread")
endif()

# Shared libraries are linked to resolve every symbol, except where a sanitizer's runtime is linked into the
# programs only (clang), which leaves its symbols for the program to bring.
if(BRIVO_SANITIZE STREQUAL "" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(BRIVO_NO_UNDEFINED -Wl,--no-undefined)
else()
  set(BRIVO_NO_UNDEFINED "")
endif()

# The hot loops' sources (row kernels, registration, pyramids, block matching, blending) compile at -O3. In a
# sanitized tree -O1 is enough: their instrumented -O3 compile took three to four times as long and held up the
# tree's build.
if(BRIVO_SANITIZE STREQUAL "")
  set(BRIVO_HOT_LOOPS -O3)
else()
  set(BRIVO_HOT_LOOPS -O1)
endif()
