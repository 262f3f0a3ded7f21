// The four data files read back, for vicline-decode and vicline-view.
#pragma once

#include <cstdint>

#include "vicline.h"

// The data files: bitmap, cell codes, auxiliary and screen registers.
constexpr int kDataFiles = 4;

// The line for the first byte that no data file can hold, in the file of
// `names` (bitmap, cell codes, auxiliary, screen) that holds it.
void report_data_fault(const char* program, const char* const names[kDataFiles], const vicline_decode_report& fault);

// Reads the four data files named in `names` (bitmap, cell codes, auxiliary,
// screen), each of exactly its size, and gives the preview they decode to in
// the colours of `palette` (null for the default) (VICLINE_PREVIEW_BYTES, from the heap: release it with heap_release);
// null after reporting on standard error the first file that is missing, unreadable or of another size, the first byte
// no data file can hold, or memory running out for the preview (named after `output`, the file the caller makes of it).
std::uint8_t* decode_data_files(const char* program, const char* const names[kDataFiles], const char* output,
                                const vicline_palette* palette);
