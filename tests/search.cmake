# The fast line colour search, held to the literal one; its bounds through
# the tests' probe of the kernel.
vicline_test(test_fast_search)
target_sources(test_fast_search PRIVATE search_probe.cpp)
# The palette fixtures' layout, shared with their maker.
target_include_directories(test_fast_search PRIVATE ${PROJECT_SOURCE_DIR}/bench)
# Where the build made them, the stress pictures too.
if(TARGET stress_pictures)
  target_compile_definitions(test_fast_search PRIVATE VICLINE_STRESS_PICTURES="${stress_pictures}")
  add_dependencies(test_fast_search stress_pictures)
endif()
# The AVX2 build of the kernel defines nothing that other objects define too.
add_test(NAME kernel_symbols COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/kernel_symbols.sh $<TARGET_FILE:vicline_core>)
