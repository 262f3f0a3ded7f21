// Rebuilding the preview picture from the four data files alone.
//
// This reads the data the way the display does, without anything the encoder
// kept to itself, so a preview rebuilt here that matches the encoder's own is
// evidence that the data files hold the picture and not just something close.
//
//   bitmap byte, hires cell (code 0..7): bit 7 - i is pixel i of the cell;
//     1 = cell colour, 0 = background
//   bitmap byte, multicolour cell (code 8..15): bits 7 - 2m and 6 - 2m are
//     pixels 2m and 2m + 1; 00 background, 10 cell colour, 01 border,
//     11 auxiliary
//   cell colour = code & 7; background = screen byte >> 4, border = screen
//   byte & 7 (bit 3 always set), auxiliary = aux byte >> 4 (low bits clear)
//   swatch columns 88..119: black, background, border, auxiliary
#pragma once

#include <cstddef>
#include <cstdint>

#include "encoder/records.h"
#include "support/image.h"

// Exact sizes of the four data files.
constexpr std::size_t kBitmapFileBytes = std::size_t{kCells} * kLines;
constexpr std::size_t kCellFileBytes = std::size_t{kCells} * kLines;
constexpr std::size_t kAuxFileBytes = kLines;
constexpr std::size_t kScreenFileBytes = kLines;

// The four data files' contents, each exactly its file size long.
struct EncodedData {
    const std::uint8_t* bitmap;  // kBitmapFileBytes
    const std::uint8_t* cells;   // kCellFileBytes
    const std::uint8_t* aux;     // kAuxFileBytes
    const std::uint8_t* screen;  // kScreenFileBytes
};

// Why the data could not be decoded.
enum DecodeError : int {
    DECODE_OK = 0,
    DECODE_CELL_CODE,    // a cell code above 15 (in the cell-code file)
    DECODE_AUX_BYTE,     // an auxiliary-register byte with low bits set (in the aux file)
    DECODE_SCREEN_BYTE,  // a screen-register byte without bit 3 (in the screen file)
    DECODE_BAD_PREVIEW,  // the picture given to paint is not 120 x 400 RGB
};

// The first fault found, in file order: cell codes, then aux, then screen.
struct DecodeReport {
    DecodeError error;
    std::size_t offset;  // byte offset of the faulty byte in its file
    std::uint8_t value;  // the faulty byte
};

// Paints the 120 x 400 RGB `preview` from `data` in the colours `srgb` (16
// red, green, blue triples by colour number). Checks every byte first and
// gives false, with the first fault in `report` when it is not null, leaving
// `preview` untouched; every pixel is written on success.
bool decode_preview(const EncodedData& data, const std::uint8_t (*srgb)[kChannels], Image* preview,
                    DecodeReport* report);
