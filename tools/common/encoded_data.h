// The four data files read back, for vicline-decode and vicline-view.
#pragma once

#include "image/image.h"
#include "output/data_files.h"
#include "output/decode.h"

// The line for the first byte that no data file can hold, in the file of
// `names` (bitmap, cell codes, auxiliary, screen) that holds it.
void report_data_fault(const char* program, const char* const names[kDataFiles], const DecodeReport& fault);

// Reads the four data files named in `names` (bitmap, cell codes, auxiliary,
// screen), each of exactly its size, and gives the 120 x 400 preview they
// decode to, owned by the caller; null after reporting on standard error the
// first file that is missing, unreadable or of another size, the first byte
// no data file can hold, or memory running out for the preview (named after
// `output`, the file the caller makes of it).
Image* decode_data_files(const char* program, const char* const names[kDataFiles], const char* output);
