# vicline-prep's picture path under hostile input, where libvips is there.
# The replay of the seed corpus and of the inputs that once broke it runs in
# every build; the libFuzzer target fuzz_prep is built with VICLINE_FUZZ=ON
# and clang. libvips itself is not instrumented: the sanitizers watch this
# program's code and what it hands to the library.
if(TARGET vicline_photo)
  set(VICLINE_PREP_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/prep)
  add_executable(fuzz_prep_replay fuzz/replay.cpp fuzz/fuzz_prep.cpp)
  target_link_libraries(fuzz_prep_replay PRIVATE vicline_photo vicline_fake_heap)
  target_include_directories(fuzz_prep_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME fuzz_prep_regressions
           COMMAND fuzz_prep_replay ${VICLINE_PREP_FUZZ_DIR}/regressions ${VICLINE_PREP_FUZZ_DIR}/corpus)

  if(VICLINE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    vicline_fuzz_target(fuzz_prep fuzz/fuzz_prep.cpp
      ${PROJECT_SOURCE_DIR}/tools/prep/prep.cpp
      ${PROJECT_SOURCE_DIR}/tools/frame/frame.cpp
      ${PROJECT_SOURCE_DIR}/tools/exact/exact_math.cpp
      ${PROJECT_SOURCE_DIR}/tools/resample/framing.cpp
      ${PROJECT_SOURCE_DIR}/tools/resample/resample.cpp
      ${PROJECT_SOURCE_DIR}/tools/resample/smart_window.cpp
      ${PROJECT_SOURCE_DIR}/tools/resample/srgb_curve.cpp
      ${PROJECT_SOURCE_DIR}/tools/prep/pam.cpp
      ${PROJECT_SOURCE_DIR}/tools/guard/damage_warnings.cpp
      ${PROJECT_SOURCE_DIR}/tools/guard/decode_budget.cpp
      ${PROJECT_SOURCE_DIR}/tools/guard/netpbm_check.cpp
      ${PROJECT_SOURCE_DIR}/tools/guard/jpeg_scans.cpp
      ${PROJECT_SOURCE_DIR}/tools/guard/tiff_magic.cpp
      ${PROJECT_SOURCE_DIR}/tools/guard/webp_header.cpp
      ${PROJECT_SOURCE_DIR}/tools/tone/saturation.cpp
      ${PROJECT_SOURCE_DIR}/tools/tone/tone.cpp
      ${PROJECT_SOURCE_DIR}/tools/tone/tone_stage.cpp
      ${PROJECT_SOURCE_DIR}/tools/tone/auto_tone.cpp
      ${PROJECT_SOURCE_DIR}/tools/tone/lightness.cpp
      ${PROJECT_SOURCE_DIR}/tools/vips/vips_start.cpp)
    # The palettes come from the core library and the face cascades from
    # their archive: neither is what this target fuzzes.
    target_link_libraries(fuzz_prep PRIVATE vicline_core vicline_heap vicline_subject_data PkgConfig::VIPS)
  endif()
endif()
