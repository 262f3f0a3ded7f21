# The colour model and the literal encoder.
vicline_test(test_colour)
vicline_test(test_encoder)
