# The tone figures: how light the converter's result looks next to the photo
# it came from (tools/tone/lightness.h), the program over them and, through
# bench/tone_figures.sh, the figures of a set of real photos. Needs no
# libvips and no Google Benchmark.

add_executable(tone_figures bench/tone_figures.cpp)
target_link_libraries(tone_figures PRIVATE vicline_tone vicline_inside vicline_heap)
