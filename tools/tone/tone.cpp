/*
 * Works out each of the 256 levels once in floating point, then changes the samples by table
 * lookup. Without normalize the table depends on the options alone, so passing the levels 0 to 255
 * as samples yields the mapping itself. With normalize it also depends on the histogram of the
 * samples passed.
 */
#include "tone/tone.h"

#include <cmath>

#include "exact/exact_math.h"

namespace {

constexpr int kLevels = 256;
constexpr double kMaxSample = kLevels - 1;
constexpr double kNormalizeTail = 0.005;  // the share of samples cut at each end

bool is_identity(const ToneOptions& options) {
    return options.gamma == 1.0 && options.brightness == 0.0 && options.contrast == 1.0 && !options.normalize;
}

// The lowest and highest sample left once kNormalizeTail of the samples is
// set aside at each end of the histogram.
void normalize_range(const std::uint8_t* samples, std::size_t count, int* lo, int* hi) {
    std::size_t histogram[kLevels] = {};
    for (std::size_t i = 0; i < count; ++i) ++histogram[samples[i]];
    // Rounded down: 105600 samples give a tail of 528, and fewer than 200 give 0, so that only
    // empty levels are skipped. A level is passed over only if all its samples still fit in the
    // tail.
    const auto tail = static_cast<std::size_t>(static_cast<double>(count) * kNormalizeTail);
    std::size_t seen = 0;
    *lo = 0;
    while (*lo < kLevels - 1 && seen + histogram[*lo] <= tail) seen += histogram[(*lo)++];
    seen = 0;
    *hi = kLevels - 1;
    while (*hi > 0 && seen + histogram[*hi] <= tail) seen += histogram[(*hi)--];
}

}  // namespace

ToneOptions tone_default_options() { return ToneOptions{1.0, 0.0, 1.0, false}; }

bool tone_options_valid(const ToneOptions& options) {
    // Written as tests that must hold, because a comparison with NaN is false and so rejects it.
    return options.gamma >= kGammaMin && options.gamma <= kGammaMax && options.brightness >= -1.0 &&
           options.brightness <= 1.0 && options.contrast >= 0.0 && options.contrast <= kContrastMax;
}

void tone_apply(const ToneOptions& options, std::uint8_t* samples, std::size_t count) {
    if (is_identity(options) || count == 0) return;
    int lo = 0, hi = kLevels - 1;
    if (options.normalize) normalize_range(samples, count, &lo, &hi);
    // When one level fills the picture, lo and hi meet there and the division below would be by
    // zero.
    const bool stretch = options.normalize && hi > lo;
    std::uint8_t table[kLevels];
    for (int level = 0; level < kLevels; ++level) {
        double v = level / kMaxSample;
        if (stretch) v = (level - lo) / static_cast<double>(hi - lo);
        v = (v - 0.5) * options.contrast + 0.5 + options.brightness;
        // Clamped before the power, as levels outside lo..hi or pushed out by contrast may be
        // negative, and a negative base has no real fractional power.
        v = std::fmin(std::fmax(v, 0.0), 1.0);
        // With gamma 2, level 64 becomes sqrt(64 / 255) * 255, about 127.7, and is stored as 128.
        table[level] = static_cast<std::uint8_t>(exact_pow_rounded(v, 1.0 / options.gamma, kMaxSample));
    }
    for (std::size_t i = 0; i < count; ++i) samples[i] = table[samples[i]];
}
