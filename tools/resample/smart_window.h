// Where a smart gravity places the frame's window in the resampled, upright
// picture: the part with the most detail (the entropy of its lightness) or
// the part that most draws the eye (edges, saturated colour and skin).
// Integers, and doubles through exact_math.h: every build chooses alike.
#pragma once

#include <cstdint>

#include "frame/frame.h"

// The window of window_width x window_height (each at most the picture's)
// in the width x height picture `rgb` (R G B bytes, rows top first) where
// `gravity` (GRAVITY_ENTROPY or GRAVITY_ATTENTION) finds it.
PixelRect smart_window(const std::uint8_t* rgb, int width, int height, int window_width, int window_height,
                       Gravity gravity);
