# vicline-view under hostile input, where libvips is there: the reading of
# the four data files and the PNG written from what they decode to
# (fuzz_view), and the PNG written from any pixels at all (fuzz_png). The
# replays of the seeds (and of any input that once broke them, to be kept
# beside them) run in every build; the libFuzzer targets are built with
# VICLINE_FUZZ=ON and clang.
# libvips itself is not instrumented.
if(TARGET vicline_photo AND NOT WIN32)
  foreach(target view png)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target})
    add_executable(fuzz_${target}_replay fuzz/replay.cpp fuzz/fuzz_${target}.cpp)
    target_link_libraries(fuzz_${target}_replay PRIVATE vicline_photo vicline_fake_heap)
    target_include_directories(fuzz_${target}_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
    add_test(NAME fuzz_${target}_seeds COMMAND fuzz_${target}_replay ${dir}/corpus)

    if(VICLINE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # The program's own code is compiled in; the core library is linked.
      vicline_fuzz_target(fuzz_${target} fuzz/fuzz_${target}.cpp
        ${PROJECT_SOURCE_DIR}/tools/common/encoded_data.cpp
        ${PROJECT_SOURCE_DIR}/tools/common/file_io.cpp
        ${PROJECT_SOURCE_DIR}/tools/common/messages.cpp
        ${PROJECT_SOURCE_DIR}/tools/common/values.cpp
        ${PROJECT_SOURCE_DIR}/tools/view/view.cpp
        ${PROJECT_SOURCE_DIR}/tools/vips/vips_start.cpp)
      target_link_libraries(fuzz_${target} PRIVATE vicline_support vicline_heap vicline_guard PkgConfig::VIPS)
    endif()
  endforeach()
endif()
