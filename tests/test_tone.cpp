// The tone controls on 8-bit samples: the defaults change nothing, each
// control moves the samples the way its formula says, and normalize takes
// its range from the picture without its 0.5 % tails.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tone/tone.h"

namespace {

std::vector<std::uint8_t> every_level() {
    std::vector<std::uint8_t> levels(256);
    for (int i = 0; i < 256; ++i) levels[i] = static_cast<std::uint8_t>(i);
    return levels;
}

TEST(Tone, DefaultsLeaveEverySampleAlone) {
    std::vector<std::uint8_t> samples = every_level();
    tone_apply(tone_default_options(), samples.data(), samples.size());
    EXPECT_EQ(samples, every_level());
}

// Each control alone against its formula, worked by hand.
TEST(Tone, EachControlFollowsItsFormula) {
    struct Case {
        const char* what;
        double gamma, brightness, contrast;
        int in, out;
    };
    const Case cases[] = {
        {"gamma 2 lifts a quarter to a half", 2.0, 0.0, 1.0, 64, 128},      // 255 * sqrt(64/255) = 127.7
        {"gamma 0.5 darkens", 0.5, 0.0, 1.0, 128, 64},                      // 255 * (128/255)^2 = 64.25
        {"brightness adds a share of the range", 1.0, 0.1, 1.0, 100, 126},  // 100 + 25.5
        {"brightness clamps at white", 1.0, 0.5, 1.0, 200, 255},
        {"contrast doubles the distance from mid-grey", 1.0, 0.0, 2.0, 160, 193},  // (160/255-0.5)*2+0.5
        {"contrast clamps at black", 1.0, 0.0, 2.0, 20, 0},
        {"contrast 0 gives mid-grey", 1.0, 0.0, 0.0, 7, 128},
    };
    for (const Case& c : cases) {
        ToneOptions options = tone_default_options();
        options.gamma = c.gamma;
        options.brightness = c.brightness;
        options.contrast = c.contrast;
        std::uint8_t sample = static_cast<std::uint8_t>(c.in);
        tone_apply(options, &sample, 1);
        EXPECT_EQ(sample, c.out) << c.what;
    }
}

// 1000 samples from 50 to 149 and four outliers at 0 and 255 (0.4 %): the
// outliers are cut, 50 goes to black and 149 to white.
TEST(Tone, NormalizeStretchesTheRangeWithoutItsTails) {
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back(static_cast<std::uint8_t>(50 + i % 100));
    samples.insert(samples.end(), {0, 0, 255, 255});
    ToneOptions options = tone_default_options();
    options.normalize = true;
    tone_apply(options, samples.data(), samples.size());
    EXPECT_EQ(samples[0], 0);     // was 50
    EXPECT_EQ(samples[99], 255);  // was 149
    EXPECT_EQ(samples[50], 129);  // was 100: 50/99 of the way
    EXPECT_EQ(samples[1000], 0);
    EXPECT_EQ(samples[1003], 255);
}

// A tail of exactly 0.5 % is cut too: 5 of 1000 samples at each end go, so
// the range is the 990 samples between them.
TEST(Tone, NormalizeCutsATailOfExactlyItsShare) {
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < 990; ++i) samples.push_back(static_cast<std::uint8_t>(50 + i % 99));
    samples.insert(samples.end(), {0, 0, 0, 0, 0, 255, 255, 255, 255, 255});
    ToneOptions options = tone_default_options();
    options.normalize = true;
    tone_apply(options, samples.data(), samples.size());
    EXPECT_EQ(samples[0], 0);     // was 50, the lowest kept
    EXPECT_EQ(samples[98], 255);  // was 148, the highest kept
    EXPECT_EQ(samples[49], 128);  // was 99: half way
}

TEST(Tone, NormalizeLeavesAFlatPictureAlone) {
    std::vector<std::uint8_t> samples(300, 77);
    ToneOptions options = tone_default_options();
    options.normalize = true;
    tone_apply(options, samples.data(), samples.size());
    EXPECT_EQ(samples, std::vector<std::uint8_t>(300, 77));
}

TEST(Tone, ValidityFollowsTheRanges) {
    ToneOptions ok = tone_default_options();
    EXPECT_TRUE(tone_options_valid(ok));
    ToneOptions cases[6] = {ok, ok, ok, ok, ok, ok};
    cases[0].gamma = 0.05;
    cases[1].gamma = NAN;
    cases[2].brightness = 1.5;
    cases[3].brightness = -1.01;
    cases[4].contrast = -0.5;
    cases[5].contrast = 11;
    for (const ToneOptions& options : cases) EXPECT_FALSE(tone_options_valid(options));
}

// Each end of each range is itself in the range.
TEST(Tone, TheEndsOfTheRangesAreValid) {
    const ToneOptions ok = tone_default_options();
    ToneOptions ends[6] = {ok, ok, ok, ok, ok, ok};
    ends[0].gamma = kGammaMin;
    ends[1].gamma = kGammaMax;
    ends[2].brightness = -1.0;
    ends[3].brightness = 1.0;
    ends[4].contrast = 0.0;
    ends[5].contrast = kContrastMax;
    for (const ToneOptions& options : ends)
        EXPECT_TRUE(tone_options_valid(options))
            << options.gamma << " " << options.brightness << " " << options.contrast;
}

}  // namespace
