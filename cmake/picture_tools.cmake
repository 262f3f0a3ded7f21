# The tools around the converter that read and write everyday picture
# formats: vicline-prep (any picture to the converter's input),
# vicline-view (the data files as a PNG at the display's proportions) and
# vicline-photo (many photos the whole way). They use libvips, which only
# they link; without it they are not built.
# pkg-config answers for the build machine, so a cross build would take the
# host's libvips for the target's: cross builds leave the tools out.
option(VICLINE_PICTURE_TOOLS "Build vicline-prep, vicline-view and vicline-photo where libvips is found" ON)
if(VICLINE_PICTURE_TOOLS AND NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(VIPS QUIET IMPORTED_TARGET vips)
  endif()
endif()

# pkg-config answers for the build machine in a build that no one declared a
# cross build, too: an i686 compiler given as CMAKE_CXX_COMPILER, or -m32, is
# handed the host's 64-bit libvips, which no program for the target links.
# Linking a program that starts the library, with the build's own flags
# (-static among them), settles it.
if(TARGET PkgConfig::VIPS)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LIBRARIES PkgConfig::VIPS)
  check_cxx_source_compiles([[
#include <vips/vips.h>
int main(int, char** argv) { return vips_init(argv[0]); }
]] VICLINE_VIPS_LINKS)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT VICLINE_VIPS_LINKS)
    message(STATUS "libvips ${VIPS_VERSION} found, but a program for the target cannot link it: "
                   "vicline-prep, vicline-view and vicline-photo are not built")
  endif()
endif()

if(TARGET PkgConfig::VIPS AND VICLINE_VIPS_LINKS)
  message(STATUS "libvips ${VIPS_VERSION} found: building vicline-prep, vicline-view and vicline-photo")
  # One archive per program, over the shared folders: the image library's
  # start-up (tools/vips), preparing a picture (tools/prep), the PNG view
  # (tools/view), and the batch of photos each the whole way with the
  # workers and the progress bar that run many (tools/photo).
  find_package(Threads REQUIRED)
  add_library(vicline_vips STATIC tools/vips/vips_start.cpp)
  target_link_libraries(vicline_vips PUBLIC vicline_guard PkgConfig::VIPS)

  add_library(vicline_prep STATIC
    tools/prep/heif_check.cpp
    tools/prep/pam.cpp
    tools/prep/photo_memory.cpp
    tools/prep/prep.cpp
    tools/prep/prep_names.cpp
    tools/prep/prep_options.cpp
  )
  target_link_libraries(vicline_prep PUBLIC vicline_tools vicline_tone vicline_frame vicline_resample vicline_subject_data vicline_vips
                      Threads::Threads)

  add_library(vicline_view STATIC
    tools/view/view.cpp
    tools/view/view_options.cpp
  )
  target_link_libraries(vicline_view PUBLIC vicline_tools vicline_vips)

  add_library(vicline_photo STATIC
    tools/photo/jobs.cpp
    tools/photo/photo_job.cpp
    tools/photo/photo_names.cpp
    tools/photo/progress_bar.cpp
  )
  target_link_libraries(vicline_photo PUBLIC vicline_prep vicline_view Threads::Threads)

  # HEIC and AVIF are read through the library's HEIF module, which the
  # tools load alone at start-up (tools/vips/vips_start.cpp) from the library's module
  # folder; the module needs libheif. Where either is missing the formats
  # are not read and the formats list leaves them out.
  option(VICLINE_HEIF "Read HEIC and AVIF where libvips's HEIF module and libheif are installed" ON)
  set(VICLINE_PREP_HEIF 0)
  if(VICLINE_HEIF)
    pkg_get_variable(VICLINE_VIPS_LIBDIR vips libdir)
    string(REGEX MATCH "^[0-9]+\\.[0-9]+" VICLINE_VIPS_SERIES "${VIPS_VERSION}")
    set(VICLINE_HEIF_MODULE
        "${VICLINE_VIPS_LIBDIR}/vips-modules-${VICLINE_VIPS_SERIES}/vips-heif${CMAKE_SHARED_MODULE_SUFFIX}")
    find_library(VICLINE_LIBHEIF NAMES heif libheif.so.1)
    pkg_check_modules(GMODULE QUIET IMPORTED_TARGET gmodule-no-export-2.0)
    if(EXISTS "${VICLINE_HEIF_MODULE}" AND VICLINE_LIBHEIF AND TARGET PkgConfig::GMODULE)
      set(VICLINE_PREP_HEIF 1)
      message(STATUS "libvips's HEIF module found: the photo tools read HEIC and AVIF")
    else()
      message(STATUS "libvips's HEIF module (${VICLINE_HEIF_MODULE}), libheif or GModule not found: "
                     "the photo tools do not read HEIC and AVIF")
    endif()
  endif()
  target_compile_definitions(vicline_vips PUBLIC VICLINE_PREP_HEIF=${VICLINE_PREP_HEIF})
  if(VICLINE_PREP_HEIF)
    target_link_libraries(vicline_vips PUBLIC PkgConfig::GMODULE ${CMAKE_DL_LIBS})
  endif()

  add_executable(vicline-prep tools/vicline-prep.cpp)
  target_link_libraries(vicline-prep PRIVATE vicline_prep vicline_heap)

  add_executable(vicline-view tools/vicline-view.cpp)
  target_link_libraries(vicline-view PRIVATE vicline_view vicline_heap)

  # vicline-photo: many photos at once, each the whole way (the other two
  # and vicline in one step), on threads of its own.
  add_executable(vicline-photo tools/vicline-photo.cpp)
  target_link_libraries(vicline-photo PRIVATE vicline_photo vicline_heap)

  # The hostile photos the budget benchmark (bench/hostile_photos.sh) runs
  # vicline-prep on, made when it runs.
  if(VICLINE_BENCHMARKS)
    add_executable(make_hostile_photos bench/make_hostile_photos.cpp)
    target_link_libraries(make_hostile_photos PRIVATE PkgConfig::VIPS)
    target_include_directories(make_hostile_photos PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  endif()

  install(TARGETS vicline-prep vicline-view vicline-photo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
elseif(NOT VIPS_FOUND)
  message(STATUS "libvips not found, or not wanted: vicline-prep, vicline-view and vicline-photo are not built")
endif()
