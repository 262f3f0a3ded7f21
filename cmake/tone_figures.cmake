# The tone figures: how light the converter's result looks next to the photo
# it came from (bench/lightness.h), the program over them and, through
# bench/tone_figures.sh, the figures of a set of real photos. Needs no
# libvips and no Google Benchmark; the tests of tests/tone_figures.cmake use
# the library.
add_library(vicline_lightness STATIC bench/lightness.cpp)
target_include_directories(vicline_lightness PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/bench)
target_link_libraries(vicline_lightness PUBLIC vicline_core)

add_executable(tone_figures bench/tone_figures.cpp)
target_link_libraries(tone_figures PRIVATE vicline_lightness vicline_heap)
