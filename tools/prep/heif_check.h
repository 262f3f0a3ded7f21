// A check the image library's HEIF reader (HEIC, AVIF) leaves out. The file
// is a sequence of boxes, each starting with its size in bytes (32 bits, big
// endian) and a four-character type; a size of 1 means a 64-bit size follows
// the type, and a size of 0 means the box runs to the end of the file. The
// reader fails on a file cut short while it looks for the end of the last box,
// before the picture data are reached, so that a truncated file would look
// like an unreadable header.
#pragma once

#include <cstddef>

// False if the top-level boxes reach beyond the end of the bytes or one of
// them is shorter than its own size field; true when they end exactly at the
// end of the bytes.
bool heif_boxes_complete(const void* data, std::size_t size);
