# The version header of the library's interface, vicline_version.h, made from
# project()'s version into the build tree, where no source file can shadow it.
# Targets that compile against the public header add the folder to their
# include path for the build only; installed, the header sits beside
# vicline.h:
#   target_include_directories(T PUBLIC $<BUILD_INTERFACE:${VICLINE_GENERATED_INCLUDE_DIR}>)
set(VICLINE_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
set(VICLINE_VERSION_HEADER ${VICLINE_GENERATED_INCLUDE_DIR}/vicline_version.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vicline_version.h.in ${VICLINE_VERSION_HEADER} @ONLY)
