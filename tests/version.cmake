# The generated version header against the version the programs report.
vicline_test(test_version)
target_include_directories(test_version PRIVATE ${VICLINE_GENERATED_INCLUDE_DIR})
