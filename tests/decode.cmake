# The data-file decoder: unit tests of the decoding, tests of the
# vicline-decode tool's messages, and the round trip through both programs on
# every golden case.
vicline_test(test_decode)
target_compile_definitions(test_decode PRIVATE VICLINE_DECODE_BINARY="$<TARGET_FILE:vicline-decode>")
add_dependencies(test_decode vicline-decode)

foreach(case chart photo_dandelion)
  add_test(NAME decode_round_trip_${case}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/decode_round_trip.sh
                   $<TARGET_FILE:vicline> $<TARGET_FILE:vicline-decode> ${VICLINE_TEST_DATA}/golden/${case})
endforeach()
