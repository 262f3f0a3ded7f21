# The subject finder, which needs no image library.
vicline_test(test_subject)
target_link_libraries(test_subject PRIVATE vicline_subject_data)

# The committed cascade file is what the converter makes of the cascades
# opencv-data installs (skipped where it is not installed or python3 is
# missing).
find_program(VICLINE_PYTHON3 python3)
if(VICLINE_PYTHON3)
  add_test(NAME subject_cascades_match_the_package
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/subject_cascades.sh ${VICLINE_PYTHON3}
                   ${PROJECT_SOURCE_DIR}/tools/subject ${CMAKE_CURRENT_BINARY_DIR}/faces.cascade)
  set_tests_properties(subject_cascades_match_the_package PROPERTIES SKIP_RETURN_CODE 77)
endif()
