// Everything after the decoding: the functions written with basic IEEE
// operations against the C library's, the sRGB curve both ways, the
// resampling (flat stays flat, mirrored in gives mirrored out, a window is
// the same pixels as the whole, 16-bit agrees with 8-bit), the smart
// windows, and the placing in the frame for the fits, gravities and
// orientations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "support/display.h"
#include "exact/exact_math.h"
#include "resample/framing.h"
#include "resample/resample.h"
#include "resample/smart_window.h"
#include "resample/srgb_curve.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

constexpr double kPi = 3.141592653589793;  // M_PI is not standard C++

// The whole of `picture` (width x height R G B) through a resampler to
// target_width x target_height, the window only.
Pixels resample(const Pixels& picture, int width, int height, int target_width, int target_height,
                const PixelRect& window) {
    Resampler r{};
    EXPECT_TRUE(resampler_start(&r, width, height, target_width, target_height, window, false));
    for (int y = 0; y < height; ++y) resampler_push_row(&r, &picture[static_cast<std::size_t>(y) * width * kChannels]);
    EXPECT_TRUE(resampler_done(r));
    return r.out;
}

Pixels noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Pixels p(static_cast<std::size_t>(width) * height * kChannels);
    for (auto& v : p) v = static_cast<std::uint8_t>(random() & 0xFF);
    return p;
}

