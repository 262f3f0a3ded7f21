# tools/install-deps, where a test can run it without installing anything:
# the README's apt-get line against its list, and a system that is not
# Debian. tools/check-fresh-machine runs it for real on a new system.
add_test(NAME install_deps_readme_line_names_the_test_packages
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install_deps.sh ${PROJECT_SOURCE_DIR} readme)
add_test(NAME install_deps_elsewhere_names_what_is_missing_and_exits_2
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install_deps.sh ${PROJECT_SOURCE_DIR} elsewhere)
