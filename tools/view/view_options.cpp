/*
 * Maps vicline-view's command-line words onto a ViewOptions. The table supplies words and help,
 * take_view_option stores one option at a time, and check_view_options then tests the combination,
 * so it must run after the whole command line is read.
 */
#include "view/view_options.h"

#include <cstdint>
#include <iterator>

#include "common/messages.h"
#include "common/palette_option.h"
#include "common/values.h"

namespace {

// The options, in the order of kViewOptions.
enum ViewOption : int { OPTION_PIXEL_ASPECT, OPTION_SCALE, OPTION_NO_SWATCHES, OPTION_PALETTE };

}  // namespace

// A row's position is the `option` number take_view_option receives, so rows and enum must change
// together.
const ProgramOption kViewOptions[] = {
    {"--pixel-aspect", true, "W:H", "shape of a display pixel, whole numbers 1 to 16 (2:1)"},
    {"--scale", true, "N", "a further nearest-neighbour enlargement, 1 to 16 (1);\nW and H times N at most 32"},
    {"--no-swatches", false, nullptr, "the picture alone, without the four swatch columns"},
    {kPaletteOption, true, "NAME", kPaletteHelp},
};
// Counted here because the header declares the table without a size.
const int kViewOptionCount = static_cast<int>(std::size(kViewOptions));

bool take_view_option(const char* program, void* settings, int option, const char* value) {
    auto* options = static_cast<ViewOptions*>(settings);
    const char* word = kViewOptions[option].word;
    std::uint64_t scale;
    switch (static_cast<ViewOption>(option)) {
        case OPTION_PIXEL_ASPECT:
            return take_aspect(program, word, value, &options->aspect_width, &options->aspect_height);
        case OPTION_SCALE:
            // The range check comes before the narrowing to 32 bits, and a refused value leaves
            // the earlier scale in place.
            if (!parse_count(value, 1, kMaxViewScale, &scale)) {
                report_bad_value(program, word, "a whole number 1 to 16", value);
                return false;
            }
            options->scale = static_cast<std::uint32_t>(scale);
            return true;
        case OPTION_NO_SWATCHES: options->swatches = false; return true;
        case OPTION_PALETTE: return take_palette(program, value, &options->palette);
    }
    return false;
}

// The limit joins two options that may come in either order: 4:1 and scale 16 are each in range,
// but 4 times 16 is 64, above 32.
bool check_view_options(const char* program, const ViewOptions& options) {
    if (view_options_valid(options)) return true;
    report(program, "--scale: pixel aspect times scale above %u", kMaxViewFactor);
    return false;
}
