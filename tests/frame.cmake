# The framing geometry, which needs no image library.
vicline_test(test_frame)
target_link_libraries(test_frame PRIVATE vicline_frame)
