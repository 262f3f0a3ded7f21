# The manual pages render without a single warning from groff.
find_program(VICLINE_GROFF groff)
foreach(page ${VICLINE_MAN_PAGES})
  add_test(NAME man_page_${page}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/man_page.sh "${VICLINE_GROFF}" ${PROJECT_BINARY_DIR}/man/${page}.1)
  set_tests_properties(man_page_${page} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
