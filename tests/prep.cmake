# vicline-prep and vicline-view, where libvips is there to build them: the
# preparation pipeline on fixtures drawn with the library,
# the PNG view, and both tools' messages and exit status.
if(TARGET vicline_photo)
  vicline_test(test_prep)
  target_link_libraries(test_prep PRIVATE vicline_photo)
  target_compile_definitions(test_prep PRIVATE
    VICLINE_CAMERA_PHOTO="${PROJECT_SOURCE_DIR}/samples/dandelion_photo.jpg")
  vicline_test(test_heif_check)
  target_link_libraries(test_heif_check PRIVATE vicline_photo)
  vicline_test(test_jpeg_scans)
  target_link_libraries(test_jpeg_scans PRIVATE vicline_photo)
  vicline_test(test_webp_header)
  target_link_libraries(test_webp_header PRIVATE vicline_photo)
  vicline_test(test_photo_memory)
  target_link_libraries(test_photo_memory PRIVATE vicline_photo)
endif()
if(TARGET vicline-prep)
  vicline_test(test_prep_tools)
  target_link_libraries(test_prep_tools PRIVATE vicline_photo)
  target_compile_definitions(test_prep_tools PRIVATE
    VICLINE_PREP_BINARY="$<TARGET_FILE:vicline-prep>"
    VICLINE_VIEW_BINARY="$<TARGET_FILE:vicline-view>")
  add_dependencies(test_prep_tools vicline-prep vicline-view)
endif()

# vicline-photo's parts: the names of its outputs, the workers and the
# progress bar.
if(TARGET vicline_photo)
  foreach(name test_photo_names test_jobs test_progress_bar)
    vicline_test(${name})
    target_link_libraries(${name} PRIVATE vicline_photo)
  endforeach()
endif()

# vicline-photo as a user runs it, on a pseudo-terminal too (POSIX: forkpty
# from libutil).
if(TARGET vicline-photo AND NOT WIN32)
  vicline_test(test_photo_tool)
  target_link_libraries(test_photo_tool PRIVATE vicline_photo util)
  target_compile_definitions(test_photo_tool PRIVATE
    VICLINE_PHOTO_BINARY="$<TARGET_FILE:vicline-photo>"
    VICLINE_PREP_BINARY="$<TARGET_FILE:vicline-prep>"
    VICLINE_VIEW_BINARY="$<TARGET_FILE:vicline-view>"
    VICLINE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(test_photo_tool vicline-photo vicline-prep vicline-view)
endif()
