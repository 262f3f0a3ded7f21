# The generated version header against the version the programs report and
# the library gives.
vicline_test(test_version)
