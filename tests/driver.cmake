# The driver: the real binary on refused, malformed and unwritable files, and
# the run in-process with a failing heap.
# The fixture runs the binary in a child process (fork, wait4), and some tests
# feed it through named pipes: POSIX only, so Windows builds leave the
# driver's tests out.
if(NOT WIN32)
  vicline_test(test_driver)
  target_link_libraries(test_driver PRIVATE vicline_driver)
endif()
