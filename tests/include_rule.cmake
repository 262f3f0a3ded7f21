# What the programs and the page may include from the library's sources.
add_test(NAME include_rule COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/include_rule.sh ${PROJECT_SOURCE_DIR})
