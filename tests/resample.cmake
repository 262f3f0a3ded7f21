# Everything after the decoding: the exact functions, the sRGB curve, the
# resampling, the smart window and the placing in the frame, without an
# image library.
vicline_test(test_resample)
target_link_libraries(test_resample PRIVATE vicline_resample)
