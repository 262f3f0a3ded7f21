// Whether bytes begin as a TIFF does: the image library takes a file for a
// TIFF only once it has read its first directory, which a TIFF cut short
// has often lost (it is often written last), so the first bytes tell such a
// file from one in no format read here.
//
//   "II" then 42 or 43 (BigTIFF) as a little-endian 16-bit number, or "MM"
//   then 42 or 43 big-endian
#pragma once

#include <cstddef>

bool tiff_magic(const void* data, std::size_t size);
