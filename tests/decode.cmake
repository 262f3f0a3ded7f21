# The data-file decoder. The round trip through vicline and vicline-decode
# runs with the golden cases, the tool's own messages in tools.cmake.
vicline_test(test_decode)
