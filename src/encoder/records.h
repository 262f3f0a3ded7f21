// The records the encoder shares with the driver and the output files.
//
// ErrorRow: diffused colour error for one picture line, in sixteenths of a
//   linear-light step. Entry j belongs to column j - 1; entries 0 and 89 are
//   guards that catch what is diffused past the edges and are never applied.
// LineRecord: the 25-byte result of one line; the record table is kLines of
//   them back to back in one block.
// LineColours: the three colour registers of one line.
// LineChoice: a line's colours with the cell code of each cell.
// PictureBuffers: what an encode reads (the picture in linear light, the
//   dither strength and the palette it is converted to) and writes (the
//   record table and the preview).
// LineRows: the line being encoded with the error row it reads and adds to
//   and the row below, which it adds to.
// Search: which line colour search runs. All give the same bytes; the literal
//   one tries every candidate in full and is the reference, the fast one uses
//   the widest vector instructions the processor has, and the baseline one is
//   the fast search without them.
// Preview rows: columns 0..87 the converted picture, then four 8-pixel
//   swatches: black, background, border, auxiliary.
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "support/image.h"

constexpr int kCellWidth = 8;
constexpr int kCells = 11;
constexpr int kPairs = kCellWidth / 2;  // multicolour pixel pairs in a cell
static_assert(kCells * kCellWidth == static_cast<int>(kPictureWidth));

constexpr int kErrorEntries = kPictureWidth + 2;  // one guard entry at each end

constexpr int kSwatchWidth = 8;
constexpr int kSwatches = 4;  // black, background, border, auxiliary
constexpr std::uint32_t kPreviewWidth = kPictureWidth + kSwatches * kSwatchWidth;

// The dither strength: the sixteenths of each pixel's error that are passed
// on (dither.h), from none to the whole.
constexpr int kFullStrength = 16;

constexpr int kBackgrounds = 16;
constexpr int kBorders = 8;
constexpr int kAuxiliaries = 16;
constexpr int kCellCodes = 16;
constexpr int kMulticolourFlag = 8;  // cell code bit 3

struct ErrorRow {
    std::int32_t entry[kErrorEntries][kChannels];
};

struct LineRecord {
    std::uint8_t bitmap[kCells];  // cell k's pixels, leftmost pixel in bit 7
    std::uint8_t cells[kCells];   // cell k's code, 0..15
    std::uint8_t background;      // 0..15
    std::uint8_t border;          // 0..7
    std::uint8_t auxiliary;       // 0..15
};
static_assert(sizeof(LineRecord) == 25);

constexpr std::size_t kRecordTableBytes = sizeof(LineRecord) * kLines;

struct LineColours {
    std::int32_t background;
    std::int32_t border;
    std::int32_t auxiliary;
};

struct LineChoice {
    LineColours colours;
    std::uint8_t codes[kCells];  // by cell, left to right
};

struct PictureBuffers {
    RowTable linear;
    LineRecord* records;
    Image* preview;
    int strength = kFullStrength;  // 0..kFullStrength
    const Palette* palette = &default_palette();
};

struct LineRows {
    int line;
    ErrorRow* current;
    ErrorRow* next;
};

// SEARCH_FAST runs the widest build of the fast search's kernel that the
// processor runs; the last three force one build (fast_line_choice).
enum Search : int { SEARCH_FAST, SEARCH_LITERAL, SEARCH_FAST_BASELINE, SEARCH_FAST_AVX2, SEARCH_FAST_AVX512 };
