# The programs and the library they share. In-process, on every
# platform: the command line, the option values and whole files in and out.
# As a user runs them: vicline on refused, malformed and unwritable files and
# (in-process) with a failing heap, vicline-decode's messages, and the table
# of conventions all four follow. Those fixtures run the programs in child
# processes (fork, wait4, the shell) and feed some through named pipes:
# POSIX only, so Windows builds leave them out.
foreach(name test_options test_merged_options test_values test_file_io)
  vicline_test(${name})
  target_link_libraries(${name} PRIVATE vicline_tools)
endforeach()

if(NOT WIN32)
  vicline_test(test_vicline)
  target_link_libraries(test_vicline PRIVATE vicline_convert)

  vicline_test(test_vicline_decode)
  target_compile_definitions(test_vicline_decode PRIVATE VICLINE_DECODE_BINARY="$<TARGET_FILE:vicline-decode>")
  add_dependencies(test_vicline_decode vicline-decode)

  vicline_test(test_programs)
  target_compile_definitions(test_programs PRIVATE VICLINE_DECODE_BINARY="$<TARGET_FILE:vicline-decode>")
  add_dependencies(test_programs vicline-decode)
  if(TARGET vicline-prep)
    target_compile_definitions(test_programs PRIVATE
      VICLINE_PREP_BINARY="$<TARGET_FILE:vicline-prep>"
      VICLINE_VIEW_BINARY="$<TARGET_FILE:vicline-view>")
    add_dependencies(test_programs vicline-prep vicline-view)
  endif()
  if(TARGET vicline-photo)
    target_compile_definitions(test_programs PRIVATE VICLINE_PHOTO_BINARY="$<TARGET_FILE:vicline-photo>")
    add_dependencies(test_programs vicline-photo)
  endif()
endif()
