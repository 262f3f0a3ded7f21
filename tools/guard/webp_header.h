// The canvas size of a WebP, read from its first chunk before the image
// library reads the header (its WebP reader sets aside memory for the whole
// canvas while it does, which a bomb makes huge).
//
//   "RIFF", a 32-bit size, "WEBP", then the first chunk's four-character
//   type and 32-bit size (little endian), and its data:
//   VP8X  flags (4 bytes), canvas width - 1 and height - 1 (24 bits each)
//   VP8L  the signature 0x2F, then width - 1 and height - 1 (14 bits each)
//   VP8   a 3-byte frame tag, the start code 9D 01 2A, then width and height
//         (16 bits each, the low 14 the size)
#pragma once

#include <cstddef>
#include <cstdint>

// True with the canvas size for a WebP whose first chunk tells it; false for
// anything else.
bool webp_canvas_size(const void* data, std::size_t size, std::uint32_t* width, std::uint32_t* height);
