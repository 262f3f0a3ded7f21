// Writing an RGB picture as the binary PPM that vicline reads and writes.
#pragma once

#include <cstdint>

#include "common/file_io.h"

// Writes the header "P6\nWIDTH HEIGHT\n255\n" and then the `height` rows of
// `width` RGB pixels as the whole of `name`, by the output rule of file_io.h.
FileResult write_ppm(const char* name, std::uint32_t width, std::uint32_t height, const std::uint8_t* const* rows);
