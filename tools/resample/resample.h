// Resampling a picture to its target size in linear light, as the rows come
// from the decoder: each sample to linear light (srgb_curve.h), an
// averaging box of whole pixels where the picture is at least four times
// the target (leaving the filter a shrink of 2 to 4, so that it never spans
// more than 25 of the box's pixels), Lanczos3 for the rest, and back to
// 8-bit sRGB. Only the window
// of the target asked for is computed, and only the rows of the picture it
// needs are read. Doubles and a fixed order of summation throughout: every
// build gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/frame.h"

// One axis: the box's width, and for each output pixel of the window the
// first pixel of the shrunk picture it reads and the weights it gives them.
struct ResampleAxis {
    int box;        // pixels averaged into one of the shrunk picture
    int source;     // pixels of the picture along the axis
    int shrunk;     // pixels of the shrunk picture: source / box, rounded up
    int first_out;  // the window: output pixels first_out .. first_out + count - 1
    int count;
    int taps;                     // weights per output pixel
    std::vector<int> start;       // per output pixel: the first shrunk pixel read
    std::vector<double> weights;  // per output pixel, `taps` of them
};

struct Resampler {
    ResampleAxis across, down;
    bool words;                               // 16-bit samples, else 8-bit
    int first_shrunk_column, shrunk_columns;  // the shrunk columns the window reads
    int rows_seen;                            // picture rows pushed so far (from row 0)
    std::vector<double> box_sums;             // the shrunk row being summed
    int box_rows;                             // picture rows in box_sums
    std::vector<double> ring;                 // the latest shrunk rows, filtered across
    int ring_rows;
    int shrunk_rows_made;
    int next_out_row;               // within the window
    std::vector<std::uint8_t> out;  // the window, rows top first, R G B
};

// Prepares to resample a picture of width x height to target_width x
// target_height (at least 1 each), computing the window of the target;
// false if a size is not positive or the window is not within the target.
bool resampler_start(Resampler* r, int width, int height, int target_width, int target_height, const PixelRect& window,
                     bool words);

// How many picture rows, from the top, the window needs: those above the
// first it reads are pushed too, as the decoder gives them, and ignored.
void resampler_rows_needed(const Resampler& r, int* last_row_plus_one);

// Takes the next picture row: width pixels of R G B, 8-bit, or 16-bit in the
// machine's order. Rows past those needed are ignored.
void resampler_push_row(Resampler* r, const void* row);

// Whether every row of the window has been made.
bool resampler_done(const Resampler& r);
