# The tools around the converter that read and write everyday picture
# formats: vicline-prep (any picture to the converter's input) and
# vicline-view (the data files as a PNG at the display's proportions). They
# use libvips, which only they link; without it they are not built.
# pkg-config answers for the build machine, so a cross build would take the
# host's libvips for the target's: cross builds leave the tools out.
option(VICLINE_PICTURE_TOOLS "Build vicline-prep and vicline-view where libvips is found" ON)
if(VICLINE_PICTURE_TOOLS AND NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(VIPS QUIET IMPORTED_TARGET vips)
  endif()
endif()

if(VIPS_FOUND)
  message(STATUS "libvips ${VIPS_VERSION} found: building vicline-prep and vicline-view")
  # The photo parts: preparing a picture, the PNG view and the library's
  # start-up. vicline-view takes only the last two of them.
  add_library(vicline_photo STATIC
    tools/photo/netpbm_check.cpp
    tools/photo/pam.cpp
    tools/photo/prep.cpp
    tools/photo/prep_names.cpp
    tools/photo/tone.cpp
    tools/photo/view.cpp
    tools/photo/vips_start.cpp
  )
  target_link_libraries(vicline_photo PUBLIC vicline_tools PkgConfig::VIPS)

  add_executable(vicline-prep tools/vicline-prep.cpp)
  target_link_libraries(vicline-prep PRIVATE vicline_photo vicline_heap)

  add_executable(vicline-view tools/vicline-view.cpp)
  target_link_libraries(vicline-view PRIVATE vicline_photo vicline_heap)

  install(TARGETS vicline-prep vicline-view RUNTIME DESTINATION bin)
else()
  message(STATUS "libvips not found, or not wanted: vicline-prep and vicline-view are not built")
endif()
