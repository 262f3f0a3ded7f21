# The data-file decoder: unit tests of the decoding and tests of the
# vicline-decode tool's messages. The round trip through both programs runs
# with the golden cases.
vicline_test(test_decode)
target_compile_definitions(test_decode PRIVATE VICLINE_DECODE_BINARY="$<TARGET_FILE:vicline-decode>")
add_dependencies(test_decode vicline-decode)

