# The library through its public header alone, linked as a user links it: the
# shared library where there is one. The C example, built as C, runs on the
# golden pictures on the build machine.
add_executable(test_library test_library.cpp)
if(TARGET vicline_shared AND NOT WIN32)
  target_link_libraries(test_library PRIVATE vicline_shared GTest::gtest_main)
else()
  target_link_libraries(test_library PRIVATE vicline_static GTest::gtest_main)
endif()
target_compile_definitions(test_library PRIVATE VICLINE_TEST_DATA="${VICLINE_TEST_DATA}")
if(TARGET vicline_example AND NOT CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_library PRIVATE VICLINE_EXAMPLE="$<TARGET_FILE:vicline_example>")
  add_dependencies(test_library vicline_example)
endif()
gtest_discover_tests(test_library DISCOVERY_TIMEOUT 30)

# Palettes through the public header: the built-in sets and palette files.
add_executable(test_palette test_palette.cpp)
target_link_libraries(test_palette PRIVATE vicline_static GTest::gtest_main)
gtest_discover_tests(test_palette DISCOVERY_TIMEOUT 30)
