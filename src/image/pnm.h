// Portable-map files: binary greymap ("P5", .pgm), pixmap ("P6", .ppm) and
// this program's word map ("P7", .pfm: one 32-bit word per pixel, least
// significant byte first; it is neither netpbm's arbitrary map nor a float map).
//
// A file is a header of text lines followed by the raw raster:
//
//   magic line          exactly the magic, nothing before or after it
//   "#" comment lines   skipped
//   size line           width and height, as "%u %u" converts them; a width
//                       of 0 with a height above 0 is refused
//   "#" comment lines   skipped
//   maximum-value line  read; samples are one byte whatever it says, but a
//                       number above 255 (two-byte samples) is refused
//   raster              height rows of width samples, no padding
//
// Lines end with a line feed only; a carriage return is an ordinary character.
// A header line is read into 80 bytes, so a longer one arrives in pieces of 79
// characters, each read as a line of its own. Writing gives exactly
// "%s\n%u %u\n255\n" and the raster.
//
// A picture is named by a base name; the extension is always appended, and the
// reader tries ".pgm", ".ppm" and ".pfm" in that order, taking the first file
// whose first line is the matching magic.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/image.h"

constexpr int kHeaderLineBytes = 80;  // 79 characters and the zero byte

// Why image_load gave no picture; load_error_text gives each a phrase.
enum LoadError : int {
    LOAD_OK = 0,
    LOAD_NO_NAME,          // the base name was null
    LOAD_NO_FILE,          // no file of the three with its magic on the first line
    LOAD_BAD_SIZE_LINE,    // the size line does not hold two numbers
    LOAD_DEEP_SAMPLES,     // the maximum value asks for two-byte samples
    LOAD_LARGER_THAN_FILE, // the header promises more raster than the file holds
    LOAD_NO_MEMORY,        // the picture could not be created
    LOAD_SHORT_RASTER,     // the raster ended before its last sample
    LOAD_EMPTY_ROWS,       // the size line gives rows of no pixels (width 0, height above 0)
};

// What image_load found, for a message that says what went wrong where.
struct LoadReport {
    LoadError error;
    PixelKind kind;               // kind of the accepted file (from LOAD_BAD_SIZE_LINE on)
    std::uint32_t width, height;  // from the size line (from LOAD_DEEP_SAMPLES on)
    std::uint64_t max_value;      // the refused maximum value (LOAD_DEEP_SAMPLES)
    std::uint64_t raster_bytes;   // raster the header promises (from LOAD_LARGER_THAN_FILE on)
    std::uint64_t found_bytes;    // raster the file holds or gave (LOAD_LARGER_THAN_FILE, LOAD_SHORT_RASTER)
};

// A short phrase for each LoadError.
const char* load_error_text(LoadError error);

// The extension (".pgm", ".ppm", ".pfm") of a kind, or null for no kind.
const char* kind_extension(PixelKind kind);

// Reads one header line into `line` (kHeaderLineBytes): at most 79
// characters, zero-terminated; the line feed is consumed, not stored.
void read_header_line(std::FILE* stream, char* line);

// Gives base followed by extension as a new heap string, or null.
char* join_path(const char* base, const char* extension);

// Gives base+extension open for reading just after a first line equal to
// `magic`; null if it cannot be opened or its first line is anything else.
std::FILE* open_with_magic(const char* base, const char* extension, const char* magic);

// Gives the picture named by `base`, owned by the caller; null on any failure,
// with the reason in `report` when it is not null.
Image* image_load(const char* base, LoadReport* report);

// Writes the picture to base plus its kind's extension; false if nothing or
// not all of it could be written (null arguments, unknown kind, open, write or
// close failure). A partly written file stays.
bool image_save(const char* base, const Image* image);
