// The four raw data files, written from the record table.
//
//   bitmap file     11 bytes a line: the bitmap byte of cells 0..10
//   cell-code file  11 bytes a line: the cell code (0..15) of cells 0..10
//   auxiliary file   1 byte a line:  auxiliary * 16
//   screen file      1 byte a line:  background * 16 + 8 + border
//
// No header, no separators; lines 0..399 in order. The files are written one
// after another in that order, each opened, filled and closed before the next.
#pragma once

#include "encoder/records.h"
#include "vicline.h"

constexpr int kDataFiles = 4;

// How the writing went; each file field is a file index 0..3, or -1 for
// none, and each error field the errno of that file's failure, or 0.
struct WriteReport {
    int unwritten;  // the first file that could not be written or closed in full
    int unopened;   // the file that could not be opened; the later ones are left alone
    int unwritten_error, unopened_error;
};

// The register bytes of a line.
inline std::uint8_t auxiliary_register(const LineRecord& record) {
    return static_cast<std::uint8_t>(record.auxiliary << 4);
}
inline std::uint8_t screen_register(const LineRecord& record) {
    return static_cast<std::uint8_t>(record.background << 4 | 8 | record.border);
}

// Packs the record table into the four data blocks.
void pack_data(const LineRecord* records, vicline_data* data);

// Writes the four files named in `names` (bitmap, cell codes, auxiliary,
// screen). Stops at the first file that cannot be opened; a file that cannot be
// written or closed in full is reported and the later ones are still written.
// Gives false on any failure, with the files concerned in `report`.
bool write_encoded_files(const LineRecord* records, const char* const names[kDataFiles], WriteReport* report);
