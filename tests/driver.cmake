# The driver: the real binary on refused, malformed and unwritable files, and
# the run in-process with a failing heap.
vicline_test(test_driver)
