/*
 * Turns the text of option values into preparation settings. The fit, gravity and tone parsers
 * look a word up in a table of names, parse_crop reads four numbers, and parse_background takes a
 * palette colour's name or else leaves the text to parse_colour. Each gives false for text it
 * cannot use.
 */
#include "photo/prep_names.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "colour/palette.h"
#include "common/values.h"

namespace {

constexpr NamedValue kFits[] = {{"crop", FIT_CROP}, {"pad", FIT_PAD}, {"stretch", FIT_STRETCH}};
// Both spellings of the centre give one value. A further word needs only a row here, as
// parse_gravity takes the table's size from the table.
constexpr NamedValue kGravities[] = {
    {"centre", GRAVITY_CENTRE},         {"center", GRAVITY_CENTRE},
    {"north", GRAVITY_NORTH},           {"east", GRAVITY_EAST},
    {"south", GRAVITY_SOUTH},           {"west", GRAVITY_WEST},
    {"north-east", GRAVITY_NORTH_EAST}, {"south-east", GRAVITY_SOUTH_EAST},
    {"south-west", GRAVITY_SOUTH_WEST}, {"north-west", GRAVITY_NORTH_WEST},
    {"entropy", GRAVITY_ENTROPY},       {"attention", GRAVITY_ATTENTION},
};
constexpr NamedValue kToneChoices[] = {{"auto", TONE_AUTO}, {"none", TONE_NONE}};

// The palette's colours by number, as the display names them.
constexpr NamedValue kPaletteNames[] = {
    {"black", 0},         {"white", 1},        {"red", 2},           {"cyan", 3},
    {"purple", 4},        {"green", 5},        {"blue", 6},          {"yellow", 7},
    {"orange", 8},        {"light-orange", 9}, {"pink", 10},         {"light-cyan", 11},
    {"light-purple", 12}, {"light-green", 13}, {"light-blue", 14},   {"light-yellow", 15},
};
// This checks the count alone; the numbers must also stay below kPaletteSize, because
// parse_background indexes the palette with them.
static_assert(std::size(kPaletteNames) == kPaletteSize, "every palette colour has a name");

constexpr int kCropNumbers = 4;
constexpr double kByteMax = 255.0;

}  // namespace

bool parse_fit(const char* text, Fit* fit) {
    int value;
    // The cast below holds because kFits lists only values of Fit.
    if (!parse_name(text, kFits, std::size(kFits), &value)) return false;
    *fit = static_cast<Fit>(value);
    return true;
}

bool parse_gravity(const char* text, Gravity* gravity) {
    int value;
    if (!parse_name(text, kGravities, std::size(kGravities), &value)) return false;
    *gravity = static_cast<Gravity>(value);
    return true;
}

bool parse_tone_choice(const char* text, ToneChoice* choice) {
    int value;
    if (!parse_name(text, kToneChoices, std::size(kToneChoices), &value)) return false;
    *choice = static_cast<ToneChoice>(value);
    return true;
}

bool parse_crop(const char* text, CropRect* crop) {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t v[kCropNumbers];
    // The last two numbers may not be 0, and each must fit in 32 bits when added to its start. The
    // sums are made in 64 bits, so 4294967295 + 1 is seen as too large instead of wrapping to 0.
    if (!parse_number_list(text, kCropNumbers, kMost, v) || v[2] == 0 || v[3] == 0 || v[0] + v[2] > kMost ||
        v[1] + v[3] > kMost)
        return false;
    *crop = CropRect{static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                     static_cast<std::uint32_t>(v[2]), static_cast<std::uint32_t>(v[3])};
    return true;
}

// A named colour is scaled, channel by channel, so that the palette's white becomes 255. With a
// white of 240, a channel of 120 gives 127.5, rounded to 128. Text that is no name goes to
// parse_colour unscaled.
bool parse_background(const char* text, const vicline_palette& palette, std::uint8_t rgb[kChannels]) {
    int colour;
    if (!parse_name(text, kPaletteNames, std::size(kPaletteNames), &colour)) return parse_colour(text, rgb);
    const std::uint8_t* white = palette.colour[kPaletteWhite];
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        // A white of no light in a channel lets every colour have it all.
        const double scaled = white[c] ? palette.colour[colour][c] * kByteMax / white[c] : kByteMax;
        // Capped before the cast, since a channel brighter than white goes over a byte: 250
        // against 240 gives about 265.6.
        rgb[c] = static_cast<std::uint8_t>(std::lround(std::fmin(scaled, kByteMax)));
    }
    return true;
}
