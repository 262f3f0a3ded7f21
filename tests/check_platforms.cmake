# tools/check-platforms' comparison of a picture's outputs with the expected
# ones, on the chart's; the builds and emulators themselves run only when the
# script runs whole.
find_program(VICLINE_BASH bash)
if(VICLINE_BASH AND NOT WIN32)
  add_test(NAME check_platforms_fails_on_a_changed_byte
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check_platforms.sh ${PROJECT_SOURCE_DIR} ${VICLINE_TEST_DATA}/golden/chart)
endif()
