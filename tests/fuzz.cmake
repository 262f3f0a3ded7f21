# The picture reader under hostile input. The replay of the seed corpus and of
# the inputs the fuzzer once broke on runs in every build; the libFuzzer target
# itself is built only with VICLINE_FUZZ=ON and clang.
set(VICLINE_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)

# The fuzz body works in a directory from mkdtemp and the replay counts open
# descriptors, both POSIX: Windows builds leave the replay out.
if(NOT WIN32)
  add_executable(fuzz_replay fuzz/replay.cpp fuzz/fuzz_reader.cpp)
  target_link_libraries(fuzz_replay PRIVATE vicline_inside vicline_fake_heap)
  target_include_directories(fuzz_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME fuzz_regressions COMMAND fuzz_replay ${VICLINE_FUZZ_DIR}/regressions ${VICLINE_FUZZ_DIR}/corpus)
endif()

option(VICLINE_FUZZ "Build the libFuzzer targets fuzz_reader, fuzz_prep, fuzz_view and fuzz_png (need clang)" OFF)

# A libFuzzer target of the given sources, under the address and undefined
# behaviour sanitizers. The code under test is compiled into it, so that the
# coverage instrumentation reaches it.
function(vicline_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools
                             ${PROJECT_SOURCE_DIR}/include ${VICLINE_GENERATED_INCLUDE} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  target_compile_options(${name} PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()

if(VICLINE_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    vicline_fuzz_target(fuzz_reader fuzz/fuzz_reader.cpp
      ${PROJECT_SOURCE_DIR}/src/image/pnm.cpp
      ${PROJECT_SOURCE_DIR}/src/support/image.cpp
      ${PROJECT_SOURCE_DIR}/src/support/heap.cpp
      ${PROJECT_SOURCE_DIR}/src/support/default_heap.cpp
      ${PROJECT_SOURCE_DIR}/src/error/strerror.cpp)
  else()
    message(WARNING "VICLINE_FUZZ needs clang; fuzz_reader is not built with ${CMAKE_CXX_COMPILER_ID}")
  endif()
endif()
