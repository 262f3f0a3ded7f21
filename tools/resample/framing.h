// From the decoded picture to the 88 x 400 frame, in the project's own
// arithmetic: which window of the resampled picture is computed (in the
// file's orientation, so that a crop of a very long picture never computes
// what it cuts away), then that window turned upright, a smart gravity's
// choice of the frame's part, and the part placed in the frame over the
// background. vicline-prep and the web page both run it on the rows their
// decoders give.
#pragma once

#include <cstdint>

#include "frame/frame.h"
#include "resample/resample.h"

struct Framing {
    int orientation;  // EXIF 1..8
    Gravity gravity;
    bool smart;                         // a crop placed by a smart gravity
    int upright_width, upright_height;  // the target, upright
    Resampler resampler;
};

// Where the subject gravity puts the frame's part (part_width x
// part_height) in the upright resampled picture `rgb` (R G B, width x
// height): its place. The subject's finder lives apart (tools/subject), with
// its data.
struct SubjectChooser {
    PixelRect (*choose)(void* context, const std::uint8_t* rgb, int width, int height, int part_width, int part_height);
    void* context;
};

// Starts the framing of a decoded picture of width x height (the file's
// orientation, the crop already cut) resampled to target_width x
// target_height (the file's orientation too, as frame_layout gives them,
// swapped for a quarter turn); false for sizes that are not positive.
bool framing_start(Framing* framing, int orientation, Fit fit, Gravity gravity, int width, int height, int target_width,
                   int target_height, bool words);

// The rows of the decoded picture to push, from the top: those below are
// not needed.
int framing_rows_needed(const Framing& framing);

// The next row of the decoded picture (R G B, 8-bit, or 16-bit in the
// machine's order).
void framing_push_row(Framing* framing, const void* row);

// Once every needed row is pushed: the frame (kLines rows of kPictureWidth
// R G B pixels) with the background where the picture leaves room, and in
// `part` the place of the part it shows in the upright resampled picture;
// false if rows are missing. `subject` places the subject gravity's part
// (null: in the centre).
bool framing_finish(Framing* framing, const std::uint8_t background[3], const SubjectChooser* subject,
                    std::uint8_t* out, PixelRect* part);
