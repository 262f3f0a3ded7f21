# The README's and the other documents' links lead to files and headings
# that are there, and the README stays short.
add_test(NAME doc_links COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/doc_links.sh ${PROJECT_SOURCE_DIR})
