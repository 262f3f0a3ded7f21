# What `make install` puts where: every destination is one of GNUInstallDirs',
# so that a distribution's layout (lib64, a multiarch library folder, another
# manual folder) is taken as it is. The programs' own install rules sit with
# their targets.

# The manual pages carry the project's version. Each is made and checked
# whether or not its program is built, and installed only with its program.
set(VICLINE_MAN_PAGES vicline vicline-decode vicline-prep vicline-view)
foreach(page ${VICLINE_MAN_PAGES})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  if(TARGET ${page})
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
