// Portable-map files: binary greymap ("P5", .pgm), pixmap ("P6", .ppm) and
// this program's word map ("P7", .pfm: one 32-bit word per pixel, least
// significant byte first; it is neither netpbm's arbitrary map nor a float map).
//
// A file is a header of text lines followed by the raw raster:
//
//   magic line          exactly the magic, nothing before or after it
//   "#" comment lines   skipped
//   size line           width and height: two decimal numbers below 2^32,
//                       each after optional blanks and an optional "+";
//                       anything after the second is ignored. A "-" or a
//                       larger number is refused, and so is a width of 0
//                       with a height above 0
//   "#" comment lines   skipped
//   maximum-value line  blanks, then the number that its digits make: 255
//                       leaves byte samples as they are; 1 to 254 scales each
//                       to 0..255 as netpbm does (s x 255 / max, to the
//                       nearest) and refuses a sample above it; 0, or above
//                       255 (two-byte samples), is refused. A line without
//                       digits is read as 255. Word samples are never scaled.
//   raster              height rows of width samples, no padding
//
// Lines end with a line feed only; a carriage return is an ordinary character.
// A header line is read into 80 bytes, so a longer one arrives in pieces of 79
// characters, each read as a line of its own. Writing gives exactly
// "%s\n%u %u\n255\n" and the raster.
//
// A picture is named by a base name; the extension is always appended, and the
// reader tries ".pgm", ".ppm" and ".pfm" in that order, taking the first file
// whose first line is the matching magic. A picture held in memory is read
// from the same bytes, its format told by its magic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/image.h"
#include "vicline.h"

constexpr int kHeaderLineBytes = 80;  // 79 characters and the zero byte

// Why image_load gave no picture; load_error_text gives each a phrase.
enum LoadError : int {
    LOAD_OK = 0,
    LOAD_NO_NAME,              // the base name was null
    LOAD_CANNOT_OPEN,          // the file could not be opened
    LOAD_CANNOT_READ,          // reading its first line failed (a directory, for one)
    LOAD_EMPTY_FILE,           // the file holds no byte
    LOAD_WRONG_MAGIC,          // its first line is not the magic of its extension
    LOAD_ONE_LINE_HEADER,      // its first line is the magic, a blank and more header
    LOAD_CR_LF,                // its first line is the magic and a carriage return
    LOAD_BAD_SIZE_LINE,        // the size line does not hold two numbers
    LOAD_WIDTH_OUT_OF_RANGE,   // the width has a "-" or is 2^32 or more
    LOAD_HEIGHT_OUT_OF_RANGE,  // the height has a "-" or is 2^32 or more
    LOAD_DEEP_SAMPLES,         // the maximum value asks for two-byte samples
    LOAD_ZERO_MAX_VALUE,       // the maximum value is 0
    LOAD_EMPTY_ROWS,           // the size line gives rows of no pixels (width 0, height above 0)
    LOAD_LARGER_THAN_FILE,     // the header promises more raster than the file holds
    LOAD_OVER_LIMITS,          // the size is above the caller's limits
    LOAD_NO_MEMORY,            // the picture could not be created
    LOAD_SHORT_RASTER,         // the raster ended before its last sample
    LOAD_SAMPLE_ABOVE_MAX,     // a sample is above the maximum value
};

// The largest picture a caller takes; a larger header is refused before any
// of its raster is allocated or read.
struct LoadLimits {
    std::uint32_t max_width, max_height;
};
constexpr LoadLimits kNoLoadLimits = {UINT32_MAX, UINT32_MAX};

// What image_load found, for a message that says what went wrong where. Each
// field holds what the reader had learnt when it stopped, and is zero (or
// empty) for what it never reached.
struct LoadReport {
    LoadError error;
    // The file the report is about: the accepted one or, when none was, the
    // ".ppm" if it exists, else the first tried that exists, else the ".ppm".
    PixelKind kind;
    int system_error;              // errno of a failed open or read
    char found[kHeaderLineBytes];  // the refused text: first line, size number or maximum value
    std::uint32_t width, height;   // from the size line
    std::uint64_t max_value;       // from the maximum-value line (saturated), if it holds digits
    std::uint64_t raster_bytes;    // raster the header promises (saturated at 2^64 - 1)
    std::uint64_t found_bytes;     // raster the file holds or gave (LOAD_LARGER_THAN_FILE, LOAD_SHORT_RASTER)
    std::uint64_t sample_offset;   // byte of the raster that holds the refused sample
    std::uint8_t sample;           // the refused sample (LOAD_SAMPLE_ABOVE_MAX)
};

// The library's error code for each LoadError.
vicline_error load_error_code(LoadError error);

// A short phrase for each LoadError: its code's.
const char* load_error_text(LoadError error);

// Gives base followed by extension as a new string from `heap` (give it back
// with heap_release), or null when the heap refuses or the length would overflow.
char* join_path(const char* base, const char* extension, const Heap& heap = default_heap());

// The extension (".pgm", ".ppm", ".pfm") of a kind, or null for no kind.
const char* kind_extension(PixelKind kind);

// The magic ("P5", "P6", "P7") of a kind, or null for no kind.
const char* kind_magic(PixelKind kind);

// Gives the picture named by `base`, owned by the caller; null on any failure,
// with the reason in `report` when it is not null. A size above `limits` is
// refused before the picture is created, whether or not the file can tell
// its length.
Image* image_load(const char* base, LoadReport* report, LoadLimits limits = kNoLoadLimits,
                  const Heap& heap = default_heap());

// Gives the picture held in data[0..size), whose first line tells its format
// (the pixmap's errors when it is none of them), read exactly as the same
// bytes in a file would be; otherwise as image_load.
Image* image_read(const void* data, std::size_t size, LoadReport* report, LoadLimits limits = kNoLoadLimits,
                  const Heap& heap = default_heap());

// Bytes that image_write gives for the picture: header and raster; 0 for an
// unknown kind.
std::size_t image_file_size(const Image* image);

// Writes the picture's file bytes into out[0..capacity), their count in
// `written`; false for null arguments, an unknown kind or too little room.
bool image_write(const Image* image, void* out, std::size_t capacity, std::size_t* written);

// Writes the picture to base plus its kind's extension; false if nothing or
// not all of it could be written (null arguments, unknown kind, open, write or
// close failure), with the errno of the failure in `system_error` when it is
// not null. A partly written file stays.
bool image_save(const char* base, const Image* image, int* system_error = nullptr, const Heap& heap = default_heap());
