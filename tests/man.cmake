# The manual pages render without a single warning from groff, and each names
# all the others in its SEE ALSO.
find_program(VICLINE_GROFF groff)
foreach(page ${VICLINE_MAN_PAGES})
  set(others ${VICLINE_MAN_PAGES})
  list(REMOVE_ITEM others ${page})
  add_test(NAME man_page_${page}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/man_page.sh "${VICLINE_GROFF}" ${PROJECT_BINARY_DIR}/man/${page}.1
                   ${others})
  set_tests_properties(man_page_${page} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
