// The scans of a JPEG, counted from its markers before anything is decoded.
// A progressive JPEG is decoded in one pass over the whole picture per scan,
// so the scans, not the file's size, set the time it takes: a few bytes of
// scan repeated thousands of times cost minutes.
//
//   markers  0xFF, then a code; SOI (0xD8), EOI (0xD9), RST0..RST7
//            (0xD0..0xD7) and TEM (0x01) stand alone, every other marker is
//            followed by a 16-bit big-endian length that counts itself
//   SOS      (0xDA) a start of scan: its header, then entropy-coded data up
//            to the next marker other than a restart (0xFF 0x00 is a
//            stuffed data byte)
#pragma once

#include <cstddef>
#include <cstdint>

// Scans a progressive JPEG may have: real ones have about ten, and each is
// one more pass of the decoder over the whole picture.
constexpr std::uint32_t kMaxJpegScans = 100;

// The start-of-scan markers in the bytes, counting no further than `most` + 1
// (so that a huge count costs no more than reading past the cap); 0 for
// bytes that do not begin with a JPEG's SOI. Damaged marker lengths end the
// count where they are: the decoder reports them.
std::uint32_t jpeg_scan_count(const void* data, std::size_t size, std::uint32_t most);
