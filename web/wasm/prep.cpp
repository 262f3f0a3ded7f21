// The parts of vicline-prep that are plain arithmetic, for the page's
// JavaScript: the framing geometry (frame/frame.h), everything after the
// decoding (resample/framing.h: the resampling, the window, a smart
// gravity's choice, the placing in the frame), the tone stage
// (tone/tone.h, tone/auto_tone.h) and the checks made before a photo is
// decoded (guard/), the same C++ the native tools run, given C names and
// flat arguments. A layout travels as six doubles (x, y, width,
// height, target width, target height), a rectangle as four ints.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "frame/frame.h"
#include "subject/subject.h"
#include "guard/damage_warnings.h"
#include "guard/decode_budget.h"
#include "guard/jpeg_scans.h"
#include "guard/netpbm_check.h"
#include "guard/tiff_magic.h"
#include "guard/webp_header.h"
#include "resample/framing.h"
#include "support/display.h"
#include "tone/saturation.h"
#include "tone/tone.h"
#include "tone/tone_stage.h"

namespace {

FrameLayout layout_from(const double* six) { return FrameLayout{six[0], six[1], six[2], six[3], six[4], six[5]}; }

void put_rect(const PixelRect& rect, int* four) {
    four[0] = rect.x;
    four[1] = rect.y;
    four[2] = rect.width;
    four[3] = rect.height;
}

// The formats the page reads, in the order of prep.js's kLoaders: the
// decoding's cost and the warnings that mean damage, as prep.cpp's kLoaders
// give them.
struct PageFormat {
    const DecodeCost* cost;
    const DamageWarnings* damage;
};
constexpr PageFormat kPageFormatList[] = {
    {&kJpegCost, &kTileDamage}, {&kPngCost, &kPngDamage},   {&kNetpbmCost, &kTileDamage},
    {&kWebpCost, &kTileDamage}, {&kTiffCost, &kTiffDamage}, {&kGifCost, &kGifDamage},
};
constexpr int kPageFormats = sizeof kPageFormatList / sizeof kPageFormatList[0];

}  // namespace

