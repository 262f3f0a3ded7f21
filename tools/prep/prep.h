// Preparing the converter's input from an arbitrary picture.
//
// A picture file held in memory (JPEG, PNG, netpbm P1..P6 and PAM, WebP,
// TIFF, GIF, and HEIC and AVIF where the build reads them; the format is
// found from the content) becomes the 88 x 400 sRGB
// picture the converter reads. Each step, in order:
//
//   header      read without decoding; refused above the caller's pixel
//               limit, when decoding it would take more memory than the
//               caller allows (an estimate from the format, the size, the
//               samples, interlacing or progressive mode, and the file held in
//               memory), or with more scans than are read here
//   orientation the EXIF orientation tag is applied (the picture comes out
//               upright)
//   crop        optional: a rectangle of the upright picture, in its pixels,
//               is all that is used
//   colour      an embedded ICC profile is converted to sRGB where it can be;
//               grey, 16-bit and CMYK pictures become 8/16-bit sRGB; alpha is
//               composited over the background colour as a browser shows it
//   frame       the display shows each pixel W : H, so the picture's frame is
//               88 W : 400 H; crop fills it and cuts what overflows (placed by
//               the gravity, or where the picture holds most detail, what
//               draws the eye or its subject: tools/subject), pad shows all
//               of it between background bars,
//               stretch ignores the picture's proportions
//   resampling  Lanczos3 in linear light, then encoded back to 8-bit sRGB,
//               in the project's own arithmetic (resample/framing.h), as are
//               the window, a smart gravity's choice and the placing in the
//               frame. A JPEG is first decoded at the smallest of its reduced
//               scales (1/2, 1/4, 1/8) still at least the target size; that
//               factor alone is averaged in sRGB.
//   saturation  optional: more or less colour, in linear light
//               (saturation.h)
//   tone        the controls given (normalize, contrast, brightness, gamma:
//               tone.h), then, unless turned off, the automatic tone chosen
//               on what they made (auto_tone.h), aimed at the palette's white
//
// The image library must have been started (vips_start).
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/frame.h"
#include "guard/decode_budget.h"
#include "guard/jpeg_scans.h"
#include "support/image.h"
#include "tone/saturation.h"
#include "tone/tone.h"
#include "tone/tone_stage.h"
#include "vicline.h"

// The formats read, as --help and the refusal of any other file name them.
// HEIC and AVIF where the build found the image library's HEIF module
// (VICLINE_PREP_HEIF).
#if VICLINE_PREP_HEIF
#define VICLINE_PREP_FORMATS "JPEG, PNG, netpbm (P1-P6, PAM), WebP, TIFF, GIF, HEIC or AVIF"
#else
#define VICLINE_PREP_FORMATS "JPEG, PNG, netpbm (P1-P6, PAM), WebP, TIFF or GIF"
#endif

// Bytes of the prepared picture: kLines rows of kPictureWidth RGB pixels.
constexpr std::size_t kPreparedBytes = std::size_t{kPictureWidth} * kLines * kChannels;

struct PrepOptions {
    std::uint32_t aspect_width, aspect_height;  // shape of one display pixel, W : H
    Fit fit;
    Gravity gravity;
    CropRect crop;
    std::uint8_t background[kChannels];  // sRGB, for alpha and for the pad bars
    ToneOptions tone;
    ToneChoice tone_choice;
    std::uint64_t max_pixels;  // width x height above this is refused from the header
    std::uint64_t max_memory;  // bytes; a picture whose estimate is above this is refused from the header
    bool memory_lowered;       // max_memory is what the process's address-space limit leaves, below what was asked
    // The colours the picture is converted to: their white is the automatic
    // tone's aim, and a background named by a colour is theirs.
    vicline_palette palette;
    double saturation;  // kSaturationMin..kSaturationMax; kSaturationNone changes nothing
};

// The defaults: pixel aspect 2:1, crop, centre, the whole picture, white, no
// tone control but the automatic tone, kDefaultMaxPixels, kDefaultMaxMemory,
// the default palette, no change of saturation.
PrepOptions prep_default_options();

// Why prep_picture gave no picture; prep_error_text gives each a phrase.
enum PrepError : int {
    PREP_OK = 0,
    PREP_BAD_OPTIONS,     // an aspect of zero, an unknown fit or gravity, a tone value out of range, a crop of 0 pixels
    PREP_EMPTY,           // no bytes at all
    PREP_UNKNOWN_FORMAT,  // not a picture in a format read here
    PREP_BAD_HEADER,      // a format read here, but its header cannot be read
    PREP_TOO_MANY_PIXELS,  // the header's width x height is above the limit
    PREP_CROP_OUTSIDE,     // the crop rectangle reaches beyond the upright picture
    PREP_UNSUPPORTED,      // a layout of bands or samples this tool does not convert
    PREP_BAD_DATA,         // corrupt or truncated picture data
    PREP_TOO_MUCH_MEMORY,  // decoding would take more memory than allowed
    PREP_TOO_MANY_SCANS,   // a progressive JPEG with more than kMaxJpegScans scans
    PREP_UNUSABLE_SHAPE,   // a crop cannot fill the frame from a picture this far from its shape
    PREP_NO_ROOM_YET,      // the gate said not now (prep_picture_gated)
};

constexpr std::size_t kPrepDetailBytes = 160;

// What prep_picture found, for a message that says what went wrong.
struct PrepReport {
    PrepError error;
    std::uint32_t width, height;    // from the header (from PREP_TOO_MANY_PIXELS on; upright for PREP_CROP_OUTSIDE)
    char format[32];                // the format's short name, e.g. "jpeg" (from PREP_BAD_HEADER on)
    char detail[kPrepDetailBytes];  // the library's first line of explanation, or ""
    std::uint64_t memory;           // the estimate, in bytes (from PREP_TOO_MUCH_MEMORY on, once the header is read)
    std::uint32_t scans;            // PREP_TOO_MANY_SCANS: those counted (up to kMaxJpegScans + 1)
    bool progressive;               // a progressive JPEG or an interlaced PNG (with memory)
    bool memory_least;              // `memory` is the least it could take (a WebP refused from its first chunk)
    CropRect shown;                 // once prepared: the rectangle of the upright picture the frame shows
};

// A short phrase for each PrepError.
const char* prep_error_text(PrepError error);

// Fills `out` (kPreparedBytes, rows top first, R G B) with the picture held in
// `data`; false on any failure, with the reason in `report` when it is not
// null, leaving `out` unspecified.
bool prep_picture(const void* data, std::size_t size, const PrepOptions& options, std::uint8_t* out,
                  PrepReport* report);

// Where pictures prepared side by side share one budget: asked, once the
// estimate is known and within max_memory, for `bytes` before any pixel is
// decoded; false refuses for now (PREP_NO_ROOM_YET, with the estimate in
// `memory`), and the caller tries again once there is room.
struct PrepGate {
    bool (*admit)(void* context, std::uint64_t bytes);
    void* context;
};

// prep_picture, asking `gate` (null: no one to ask) before decoding.
bool prep_picture_gated(const void* data, std::size_t size, const PrepOptions& options, std::uint8_t* out,
                        PrepReport* report, const PrepGate* gate);
