# What `make install` puts where: every destination is one of GNUInstallDirs',
# so that a distribution's layout (lib64, a multiarch library folder, another
# manual folder) is taken as it is. The programs' own install rules sit with
# their targets.

# The manual pages carry the project's version. Each is made and checked
# whether or not its program is built, and installed only with its program.
set(VICLINE_MAN_PAGES vicline vicline-decode vicline-prep vicline-view vicline-photo)
foreach(page ${VICLINE_MAN_PAGES})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  if(TARGET ${page})
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# The library, static and (where the platform has shared libraries) shared
# under the one name libvicline, with its header and the version header
# beside it. The package calls the shared one vicline::vicline; inside the
# project the targets answer to the package's names too.
set(VICLINE_INSTALLED_LIBRARIES vicline_static)
add_library(vicline::vicline_static ALIAS vicline_static)
if(TARGET vicline_shared)
  set_target_properties(vicline_shared PROPERTIES EXPORT_NAME vicline)
  add_library(vicline::vicline ALIAS vicline_shared)
  list(APPEND VICLINE_INSTALLED_LIBRARIES vicline_shared)
endif()
install(TARGETS ${VICLINE_INSTALLED_LIBRARIES} EXPORT viclineTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vicline.h ${VICLINE_GENERATED_INCLUDE}/vicline_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# What a program linked with the static library through a C compiler must
# add: the C++ runtime, and the maths library it uses, which the C++ compiler
# adds of itself.
set(VICLINE_CXX_RUNTIME stdc++ m)

# find_package(vicline): the targets, a config that finds them from its own
# place, so that the installed tree may be moved, and the version, by which
# a program that asks for another major version is refused.
include(CMakePackageConfigHelpers)
set(VICLINE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vicline)
install(EXPORT viclineTargets NAMESPACE vicline:: DESTINATION ${VICLINE_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/viclineConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/viclineConfig.cmake
  INSTALL_DESTINATION ${VICLINE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/viclineConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/viclineConfig.cmake ${PROJECT_BINARY_DIR}/package/viclineConfigVersion.cmake
  DESTINATION ${VICLINE_CMAKE_DIR})

# pkg-config: vicline.pc finds the prefix from its own place too, as many
# folders up as the pkgconfig folder lies below it (a folder given as an
# absolute path stays as given, and with it the prefix configured). With
# --static it adds what the static library needs: the C++ runtime, the
# threads where it has them, and VICLINE_STATIC, without which the header declares the names imported from
# a DLL on Windows.
set(VICLINE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${VICLINE_PC_DIR}")
  set(VICLINE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  string(REGEX REPLACE "[^/]+" ".." VICLINE_PC_UP "${VICLINE_PC_DIR}")
  set(VICLINE_PC_PREFIX "\${pcfiledir}/${VICLINE_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VICLINE_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VICLINE_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
list(TRANSFORM VICLINE_CXX_RUNTIME PREPEND -l OUTPUT_VARIABLE VICLINE_PC_LIBS_PRIVATE)
if(VICLINE_HAVE_THREADS)
  list(APPEND VICLINE_PC_LIBS_PRIVATE -pthread)
endif()
list(JOIN VICLINE_PC_LIBS_PRIVATE " " VICLINE_PC_LIBS_PRIVATE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vicline.pc.in ${PROJECT_BINARY_DIR}/package/vicline.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/vicline.pc DESTINATION ${VICLINE_PC_DIR})
