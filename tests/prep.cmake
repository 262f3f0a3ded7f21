# vicline-prep and vicline-view, where libvips is there to build them: the
# preparation pipeline on fixtures drawn with the library,
# the PNG view, and both tools' messages and exit status.
if(TARGET vicline_photo)
  vicline_test(test_prep)
  target_link_libraries(test_prep PRIVATE vicline_photo)
endif()
if(TARGET vicline-prep)
  vicline_test(test_prep_tools)
  target_link_libraries(test_prep_tools PRIVATE vicline_photo)
  target_compile_definitions(test_prep_tools PRIVATE
    VICLINE_PREP_BINARY="$<TARGET_FILE:vicline-prep>"
    VICLINE_VIEW_BINARY="$<TARGET_FILE:vicline-view>")
  add_dependencies(test_prep_tools vicline-prep vicline-view)
endif()
