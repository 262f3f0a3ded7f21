# The tone figures' program, built with the
# benchmarks (cmake/tone_figures.cmake, included after this folder: the
# targets named here are looked up when the build is generated).
if(VICLINE_BENCHMARKS)
  if(NOT WIN32)
    # Runs the program in a child process through the shell.
    vicline_test(test_tone_figures)
    target_link_libraries(test_tone_figures PRIVATE vicline_tone)
    target_compile_definitions(test_tone_figures PRIVATE VICLINE_TONE_FIGURES_BINARY="$<TARGET_FILE:tone_figures>")
    add_dependencies(test_tone_figures tone_figures)
  endif()
endif()
