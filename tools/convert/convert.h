// vicline's run once its command line is read: the input picture tested and
// converted, the preview and the data files written, and each failure turned
// into one message line and status 1.
#pragma once

#include "vicline.h"

constexpr char kViclineName[] = "vicline";

// The input, the preview and the four data files.
constexpr int kViclineFiles = 6;

// Converts names[0] (the base name of an 88 x 400 ".ppm" picture) into the
// preview names[1] + ".ppm" and the data files names[2..5], and gives the exit
// status: 0 after a complete run, 1 after any failure, reported in one line
// per failure on the standard error stream. Without `quiet` the encoder
// prints its progress lines there too.
struct ConvertSettings {
    int threads = 0;  // search each line: 0 for the machine's processors; every count gives the same bytes
    int strength = VICLINE_DITHER_FULL;        // the dither strength, 0..16 (vicline_encode_options)
    const vicline_palette* palette = nullptr;  // the colours to convert to: null for the default
};
int vicline_convert(const char* const names[kViclineFiles], bool quiet, const ConvertSettings& settings);
