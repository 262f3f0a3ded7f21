# The team of threads that the line search runs its walks on.
vicline_test(test_work_team)