Pixels mirrored(const Pixels& p, int width, int height) {
    Pixels m(p.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(&m[(static_cast<std::size_t>(y) * width + (width - 1 - x)) * kChannels],
                        &p[(static_cast<std::size_t>(y) * width + x) * kChannels], kChannels);
    return m;
}

// Against the C library's, within a few of a double's last bits (C
// libraries differ among themselves by as much: mingw-w64's pow gives
// 0.001^10 two bits below glibc's), and exact where the result is
// (0.25^0.5, whose rounding the tone stage's table depends on).
TEST(ExactMath, AgreesWithTheLibraryToTheLastBitsAndHitsExactPoints) {
    for (double x = -3.0; x <= 3.0; x += 0.0625) EXPECT_NEAR(exact_sin_pi(x), std::sin(kPi * x), 1e-15) << x;
    EXPECT_DOUBLE_EQ(exact_sin_pi(0.5), 1.0);
    EXPECT_EQ(exact_sin_pi(2.0), 0.0);
    for (int i = 0; i <= 1000; ++i) {
        const double x = i / 1000.0;
        const double srgb = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(exact_srgb_to_linear(x), srgb, 1e-15 * srgb) << x;
        EXPECT_NEAR(exact_cbrt(x), std::cbrt(x), 1e-15 * std::cbrt(x)) << x;
        for (double p : {0.1, 1 / 1.7, 2.5, 10.0})
            EXPECT_NEAR(exact_pow(x, p), std::pow(x, p), 1e-15 * std::pow(x, p)) << x << "^" << p;
    }
    EXPECT_EQ(exact_srgb_to_linear(1.0), 1.0);
    EXPECT_EQ(exact_cbrt(8.0), 2.0);
    EXPECT_EQ(exact_pow(1.0, 3.3), 1.0);
    EXPECT_EQ(exact_pow(0.0, 3.3), 0.0);
    EXPECT_EQ(exact_pow(0.25, 0.5), 0.5);
    // A level exactly at a half rounds up, as from the exact power; one a
    // hair either side of it, as it lies.
    EXPECT_EQ(exact_pow_rounded(0.25, 0.5, 255.0), 128);
    EXPECT_EQ(exact_pow_rounded(0.25 * (1 - 1e-15), 0.5, 255.0), 127);
    for (int i = 1; i < 1000; ++i)
        for (double p : {0.1, 1 / 1.7, 2.5})
            ASSERT_EQ(exact_pow_rounded(i / 1000.0, p, 255.0),
                      static_cast<int>(exact_pow(i / 1000.0, p) * 255.0 + 0.5));
    EXPECT_EQ(exact_pow(0.125, 1.0 / 3.0), 0.5);
    for (int e = 0; e < 60; ++e) EXPECT_EQ(exact_log2(std::ldexp(1.0, e)), e);
    for (double x : {3.0, 10.0, 1000.0, 123456.0, 35200.0}) EXPECT_NEAR(exact_log2(x), std::log2(x), 4e-15) << x;
}

TEST(SrgbCurve, EveryByteComesBackAndTheCurveRises) {
    const double* linear = srgb_word_to_linear();
    const double* byte_linear = srgb_byte_to_linear();
    EXPECT_EQ(linear[0], 0.0);
    EXPECT_EQ(linear[kWordLevels - 1], 1.0);
    for (int v = 0; v < kByteLevels; ++v) {
        EXPECT_EQ(byte_linear[v], linear[v * 257]) << v;
        EXPECT_EQ(srgb_linear_to_byte(byte_linear[v]), v) << v;
    }
    for (int w = 1; w < kWordLevels; ++w) ASSERT_LT(linear[w - 1], linear[w]) << w;
    // sRGB 128 is 21.6 % of the light; beyond the range clips.
    EXPECT_NEAR(byte_linear[128], 0.21586, 1e-5);
    EXPECT_EQ(srgb_linear_to_byte(-0.1), 0);
    EXPECT_EQ(srgb_linear_to_byte(1.3), 255);
}

TEST(Resample, AFlatPictureStaysFlatAtEveryScale) {
    struct Case {
        int width, height, target_width, target_height;
    };
    // Down by a box and the filter, by the filter alone, up, and sizes the
    // box does not divide.
    const Case cases[] = {
        {1000, 700, 88, 400}, {130, 97, 88, 400}, {40, 30, 88, 400}, {1003, 1, 7, 3}, {5, 2001, 88, 13}};
    for (const Case& c : cases)
        for (std::uint8_t level : {0, 1, 77, 128, 254, 255}) {
            const Pixels flat(static_cast<std::size_t>(c.width) * c.height * kChannels, level);
            const Pixels out = resample(flat, c.width, c.height, c.target_width, c.target_height,
                                        PixelRect{0, 0, c.target_width, c.target_height});
            for (std::uint8_t v : out) ASSERT_EQ(v, level) << c.width << "x" << c.height << " level " << int(level);
        }
}

TEST(Resample, AMirroredPictureGivesTheMirroredResult) {
    const int width = 401, height = 301, target_width = 266, target_height = 400;
    const Pixels picture = noise(width, height, 1);
    const PixelRect whole{0, 0, target_width, target_height};
    const Pixels out = resample(picture, width, height, target_width, target_height, whole);
    const Pixels flipped =
        resample(mirrored(picture, width, height), width, height, target_width, target_height, whole);
    EXPECT_EQ(mirrored(flipped, target_width, target_height), out);
}

TEST(Resample, AWindowIsThePixelsOfTheWholeResult) {
    const int width = 1500, height = 900, target_width = 300, target_height = 400;
    const Pixels picture = noise(width, height, 2);
    const Pixels whole = resample(picture, width, height, target_width, target_height, PixelRect{0, 0, 300, 400});
    for (const PixelRect& w : {PixelRect{106, 0, 88, 400}, PixelRect{0, 0, 88, 50}, PixelRect{212, 350, 88, 50}}) {
        const Pixels part = resample(picture, width, height, target_width, target_height, w);
        for (int y = 0; y < w.height; ++y)
            ASSERT_EQ(0, std::memcmp(&part[static_cast<std::size_t>(y) * w.width * kChannels],
                                     &whole[(static_cast<std::size_t>(y + w.y) * target_width + w.x) * kChannels],
                                     static_cast<std::size_t>(w.width) * kChannels))
                << "window at " << w.x << "," << w.y << " row " << y;
    }
    // A window at the top needs only the rows above its filter's reach.
    Resampler r{};
    ASSERT_TRUE(resampler_start(&r, width, height, target_width, target_height, PixelRect{0, 0, 88, 50}, false));
    int rows = 0;
    resampler_rows_needed(r, &rows);
    EXPECT_GT(rows, 50 * height / target_height);
    EXPECT_LT(rows, 60 * height / target_height);
}

TEST(Resample, SixteenBitSamplesAgreeWithTheirBytes) {
    const int width = 333, height = 222;
    const Pixels picture = noise(width, height, 3);
    std::vector<std::uint16_t> words(picture.size());
    for (std::size_t i = 0; i < picture.size(); ++i) words[i] = static_cast<std::uint16_t>(picture[i] * 257);
    const PixelRect whole{0, 0, 88, 60};
    Resampler r{};
    ASSERT_TRUE(resampler_start(&r, width, height, 88, 60, whole, true));
    for (int y = 0; y < height; ++y) resampler_push_row(&r, &words[static_cast<std::size_t>(y) * width * kChannels]);
    ASSERT_TRUE(resampler_done(r));
    EXPECT_EQ(r.out, resample(picture, width, height, 88, 60, whole));
}

TEST(Resample, RefusesSizesAndWindowsOutsideTheTarget) {
    Resampler r{};
    EXPECT_FALSE(resampler_start(&r, 0, 10, 5, 5, PixelRect{0, 0, 5, 5}, false));
    EXPECT_FALSE(resampler_start(&r, 10, 10, 5, 5, PixelRect{1, 0, 5, 5}, false));
    EXPECT_FALSE(resampler_start(&r, 10, 10, 5, 5, PixelRect{0, 0, 0, 5}, false));
    EXPECT_TRUE(resampler_start(&r, 10, 10, 5, 5, PixelRect{0, 0, 5, 5}, false));
    EXPECT_FALSE(resampler_done(r));
}

// A grey picture with a detailed (or skin-coloured) patch: each smart
// gravity finds the patch's window.
TEST(SmartWindow, FindsThePatchThatHoldsTheDetailOrDrawsTheEye) {
    const int width = 300, height = 400;
    struct Case {
        Gravity gravity;
        bool skin;  // else noise
        int patch_x;
    };
    const Case cases[] = {{GRAVITY_ENTROPY, false, 20},
                          {GRAVITY_ENTROPY, false, 200},
                          {GRAVITY_ATTENTION, true, 30},
                          {GRAVITY_ATTENTION, true, 190}};
    for (const Case& c : cases) {
        Pixels picture(static_cast<std::size_t>(width) * height * kChannels, 120);
        const Pixels detail = noise(60, height, 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 60; ++x) {
                std::uint8_t* p = &picture[(static_cast<std::size_t>(y) * width + c.patch_x + x) * kChannels];
                const std::uint8_t skin[] = {224, 172, 140};
                std::memcpy(p, c.skin ? skin : &detail[(static_cast<std::size_t>(y) * 60 + x) * kChannels], kChannels);
            }
        const PixelRect got = smart_window(picture.data(), width, height, 88, 400, c.gravity);
        EXPECT_EQ(got.width, 88);
        EXPECT_EQ(got.height, 400);
        EXPECT_EQ(got.y, 0);
        EXPECT_LE(got.x, c.patch_x) << "gravity " << c.gravity << " patch at " << c.patch_x;
        EXPECT_GE(got.x + 88, c.patch_x + 60) << "gravity " << c.gravity << " patch at " << c.patch_x;
    }
    // Nothing to choose between: the centre.
    const Pixels grey(static_cast<std::size_t>(width) * height * kChannels, 90);
    EXPECT_EQ(smart_window(grey.data(), width, height, 88, 400, GRAVITY_ATTENTION).x, (width - 88) / 2);
}

// The frame for a picture already at its target size: framing copies it,
// turned upright, to where the gravity puts it over the background; the
// part shown goes to `part` where it is not null.
Pixels framed(const Pixels& picture, int width, int height, int orientation, Fit fit, Gravity gravity,
              const std::uint8_t background[3], const SubjectChooser* subject = nullptr, PixelRect* part = nullptr) {
    Framing f{};
    EXPECT_TRUE(framing_start(&f, orientation, fit, gravity, width, height, width, height, false));
    const int rows = framing_rows_needed(f);
    for (int y = 0; y < rows; ++y) framing_push_row(&f, &picture[static_cast<std::size_t>(y) * width * kChannels]);
    Pixels out(std::size_t{kPictureWidth} * kLines * kChannels);
    PixelRect shown{};
    EXPECT_TRUE(framing_finish(&f, background, subject, out.data(), &shown));
    if (part) *part = shown;
    return out;
}

const std::uint8_t* at(const Pixels& frame, int x, int y) {
    return &frame[(static_cast<std::size_t>(y) * kPictureWidth + x) * kChannels];
}

TEST(Framing, PlacesTheUprightPartByTheGravityOverTheBackground) {
    const std::uint8_t background[] = {10, 20, 30};
    // Pad: a picture of 88 x 100 in a frame of 400 lines; its first pixel
    // marked.
    Pixels pad(88 * 100 * kChannels, 200);
    pad[0] = 0;
    struct Case {
        Gravity gravity;
        int top;
    };
    for (const Case& c :
         {Case{GRAVITY_CENTRE, 150}, Case{GRAVITY_NORTH, 0}, Case{GRAVITY_SOUTH, 300}, Case{GRAVITY_ENTROPY, 150}}) {
        const Pixels out = framed(pad, 88, 100, 1, FIT_PAD, c.gravity, background);
        EXPECT_EQ(at(out, 5, c.top - 1 < 0 ? 399 : c.top - 1)[2], 30) << "bar, gravity " << c.gravity;
        EXPECT_EQ(at(out, 0, c.top)[0], 0) << "marked pixel, gravity " << c.gravity;
        EXPECT_EQ(at(out, 1, c.top)[0], 200) << "gravity " << c.gravity;
    }
    // Crop of a wide picture: east keeps the right edge, whose last column
    // is marked.
    Pixels wide(300 * 400 * kChannels, 200);
    for (int y = 0; y < 400; ++y) wide[(static_cast<std::size_t>(y) * 300 + 299) * kChannels] = 0;
    EXPECT_EQ(at(framed(wide, 300, 400, 1, FIT_CROP, GRAVITY_EAST, background), 87, 7)[0], 0);
    EXPECT_EQ(at(framed(wide, 300, 400, 1, FIT_CROP, GRAVITY_WEST, background), 87, 7)[0], 200);
    // Orientation 6: the file holds the picture turned a quarter
    // anticlockwise, so its first row is the upright picture's last column,
    // top to bottom, and its first pixel the upright top-right corner.
    Pixels sideways(400 * 88 * kChannels, 200);
    sideways[0] = 0;
    const Pixels upright = framed(sideways, 400, 88, 6, FIT_CROP, GRAVITY_CENTRE, background);
    EXPECT_EQ(at(upright, 87, 0)[0], 0);
    EXPECT_EQ(at(upright, 0, 0)[0], 200);
}

// The part shown, as the frame's outline and --print-crop report it: where
// the gravity put it in the resampled upright picture, and for the subject
// gravity where its chooser put it (the centre without one).
TEST(Framing, ReportsThePartShownAndAsksTheSubjectsChooser) {
    const std::uint8_t background[] = {0, 0, 0};
    Pixels wide(300 * 400 * kChannels, 200);
    struct Case {
        Gravity gravity;
        int orientation, width, height;
        PixelRect want;
    };
    const Case cases[] = {
        {GRAVITY_CENTRE, 1, 300, 400, PixelRect{106, 0, 88, 400}},
        {GRAVITY_EAST, 1, 300, 400, PixelRect{212, 0, 88, 400}},
        // Stored on its side: the upright picture is 300 wide all the same.
        {GRAVITY_WEST, 6, 400, 300, PixelRect{0, 0, 88, 400}},
    };
    for (const Case& c : cases) {
        PixelRect part{};
        framed(wide, c.width, c.height, c.orientation, FIT_CROP, c.gravity, background, nullptr, &part);
        EXPECT_EQ(part.x, c.want.x) << "gravity " << c.gravity << " orientation " << c.orientation;
        EXPECT_EQ(part.y, c.want.y);
        EXPECT_EQ(part.width, c.want.width);
        EXPECT_EQ(part.height, c.want.height);
    }
    // The chooser sees the upright picture and the part's size, and its
    // place is the part's; a marked column there lands in the frame.
    for (int y = 0; y < 400; ++y) wide[(static_cast<std::size_t>(y) * 300 + 40) * kChannels] = 7;
    struct Asked {
        int width, height, part_width, part_height;
    } asked{};
    const SubjectChooser chooser{
        [](void* context, const std::uint8_t*, int width, int height, int part_width, int part_height) {
            *static_cast<Asked*>(context) = Asked{width, height, part_width, part_height};
            return PixelRect{40, 0, part_width, part_height};
        },
        &asked};
    PixelRect part{};
    const Pixels out = framed(wide, 300, 400, 1, FIT_CROP, GRAVITY_SUBJECT, background, &chooser, &part);
    EXPECT_EQ(asked.width, 300);
    EXPECT_EQ(asked.height, 400);
    EXPECT_EQ(asked.part_width, 88);
    EXPECT_EQ(asked.part_height, 400);
    EXPECT_EQ(part.x, 40);
    EXPECT_EQ(at(out, 0, 9)[0], 7);
    framed(wide, 300, 400, 1, FIT_CROP, GRAVITY_SUBJECT, background, nullptr, &part);
    EXPECT_EQ(part.x, 106);
}

}  // namespace
