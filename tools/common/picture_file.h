// Writing an RGB picture as the binary PPM that vicline reads and writes.
#pragma once

#include <cstdint>

#include "common/file_io.h"

// Writes `width` x `height` packed RGB pixels (rows top first) as the whole
// of `name`, in the library's portable-map form ("P6\nWIDTH HEIGHT\n255\n"
// and the raster), by the output rule of file_io.h. Memory running out is a
// file not opened, for ENOMEM.
FileResult write_ppm(const char* name, std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);

// The same bytes in memory, from the heap (release with file_bytes_release);
// false when memory runs out.
bool ppm_bytes(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels, FileBytes* bytes);
