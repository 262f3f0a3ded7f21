// The converted picture as the display shows it, as a PNG.
//
// The picture comes from the 120 x 400 preview (as vicline_decode rebuilds it
// from the data files): each pixel is repeated aspect_width times across and
// aspect_height times down, since the display shows it that shape, and the
// whole again `scale` times each way, without smoothing; the swatch columns
// 88..119 are kept or left out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vicline.h"

constexpr std::uint32_t kMaxViewScale = 16;
// Largest repetition of one pixel either way (aspect times scale), which
// keeps the PNG below 4000 x 13000 pixels.
constexpr std::uint32_t kMaxViewFactor = 32;

struct ViewOptions {
    std::uint32_t aspect_width, aspect_height;  // 1..kMaxAspect each
    std::uint32_t scale;                        // 1..kMaxViewScale
    bool swatches;
    // The colours the data files are decoded to: those they were made in.
    vicline_palette palette;
};

// The defaults: pixel aspect 2:1, scale 1, with the swatches, the default
// palette.
ViewOptions view_default_options();

struct PngBytes {
    void* data;
    std::size_t size;
};

// True if the aspect and scale are in range and neither factor (W or H times
// the scale) is above kMaxViewFactor.
bool view_options_valid(const ViewOptions& options);

// Encodes the 120 x 400 RGB `preview` (VICLINE_PREVIEW_BYTES, rows top
// first) as an 8-bit RGB PNG; false for invalid options or a failure of the
// image library (vips_start must have started it). Release with
// png_bytes_release.
bool view_png(const std::uint8_t* preview, const ViewOptions& options, PngBytes* png);

// Releases what view_png gave; an empty record does nothing.
void png_bytes_release(PngBytes* png);