extern "C" {

// frame_layout: 1 and the layout in `six`, or 0 if the crop reaches beyond
// the upright width x height.
EMSCRIPTEN_KEEPALIVE int vicline_web_frame_layout(std::uint32_t aspect_width, std::uint32_t aspect_height, int fit,
                                                  std::uint32_t crop_x, std::uint32_t crop_y, std::uint32_t crop_width,
                                                  std::uint32_t crop_height, double width, double height, double* six) {
    const FrameRequest request{aspect_width, aspect_height, static_cast<Fit>(fit),
                               CropRect{crop_x, crop_y, crop_width, crop_height}};
    FrameLayout layout{};
    if (!frame_layout(request, width, height, &layout)) return 0;
    const double values[] = {
        layout.x, layout.y, layout.width, layout.height, layout.target_width, layout.target_height};
    for (int i = 0; i < 6; ++i) six[i] = values[i];
    return 1;
}

EMSCRIPTEN_KEEPALIVE int vicline_web_jpeg_shrink(const double* six) { return frame_jpeg_shrink(layout_from(six)); }

EMSCRIPTEN_KEEPALIVE void vicline_web_crop_cut(int orientation, const double* six, double upright_width,
                                               double upright_height, int decoded_width, int decoded_height,
                                               int* four) {
    put_rect(
        frame_crop_cut(orientation, layout_from(six), upright_width, upright_height, decoded_width, decoded_height),
        four);
}

EMSCRIPTEN_KEEPALIVE void vicline_web_frame_part(int orientation, int gravity, int most_width, int most_height,
                                                 int file_width, int file_height, int* four) {
    put_rect(frame_part(orientation, static_cast<Gravity>(gravity), most_width, most_height, file_width, file_height),
             four);
}

// frame_shape_usable for the fit and a layout of six doubles.
EMSCRIPTEN_KEEPALIVE int vicline_web_shape_usable(int fit, const double* six) {
    return frame_shape_usable(static_cast<Fit>(fit), layout_from(six));
}

// The limits the checks below are held to: the default memory budget (in
// bytes), the bytes of a megabyte as the messages count them, the most
// scans of a JPEG, the shape ratio, the default most pixels.
EMSCRIPTEN_KEEPALIVE void vicline_web_guard_limits(double* five) {
    const double values[] = {static_cast<double>(kDefaultMaxMemory), static_cast<double>(kBytesPerMegabyte),
                             static_cast<double>(kMaxJpegScans), kMaxShapeRatio,
                             static_cast<double>(kDefaultMaxPixels)};
    for (int i = 0; i < 5; ++i) five[i] = values[i];
}

EMSCRIPTEN_KEEPALIVE std::uint32_t vicline_web_jpeg_scans(const void* data, std::size_t size, std::uint32_t most) {
    return jpeg_scan_count(data, size, most);
}

// webp_canvas_size: 1 and the width and height in `two`, or 0.
EMSCRIPTEN_KEEPALIVE int vicline_web_webp_canvas(const void* data, std::size_t size, std::uint32_t* two) {
    return webp_canvas_size(data, size, &two[0], &two[1]);
}

EMSCRIPTEN_KEEPALIVE int vicline_web_tiff_magic(const void* data, std::size_t size) { return tiff_magic(data, size); }

EMSCRIPTEN_KEEPALIVE int vicline_web_netpbm_check(const void* data, std::size_t size) {
    return netpbm_check(data, size);
}

// memory_estimate for the format at `format` of kPageFormatList (in bytes, exact
// in a double far beyond any budget); -1 for a format not read here.
EMSCRIPTEN_KEEPALIVE double vicline_web_memory_estimate(int format, double file_bytes, double width, double height,
                                                        double bands, double sample_bytes, int progressive,
                                                        int floating, double shrink, double used_width,
                                                        double used_height) {
    if (format < 0 || format >= kPageFormats) return -1;
    const DecodeShape shape{width,         height, bands,      sample_bytes, progressive != 0,
                            floating != 0, shrink, used_width, used_height};
    return static_cast<double>(
        memory_estimate(static_cast<std::size_t>(file_bytes), *kPageFormatList[format].cost, shape));
}

EMSCRIPTEN_KEEPALIVE double vicline_web_webp_least_estimate(double file_bytes, std::uint32_t width,
                                                            std::uint32_t height) {
    return static_cast<double>(webp_least_estimate(static_cast<std::size_t>(file_bytes), width, height));
}

// damage_warning: 1 if the library's `warning` (NUL-ended) means damage in
// the format at `format` of kPageFormatList.
EMSCRIPTEN_KEEPALIVE int vicline_web_damage_warning(int format, const char* warning) {
    return format >= 0 && format < kPageFormats && damage_warning(*kPageFormatList[format].damage, warning);
}

// framing_start on a new Framing, or null (sizes not positive, no memory).
EMSCRIPTEN_KEEPALIVE Framing* vicline_web_framing_new(int orientation, int fit, int gravity, int width, int height,
                                                      int target_width, int target_height, int words) {
    auto* framing = new (std::nothrow) Framing{};
    if (framing && framing_start(framing, orientation, static_cast<Fit>(fit), static_cast<Gravity>(gravity), width,
                                 height, target_width, target_height, words != 0))
        return framing;
    delete framing;
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE int vicline_web_framing_rows(const Framing* framing) { return framing_rows_needed(*framing); }

// `count` rows of `row_bytes` each, the next from the top.
EMSCRIPTEN_KEEPALIVE void vicline_web_framing_push(Framing* framing, const std::uint8_t* rows, int count,
                                                   int row_bytes) {
    for (int y = 0; y < count; ++y) framing_push_row(framing, rows + static_cast<std::size_t>(y) * row_bytes);
}

EMSCRIPTEN_KEEPALIVE void vicline_web_framing_free(Framing* framing) { delete framing; }

EMSCRIPTEN_KEEPALIVE int vicline_web_smart_gravity(int gravity) { return smart_gravity(static_cast<Gravity>(gravity)); }

EMSCRIPTEN_KEEPALIVE int vicline_web_default_gravity() { return kDefaultGravity; }

// The face cascades for the subject gravity, from the file the page fetches
// with its first photo (tools/subject/faces.cascade, which the programs
// carry built in).
FaceCascades g_face_cascades;
bool g_face_cascades_read = false;

// face_cascades_read on the `size` bytes at `data`: 1 if they are the file.
EMSCRIPTEN_KEEPALIVE int vicline_web_subject_cascades(const std::uint8_t* data, std::size_t size) {
    g_face_cascades_read = face_cascades_read(data, size, &g_face_cascades);
    return g_face_cascades_read;
}

// The subject gravity's part, for the framing: where subject_frame puts it
// with the cascades read (none: no faces are looked for); `aspect` holds the
// pixel aspect, two ints.
static PixelRect subject_place(void* aspect, const std::uint8_t* rgb, int width, int height, int part_width,
                               int part_height) {
    const int* shape = static_cast<const int*>(aspect);
    const SubjectChoice choice = subject_frame(rgb, width, height, shape[0], shape[1], part_width, part_height,
                                               g_face_cascades_read ? &g_face_cascades : nullptr);
    return PixelRect{choice.x, choice.y, part_width, part_height};
}

// framing_finish into `out` (kLines x kPictureWidth x 3 bytes) over the
// background R G B, for pixels of aspect_width : aspect_height; the part of
// the resampled upright picture shown in `four`. 0 if rows are missing.
EMSCRIPTEN_KEEPALIVE int vicline_web_framing_finish(Framing* framing, int red, int green, int blue, int aspect_width,
                                                    int aspect_height, std::uint8_t* out, int* four) {
    const std::uint8_t background[] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                       static_cast<std::uint8_t>(blue)};
    int aspect[] = {aspect_width, aspect_height};
    const SubjectChooser subject{subject_place, aspect};
    PixelRect part{};
    if (!framing_finish(framing, background, &subject, out, &part)) return 0;
    put_rect(part, four);
    return 1;
}

// The name of the fit (`list` 0) or the gravity (`list` 1) of value `index`,
// or its hint if `hint` (empty for none); null past the last.
EMSCRIPTEN_KEEPALIVE const char* vicline_web_frame_name(int list, int index, int hint) {
    const auto pick = [index, hint](const auto& names) -> const char* {
        if (index < 0 || index >= static_cast<int>(std::size(names))) return nullptr;
        return hint ? names[index].hint : names[index].name;
    };
    return list == 0 ? pick(kFitNames) : list == 1 ? pick(kGravityNames) : nullptr;
}

// The tone controls' defaults and limits: gamma, brightness, contrast, then
// the least and most gamma and the most contrast.
EMSCRIPTEN_KEEPALIVE void vicline_web_tone_defaults(double* six) {
    const ToneOptions tone = tone_default_options();
    const double values[] = {tone.gamma, tone.brightness, tone.contrast, kGammaMin, kGammaMax, kContrastMax};
    for (int i = 0; i < 6; ++i) six[i] = values[i];
}

// tone_choice_unnamed: 1 if the automatic tone follows when no tone is named
// and `manual` says whether a control was set by hand.
EMSCRIPTEN_KEEPALIVE int vicline_web_tone_unnamed(int manual) { return tone_choice_unnamed(manual != 0) == TONE_AUTO; }

// The tone stage on a prepared picture (kLines rows of kPictureWidth RGB
// pixels) in place: the saturation, the controls, then the automatic tone if
// `automatic`, aimed at `white` (the palette's, RGB; null for the default's),
// whose chosen gamma and contrast go to `chosen` (the controls' own for
// none). 0 for controls or a saturation out of range, which leaves the
// picture alone.
EMSCRIPTEN_KEEPALIVE int vicline_web_tone(std::uint8_t* pixels, double gamma, double brightness, double contrast,
                                          int normalize, int automatic, double saturation, const std::uint8_t* white,
                                          double* chosen) {
    const ToneOptions tone{gamma, brightness, contrast, normalize != 0};
    if (!tone_options_valid(tone) || !saturation_valid(saturation)) return 0;
    const ToneOptions used = tone_stage(tone, automatic ? TONE_AUTO : TONE_NONE, saturation,
                                        white ? white : kDefaultColours[kPaletteWhite], pixels);
    chosen[0] = used.gamma;
    chosen[1] = used.contrast;
    return 1;
}

// The built-in palette `index` (vicline_palette_name's order): its colours
// into `colours` (48 bytes) and its name, or null past the last.
EMSCRIPTEN_KEEPALIVE const char* vicline_web_palette(int index, std::uint8_t* colours) {
    const char* name = index < 0 ? nullptr : vicline_palette_name(static_cast<std::size_t>(index));
    if (name) std::memcpy(colours, vicline_palette_named(name)->colour, sizeof(vicline_palette));
    return name;
}

// Reads the palette file data[0..size) into `colours` (48 bytes): null when
// it is one; otherwise what was expected, with the line in *line (0 for the
// file as a whole) and the refused token in `found` (40 bytes, ends in NUL).
EMSCRIPTEN_KEEPALIVE const char* vicline_web_palette_read(const std::uint8_t* data, std::size_t size,
                                                          std::uint8_t* colours, std::uint32_t* line, char* found) {
    vicline_palette palette;
    vicline_palette_report report{};
    if (vicline_palette_read(data, size, &palette, &report) == VICLINE_OK) {
        std::memcpy(colours, palette.colour, sizeof palette);
        return nullptr;
    }
    *line = static_cast<std::uint32_t>(report.line);
    std::memcpy(found, report.found, sizeof report.found);
    return report.expected;
}

}  // extern "C"
