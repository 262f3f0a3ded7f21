/*
 * Turns command-line words into the fit, gravity, tone, crop and background values of PrepOptions.
 * Named choices are looked up by parse_name in constant tables that pair a word with a number;
 * crops and other colours go to the number parsers. The fit, gravity, tone and crop parsers fill a
 * local first and write the caller's value only once the whole text is accepted.
 */
#include "prep/prep_names.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

#include "support/display.h"
#include "common/values.h"

namespace {

// The names of frame.h by value, as parse_name takes them.
template <std::size_t N>
constexpr std::array<NamedValue, N> by_value(const FrameName (&names)[N]) {
    // A name's position becomes its value, so the name arrays in frame.h must keep the order of
    // Fit and Gravity: the parsers cast that number straight to the enum.
    std::array<NamedValue, N> table{};
    for (std::size_t i = 0; i < N; ++i) table[i] = NamedValue{names[i].name, static_cast<int>(i)};
    return table;
}

constexpr auto kFits = by_value(kFitNames);
constexpr auto kGravities = by_value(kGravityNames);
constexpr NamedValue kGravityAliases[] = {{"center", GRAVITY_CENTRE}};
constexpr NamedValue kToneChoices[] = {{"auto", TONE_AUTO}, {"none", TONE_NONE}};

// The palette's colours by number, as the display names them.
constexpr NamedValue kPaletteNames[] = {
    {"black", 0},         {"white", 1},        {"red", 2},         {"cyan", 3},
    {"purple", 4},        {"green", 5},        {"blue", 6},        {"yellow", 7},
    {"orange", 8},        {"light-orange", 9}, {"pink", 10},       {"light-cyan", 11},
    {"light-purple", 12}, {"light-green", 13}, {"light-blue", 14}, {"light-yellow", 15},
};
static_assert(std::size(kPaletteNames) == kPaletteSize, "every palette colour has a name");

constexpr int kCropNumbers = 4;
constexpr double kByteMax = 255.0;

}  // namespace

bool parse_fit(const char* text, Fit* fit) {
    int value;
    if (!parse_name(text, kFits.data(), kFits.size(), &value)) return false;
    *fit = static_cast<Fit>(value);
    return true;
}

bool parse_gravity(const char* text, Gravity* gravity) {
    int value;
    if (!parse_name(text, kGravities.data(), kGravities.size(), &value) &&
        !parse_name(text, kGravityAliases, std::size(kGravityAliases), &value))
        return false;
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
    // Summed in 64 bits, so two 32-bit values cannot wrap: 4294967295,0,1,1 gives a right edge of
    // 4294967296 and is refused. The list must parse first, as the later tests read v.
    if (!parse_number_list(text, kCropNumbers, kMost, v) || v[2] == 0 || v[3] == 0 || v[0] + v[2] > kMost ||
        v[1] + v[3] > kMost)
        return false;
    *crop = CropRect{static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                     static_cast<std::uint32_t>(v[2]), static_cast<std::uint32_t>(v[3])};
    return true;
}

bool parse_background(const char* text, const vicline_palette& palette, std::uint8_t rgb[kChannels]) {
    int colour;
    // Names are tried first; the palette matters only for them, not for a colour given in numbers.
    if (!parse_name(text, kPaletteNames, std::size(kPaletteNames), &colour)) return parse_colour(text, rgb);
    const std::uint8_t* white = palette.colour[kPaletteWhite];
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        // A white of no light in a channel lets every colour have it all.
        const double scaled = white[c] ? palette.colour[colour][c] * kByteMax / white[c] : kByteMax;
        // With a white of 200, a colour of 100 gives 127.5, stored as 128; one of 220 gives 280.5
        // and is held at 255, since a larger value would not fit the byte.
        rgb[c] = static_cast<std::uint8_t>(std::lround(std::fmin(scaled, kByteMax)));
    }
    return true;
}
