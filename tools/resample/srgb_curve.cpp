/*
 * Both directions rest on tables filled on first use from the one exact decoding function, so
 * encoding is a search among decoded thresholds and needs no inverse curve.
 */
#include "resample/srgb_curve.h"

#include <algorithm>
#include <array>

#include "exact/exact_math.h"

namespace {

// A double, so that level / kByteMax is a fraction and not an integer division.
constexpr double kByteMax = kByteLevels - 1;
constexpr double kWordMax = kWordLevels - 1;

struct ByteTables {
    std::array<double, kByteLevels> linear;
    std::array<double, kByteLevels - 1> steps;  // linear light where level k becomes k + 1
};

const ByteTables& byte_tables() {
    static const ByteTables made = [] {
        ByteTables t{};
        for (int level = 0; level < kByteLevels; ++level) t.linear[level] = exact_srgb_to_linear(level / kByteMax);
        // The halfway point is taken between sRGB levels and then decoded; halving in linear light
        // would round to a different level.
        for (int k = 0; k < kByteLevels - 1; ++k) t.steps[k] = exact_srgb_to_linear((k + 0.5) / kByteMax);
        return t;
    }();
    return made;
}

}  // namespace

const double* srgb_byte_to_linear() { return byte_tables().linear.data(); }

const double* srgb_word_to_linear() {
    static const std::array<double, kWordLevels> made = [] {
        std::array<double, kWordLevels> t{};
        for (int level = 0; level < kWordLevels; ++level) t[level] = exact_srgb_to_linear(level / kWordMax);
        return t;
    }();
    return made.data();
}

std::uint8_t srgb_linear_to_byte(double value) {
    const auto& steps = byte_tables().steps;
    // The count of steps at or below the value is the level: below steps[0] gives 0, exactly
    // steps[0] gives 1, and from steps[254] up gives 255. The search needs the steps ascending.
    return static_cast<std::uint8_t>(std::upper_bound(steps.begin(), steps.end(), value) - steps.begin());
}
