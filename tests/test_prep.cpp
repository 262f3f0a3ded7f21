// Preparing the converter's input: every source kind the tool promises to
// read, the orientation, the colour handling, the frame and its fit modes,
// and every refusal. The fixtures are drawn and encoded here with the image
// library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "prep/prep.h"
#include "prep/prep_names.h"
#include "vips/vips_start.h"
#include "tone/auto_tone.h"
#include "prep_fixtures.h"

#if VICLINE_PREP_HEIF
// The HEVC encoder that makes the HEIC fixtures (the tools only decode) keeps
// a few blocks to the end of the process that nothing frees; the leak
// checker of a sanitized build is told of them, and of nothing else.
extern "C" const char* __lsan_default_suppressions() { return "leak:x265::x265_malloc\n"; }
#endif

namespace {

using namespace prep_fixtures;

const bool kStarted = vips_start("test_prep");

struct Prepared {
    bool ok;
    PrepReport report;
    std::vector<std::uint8_t> pixels;

    int at(int x, int y, int c) const { return pixels[(std::size_t(y) * kPictureWidth + x) * kChannels + c]; }
};

// The defaults without the automatic tone, so that colours come through as
// the picture has them.
PrepOptions untoned() {
    PrepOptions options = prep_default_options();
    options.tone_choice = TONE_NONE;
    return options;
}

Prepared prepare(const std::string& bytes, const PrepOptions& options = untoned()) {
    Prepared result{false, {}, std::vector<std::uint8_t>(kPreparedBytes)};
    result.ok = prep_picture(bytes.data(), bytes.size(), options, result.pixels.data(), &result.report);
    return result;
}

PrepOptions with_fit(Fit fit, Gravity gravity = GRAVITY_CENTRE) {
    PrepOptions options = untoned();
    options.fit = fit;
    options.gravity = gravity;
    return options;
}

void expect_colour(const Prepared& p, int x, int y, int r, int g, int b, int tolerance, const char* where) {
    EXPECT_NEAR(p.at(x, y, 0), r, tolerance) << where << " at " << x << "," << y;
    EXPECT_NEAR(p.at(x, y, 1), g, tolerance) << where << " at " << x << "," << y;
    EXPECT_NEAR(p.at(x, y, 2), b, tolerance) << where << " at " << x << "," << y;
}

TEST(Prep, LibraryStarts) { ASSERT_TRUE(kStarted); }

// One-pixel black and white stripes, shrunk by 2 across or down: the mean in
// linear light is 0.5, which is sRGB 188; averaging the sRGB values would
// give 128.
TEST(Prep, ShrinksInLinearLight) {
    struct Case {
        int width, height;
        bool vertical_stripes;
    };
    for (const Case c : {Case{176, 400, true}, Case{88, 800, false}}) {
        const std::string png = encode(draw(c.width, c.height, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                            [&](int x, int y, double* s) {
                                                const double v = ((c.vertical_stripes ? x : y) % 2) * 255.0;
                                                s[0] = s[1] = s[2] = v;
                                            }),
                                       ".png");
        const Prepared p = prepare(png, with_fit(FIT_STRETCH));
        ASSERT_TRUE(p.ok) << p.report.detail;
        for (int y = 10; y < 390; y += 37)
            for (int x = 10; x < 80; x += 13) expect_colour(p, x, y, 188, 188, 188, 2, "stripes");
    }
}

// Four quadrants of different colours in the file; for each EXIF
// orientation the picture must come out upright. Display position (u, v)
// shows the file's pixel at the position below, both as fractions.
TEST(Prep, AppliesEveryExifOrientation) {
    const double colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    auto quadrant = [](double x, double y) { return (x < 0.5 ? 0 : 1) + (y < 0.5 ? 0 : 2); };
    struct Case {
        int orientation;
        double (*file_x)(double u, double v);
        double (*file_y)(double u, double v);
    };
    const Case cases[] = {
        {1, [](double u, double) { return u; }, [](double, double v) { return v; }},
        {2, [](double u, double) { return 1 - u; }, [](double, double v) { return v; }},
        {3, [](double u, double) { return 1 - u; }, [](double, double v) { return 1 - v; }},
        {4, [](double u, double) { return u; }, [](double, double v) { return 1 - v; }},
        {5, [](double, double v) { return v; }, [](double u, double) { return u; }},
        {6, [](double, double v) { return v; }, [](double u, double) { return 1 - u; }},
        {7, [](double, double v) { return 1 - v; }, [](double u, double) { return 1 - u; }},
        {8, [](double, double v) { return 1 - v; }, [](double u, double) { return u; }},
    };
    for (const Case& c : cases) {
        VipsImage* image = draw(64, 48, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, [&](int x, int y, double* s) {
            const double* colour = colours[quadrant((x + 0.5) / 64, (y + 0.5) / 48)];
            for (int b = 0; b < 3; ++b) s[b] = colour[b];
        });
        vips_image_set_int(image, VIPS_META_ORIENTATION, c.orientation);
        const Prepared p = prepare(encode(image, ".jpg[Q=95]"), with_fit(FIT_STRETCH));
        ASSERT_TRUE(p.ok) << c.orientation << ": " << p.report.detail;
        for (const double u : {0.25, 0.75})
            for (const double v : {0.25, 0.75}) {
                const double* want = colours[quadrant(c.file_x(u, v), c.file_y(u, v))];
                const int x = static_cast<int>(u * kPictureWidth), y = static_cast<int>(v * kLines);
                expect_colour(p, x, y, int(want[0]), int(want[1]), int(want[2]), 12,
                              ("orientation " + std::to_string(c.orientation)).c_str());
            }
    }
}

// A crop of a rotated or mirrored photo keeps the part the gravity names in
// the upright picture: a wide picture of red, green and blue bands (left to
// right upright), stored in each of the eight orientations.
TEST(Prep, CropsTheUprightPictureInEveryOrientation) {
    const double colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // For a file position (x, y), as fractions: the upright position across.
    double (*const across[8])(double x, double y) = {
        [](double x, double) { return x; },     [](double x, double) { return 1 - x; },
        [](double x, double) { return 1 - x; }, [](double x, double) { return x; },
        [](double, double y) { return y; },     [](double, double y) { return 1 - y; },
        [](double, double y) { return 1 - y; }, [](double, double y) { return y; },
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const bool swap = orientation >= 5;
        const int width = swap ? 200 : 900, height = swap ? 900 : 200;
        VipsImage* image =
            draw(width, height, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, [&](int x, int y, double* s) {
                const double u = across[orientation - 1]((x + 0.5) / width, (y + 0.5) / height);
                for (int b = 0; b < 3; ++b) s[b] = colours[std::min(2, int(u * 3))][b];
            });
        vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
        const std::string jpeg = encode(image, ".jpg[Q=95]");
        const std::string where = "orientation " + std::to_string(orientation);
        const Gravity gravities[3] = {GRAVITY_WEST, GRAVITY_CENTRE, GRAVITY_EAST};
        for (int g = 0; g < 3; ++g) {
            const Prepared p = prepare(jpeg, with_fit(FIT_CROP, gravities[g]));
            ASSERT_TRUE(p.ok) << where;
            for (int y : {5, 200, 394})
                for (int x : {5, 44, 82})
                    expect_colour(p, x, y, int(colours[g][0]), int(colours[g][1]), int(colours[g][2]), 12,
                                  where.c_str());
        }
    }
}

// Alpha is composited over the background in the picture's own encoding,
// as a browser shows it, for 8-bit and 16-bit pictures alike: transparent is
// the background, opaque the colour, half transparent black over white is
// half of 255.
TEST(Prep, CompositesAlphaOverTheBackground) {
    for (const VipsBandFormat format : {VIPS_FORMAT_UCHAR, VIPS_FORMAT_USHORT}) {
        const double full = format == VIPS_FORMAT_USHORT ? 65535 : 255;
        const VipsInterpretation type = format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16
                                                                     : VIPS_INTERPRETATION_sRGB;
        // Three bands across: transparent red, opaque red, half-transparent black.
        const std::string png = encode(draw(264, 400, 4, format, type,
                                            [&](int x, int, double* s) {
                                                const int band = x / 88;
                                                s[0] = band < 2 ? full : 0;
                                                s[1] = s[2] = 0;
                                                s[3] = band == 0 ? 0 : band == 1 ? full : std::round(full / 2);
                                            }),
                                       ".png");
        PrepOptions options = with_fit(FIT_STRETCH);
        options.background[0] = 0;
        options.background[1] = 0;
        options.background[2] = 255;
        const Prepared blue = prepare(png, options);
        ASSERT_TRUE(blue.ok) << blue.report.detail;
        expect_colour(blue, 10, 200, 0, 0, 255, 1, "transparent over blue");
        expect_colour(blue, 44, 200, 255, 0, 0, 1, "opaque red");
        expect_colour(blue, 78, 200, 0, 0, 128, 1, "half black over blue");
        const Prepared white = prepare(png, with_fit(FIT_STRETCH));
        ASSERT_TRUE(white.ok);
        expect_colour(white, 10, 200, 255, 255, 255, 1, "transparent over the default white");
        expect_colour(white, 78, 200, 128, 128, 128, 1, "half black over white");
    }
}

// The same colour from every source kind: 8-bit and 16-bit RGB and grey,
// palette PNG, binary and plain netpbm, PAM, interlaced PNG, TIFF, WebP, GIF.
TEST(Prep, ReadsEverySourceKind) {
    auto rgb8 = [] { return draw(50, 60, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(200, 100, 50)); };
    auto rgb16 = [] {
        return draw(50, 60, 3, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16, flat(200 * 257, 100 * 257, 50 * 257));
    };
    auto grey8 = [] {
        return draw(50, 60, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, [](int, int, double* s) { s[0] = 100; });
    };
    auto grey16 = [] {
        return draw(50, 60, 1, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_GREY16,
                    [](int, int, double* s) { s[0] = 100 * 257; });
    };
    const std::string pam8 = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + [] {
        std::string r;
        for (int i = 0; i < 6; ++i) r += "\xC8\x64\x32";
        return r;
    }();
    const std::string pam16 = "P7\n# sixteen bits\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 65535\nENDHDR\n" + [] {
        std::string r;
        for (int i = 0; i < 6; ++i) r += std::string("\xC8\xC8\x64\x64\x32\x32\xFF\xFF", 8);
        return r;
    }();
    // Samples whose two bytes differ, so that only the order high byte first
    // reads them as 200, 100 and 50 (times 256).
    const std::string pam16_uneven = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 65535\nENDHDR\n" + [] {
        std::string r;
        for (int i = 0; i < 4; ++i) r += std::string("\xC8\x00\x64\x00\x32\x00", 6);
        return r;
    }();
    const std::string pam_grey = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 15\nENDHDR\n" + std::string(4, '\x0F');
    struct Case {
        const char* what;
        std::string bytes;
        int r, g, b, tolerance;
    };
    const Case cases[] = {
        {"8-bit PNG", encode(rgb8(), ".png"), 200, 100, 50, 1},
        {"16-bit PNG", encode(rgb16(), ".png"), 200, 100, 50, 1},
        {"grey PNG", encode(grey8(), ".png"), 100, 100, 100, 1},
        {"16-bit grey PNG", encode(grey16(), ".png"), 100, 100, 100, 1},
        {"palette PNG", encode(rgb8(), ".png[palette]"), 200, 100, 50, 3},
        {"interlaced PNG", encode(rgb8(), ".png[interlace]"), 200, 100, 50, 1},
        {"baseline JPEG", encode(rgb8(), ".jpg[Q=95]"), 200, 100, 50, 4},
        {"progressive JPEG", encode(rgb8(), ".jpg[Q=95,interlace]"), 200, 100, 50, 4},
        {"grey JPEG", encode(grey8(), ".jpg[Q=95]"), 100, 100, 100, 2},
        {"binary PPM", encode(rgb8(), ".ppm"), 200, 100, 50, 1},
        {"plain PPM", encode(rgb8(), ".ppm[ascii]"), 200, 100, 50, 1},
        {"16-bit PPM", encode(rgb16(), ".ppm"), 200, 100, 50, 1},
        {"binary PGM", encode(grey8(), ".pgm"), 100, 100, 100, 1},
        {"plain PGM", "P2\n2 2\n255\n100 100\n100 100\n", 100, 100, 100, 1},
        {"plain PBM", "P1\n2 2\n1 1\n1 1\n", 0, 0, 0, 1},
        {"binary PBM", std::string("P4\n2 2\n\x00\x00", 9), 255, 255, 255, 1},
        {"binary PBM of rows padded to a byte", std::string("P4\n9 2\n\xFF\x80\xFF\x80", 11), 0, 0, 0, 1},
        {"PAM", pam8, 200, 100, 50, 1},
        {"16-bit PAM with alpha", pam16, 200, 100, 50, 1},
        {"16-bit PAM, high byte first", pam16_uneven, 200, 100, 50, 1},
        {"PAM of MAXVAL 15", pam_grey, 255, 255, 255, 1},
        {"TIFF", encode(rgb8(), ".tif"), 200, 100, 50, 1},
        {"WebP", encode(rgb8(), ".webp[lossless]"), 200, 100, 50, 1},
        {"GIF", encode(rgb8(), ".gif"), 200, 100, 50, 3},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what << ": fixture not made";
        const Prepared p = prepare(c.bytes);
        ASSERT_TRUE(p.ok) << c.what << ": " << prep_error_text(p.report.error) << " " << p.report.detail;
        for (int y : {0, 200, 399})
            for (int x : {0, 44, 87}) expect_colour(p, x, y, c.r, c.g, c.b, c.tolerance, c.what);
    }
}

// A CMYK JPEG (no profile: the library's own CMYK profile serves) comes out
// as RGB: no ink is white, full black ink is near black, full cyan is cyan.
TEST(Prep, ConvertsCmykJpeg) {
    const std::string jpeg = encode(draw(264, 400, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_CMYK,
                                         [](int x, int, double* s) {
                                             const int band = x / 88;
                                             s[0] = band == 2 ? 255 : 0;
                                             s[1] = s[2] = 0;
                                             s[3] = band == 1 ? 255 : 0;
                                         }),
                                    ".jpg[Q=95]");
    ASSERT_FALSE(jpeg.empty());
    const Prepared p = prepare(jpeg, with_fit(FIT_STRETCH));
    ASSERT_TRUE(p.ok) << p.report.detail;
    EXPECT_GT(p.at(10, 200, 0), 235);
    EXPECT_GT(p.at(10, 200, 1), 235);
    EXPECT_GT(p.at(10, 200, 2), 235);
    EXPECT_LT(p.at(44, 200, 0) + p.at(44, 200, 1) + p.at(44, 200, 2), 120);
    EXPECT_LT(p.at(78, 200, 0), 80);
    EXPECT_GT(p.at(78, 200, 2), 180);
}

// CMYK with alpha, five bands (a TIFF), is read: the ink as in a CMYK JPEG,
// the transparent part showing the background.
TEST(Prep, ConvertsCmykWithAlpha) {
    const std::string tiff = encode(draw(176, 400, 5, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_CMYK,
                                         [](int x, int, double* s) {
                                             s[0] = s[1] = s[2] = 0;
                                             s[3] = 255;               // full black ink
                                             s[4] = x < 88 ? 255 : 0;  // the right half transparent
                                         }),
                                    ".tif");
    ASSERT_FALSE(tiff.empty());
    PrepOptions options = with_fit(FIT_STRETCH);
    options.background[0] = 0;
    options.background[1] = 0;
    options.background[2] = 255;
    const Prepared p = prepare(tiff, options);
    ASSERT_TRUE(p.ok) << prep_error_text(p.report.error) << " " << p.report.detail;
    EXPECT_LT(p.at(10, 200, 0) + p.at(10, 200, 1) + p.at(10, 200, 2), 120);
    expect_colour(p, 78, 200, 0, 0, 255, 1, "transparent half");
}

// A picture with an embedded ICC profile is converted to sRGB through it:
// pure sRGB red, stored as Display P3 values (about 234, 51, 34) with the P3
// profile, comes back as pure red; read without the profile it would not.
TEST(Prep, ConvertsThroughAnEmbeddedProfile) {
    VipsImage* red = draw(40, 40, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(255, 0, 0));
    VipsImage* p3 = nullptr;
    ASSERT_EQ(vips_icc_transform(red, &p3, "p3", "input_profile", "srgb", nullptr), 0) << vips_error_buffer();
    g_object_unref(red);
    ASSERT_TRUE(vips_image_get_typeof(p3, VIPS_META_ICC_NAME));
    double* values = nullptr;
    int count = 0;
    ASSERT_EQ(vips_getpoint(p3, &values, &count, 0, 0, nullptr), 0);
    EXPECT_LT(values[0], 245);  // the stored values really are not sRGB red
    EXPECT_GT(values[1], 30);
    g_free(values);
    for (const char* suffix : {".png", ".jpg[Q=95]"}) {
        g_object_ref(p3);
        const Prepared p = prepare(encode(p3, suffix));
        ASSERT_TRUE(p.ok) << suffix;
        expect_colour(p, 44, 200, 255, 0, 0, 6, suffix);
    }
    g_object_unref(p3);
}

// A round disc in the photo stays round when the result is shown with each
// pixel aspect_width : aspect_height: its width in output pixels times W
// matches its height in lines times H, for every aspect and both fits that
// keep proportions.
TEST(Prep, KeepsADiscRoundAtThePixelAspect) {
    const int size = 1200, radius = 100;
    const std::string png = encode(draw(size, size, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                        [&](int x, int y, double* s) {
                                            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
                                            s[0] = s[1] = s[2] = dx * dx + dy * dy < radius * radius ? 255 : 0;
                                        }),
                                   ".png");
    struct Case {
        std::uint32_t w, h;
        Fit fit;
    };
    for (const Case c :
         {Case{2, 1, FIT_CROP}, Case{2, 1, FIT_PAD}, Case{1, 1, FIT_CROP}, Case{3, 2, FIT_PAD}, Case{4, 1, FIT_CROP}}) {
        PrepOptions options = with_fit(c.fit);
        options.aspect_width = c.w;
        options.aspect_height = c.h;
        options.background[0] = options.background[1] = options.background[2] = 0;
        const Prepared p = prepare(png, options);
        ASSERT_TRUE(p.ok);
        int widest = 0, rows = 0;
        for (std::uint32_t y = 0; y < kLines; ++y) {
            int lit = 0;
            for (std::uint32_t x = 0; x < kPictureWidth; ++x) lit += p.at(int(x), int(y), 1) > 128;
            widest = std::max(widest, lit);
            rows += lit > 0;
        }
        // Within a pixel and a line of rounding.
        const double across = double(widest) * c.w, down = double(rows) * c.h;
        EXPECT_GT(rows, 20) << c.w << ":" << c.h;
        EXPECT_NEAR(across, down, c.w + c.h)
            << c.w << ":" << c.h << " fit " << c.fit << ": " << widest << " pixels across, " << rows << " lines";
    }
}

// A wide picture of three upright colour bands (red, green, blue): crop
// keeps the part the gravity names, pad shows it whole between bars of the
// background, stretch squeezes all of it into the frame.
TEST(Prep, PlacesThePictureByFitAndGravity) {
    const std::string png = encode(draw(900, 200, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                        [](int x, int, double* s) {
                                            const int band = x / 300;
                                            s[0] = band == 0 ? 255 : 0;
                                            s[1] = band == 1 ? 255 : 0;
                                            s[2] = band == 2 ? 255 : 0;
                                        }),
                                   ".png");
    const Prepared centre = prepare(png, with_fit(FIT_CROP));
    const Prepared west = prepare(png, with_fit(FIT_CROP, GRAVITY_WEST));
    const Prepared east = prepare(png, with_fit(FIT_CROP, GRAVITY_EAST));
    const Prepared pad = prepare(png, with_fit(FIT_PAD));
    const Prepared pad_north = prepare(png, with_fit(FIT_PAD, GRAVITY_NORTH));
    const Prepared stretch = prepare(png, with_fit(FIT_STRETCH));
    for (const Prepared* p : {&centre, &west, &east, &pad, &pad_north, &stretch}) ASSERT_TRUE(p->ok);
    for (int y : {0, 200, 399})
        for (int x : {0, 44, 87}) {
            expect_colour(centre, x, y, 0, 255, 0, 1, "crop, centre");
            expect_colour(west, x, y, 255, 0, 0, 1, "crop, west");
            expect_colour(east, x, y, 0, 0, 255, 1, "crop, east");
        }
    // Pad: 900 x 200 at 2:1 fills 88 pixels across and 900/200 of that
    // shorter in display units: 200 * 176 / 900 = 39 lines, centred.
    expect_colour(pad, 44, 10, 255, 255, 255, 0, "pad, bar above");
    expect_colour(pad, 44, 390, 255, 255, 255, 0, "pad, bar below");
    expect_colour(pad, 5, 200, 255, 0, 0, 1, "pad, left band");
    expect_colour(pad, 44, 200, 0, 255, 0, 1, "pad, middle band");
    expect_colour(pad, 82, 200, 0, 0, 255, 1, "pad, right band");
    int picture_lines = 0;
    for (std::uint32_t y = 0; y < kLines; ++y) picture_lines += pad.at(44, int(y), 0) < 128;
    EXPECT_NEAR(picture_lines, 39, 1);
    expect_colour(pad_north, 44, 5, 0, 255, 0, 1, "pad, north: picture at the top");
    expect_colour(pad_north, 44, 200, 255, 255, 255, 0, "pad, north: bar below");
    for (int y : {0, 399}) {
        expect_colour(stretch, 5, y, 255, 0, 0, 1, "stretch, left");
        expect_colour(stretch, 44, y, 0, 255, 0, 1, "stretch, middle");
        expect_colour(stretch, 82, y, 0, 0, 255, 1, "stretch, right");
    }
}

// The size a picture is resampled to is rounded, not cut down: 69 pixels
// across fill the 88 of the frame (69 * 176 / 69 / 2 lies a hair either side
// of 88), with no column of the background at the right.
TEST(Prep, FillsTheFrameWhenTheScaledWidthLiesJustBelowAWholeNumber) {
    for (int width : {69, 67, 71, 100, 300}) {
        const std::string png =
            encode(draw(width, 2000, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(0, 0, 0)), ".png");
        const Prepared p = prepare(png, with_fit(FIT_CROP));
        ASSERT_TRUE(p.ok) << width;
        for (int y : {0, 200, 399})
            for (int x : {0, 86, 87}) expect_colour(p, x, y, 0, 0, 0, 1, ("width " + std::to_string(width)).c_str());
    }
}

// Every compass gravity, each way it can move the picture: a crop keeps the
// part it names of a wide and of a tall picture of three colour bands, and
// a padded picture sits where it names between bars of the background.
TEST(Prep, EveryCompassGravityPlacesThePictureWhereItNames) {
    auto bands = [](int width, int height, bool across) {
        return encode(draw(width, height, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                           [=](int x, int y, double* s) {
                               const int band = across ? x * 3 / width : y * 3 / height;
                               s[0] = band == 0 ? 255 : 0;
                               s[1] = band == 1 ? 255 : 0;
                               s[2] = band == 2 ? 255 : 0;
                           }),
                      ".png");
    };
    const std::string wide = bands(900, 200, true), tall = bands(200, 3000, false);
    struct Case {
        Gravity gravity;
        int across, down;  // 0 left or top, 1 centre, 2 right or bottom
    };
    const Case cases[] = {
        {GRAVITY_CENTRE, 1, 1},     {GRAVITY_NORTH, 1, 0},      {GRAVITY_EAST, 2, 1},
        {GRAVITY_SOUTH, 1, 2},      {GRAVITY_WEST, 0, 1},       {GRAVITY_NORTH_EAST, 2, 0},
        {GRAVITY_SOUTH_EAST, 2, 2}, {GRAVITY_SOUTH_WEST, 0, 2}, {GRAVITY_NORTH_WEST, 0, 0},
    };
    const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE("gravity " + std::to_string(c.gravity));
        const Prepared crop_wide = prepare(wide, with_fit(FIT_CROP, c.gravity));
        const Prepared crop_tall = prepare(tall, with_fit(FIT_CROP, c.gravity));
        const Prepared pad_wide = prepare(wide, with_fit(FIT_PAD, c.gravity));
        const Prepared pad_tall = prepare(tall, with_fit(FIT_PAD, c.gravity));
        for (const Prepared* p : {&crop_wide, &crop_tall, &pad_wide, &pad_tall}) ASSERT_TRUE(p->ok);
        const int* across = colours[c.across];
        const int* down = colours[c.down];
        expect_colour(crop_wide, 44, 200, across[0], across[1], across[2], 1, "crop of the wide picture");
        expect_colour(crop_tall, 44, 200, down[0], down[1], down[2], 1, "crop of the tall picture");
        // The wide picture padded is 39 lines high; the tall one 13 pixels wide.
        const int picture_y[3] = {5, 200, 394}, picture_x[3] = {3, 44, 84};
        for (int place = 0; place < 3; ++place) {
            const bool here_down = place == c.down, here_across = place == c.across;
            EXPECT_EQ(pad_wide.at(44, picture_y[place], 1) == 255 && pad_wide.at(44, picture_y[place], 0) == 255,
                      !here_down)
                << "padded wide picture, line " << picture_y[place];
            EXPECT_EQ(pad_tall.at(picture_x[place], 200, 1) == 255 && pad_tall.at(picture_x[place], 200, 0) == 255,
                      !here_across)
                << "padded tall picture, column " << picture_x[place];
        }
    }
}

// A JPEG at exactly eight times the target size is decoded at an eighth: the
// decoder averages each block of 8 x 8 samples as the file stores them, so
// stripes of 4 black and 4 white lines come out the grey between (128). A
// little less than eight times is decoded at a quarter and resampled in
// linear light, which makes the same stripes lighter.
TEST(Prep, DecodesAJpegAtAnEighthFromExactlyEightTimesTheTarget) {
    auto stripes = [](int width, int height) {
        return encode(draw(width, height, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W,
                           [](int, int y, double* s) { s[0] = y % 8 < 4 ? 0 : 255; }),
                      ".jpg[Q=100]");
    };
    // 1408 x 3200 at 2:1 is 16 times the frame across and 8 times down.
    const Prepared eighth = prepare(stripes(1408, 3200), with_fit(FIT_STRETCH));
    const Prepared quarter = prepare(stripes(1408, 3192), with_fit(FIT_STRETCH));
    ASSERT_TRUE(eighth.ok);
    ASSERT_TRUE(quarter.ok);
    for (int y : {3, 100, 201, 398}) {
        expect_colour(eighth, 44, y, 128, 128, 128, 3, "at an eighth");
        EXPECT_GT(quarter.at(44, y, 0), 150) << "at a quarter, line " << y;
    }
}

// The controls at their defaults and no automatic tone give the picture
// untouched; the automatic tone comes after the controls, on what they made.
TEST(Prep, AutomaticToneFollowsTheControls) {
    const std::string png = encode(draw(100, 100, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                        [](int x, int y, double* s) {
                                            s[0] = x * 2;
                                            s[1] = y * 2;
                                            s[2] = 60;
                                        }),
                                   ".png");
    PrepOptions options = untoned();
    const Prepared plain = prepare(png);
    options.tone.gamma = 1.5;
    const Prepared lifted = prepare(png, options);
    options.tone_choice = TONE_AUTO;
    const Prepared lifted_auto = prepare(png, options);
    const Prepared automatic = prepare(png, prep_default_options());
    ASSERT_TRUE(plain.ok && lifted.ok && lifted_auto.ok && automatic.ok);
    EXPECT_GT(lifted.at(44, 200, 2), plain.at(44, 200, 2));

    std::vector<std::uint8_t> expected = plain.pixels;
    auto_tone_apply(expected.data());
    EXPECT_EQ(automatic.pixels, expected);
    EXPECT_NE(automatic.pixels, plain.pixels);
    expected = lifted.pixels;
    auto_tone_apply(expected.data());
    EXPECT_EQ(lifted_auto.pixels, expected);
}

// A crop rectangle is taken in the upright picture's pixels: a picture of
// four coloured quadrants, stored turned (orientation 6) and upright, cropped
// to each quadrant in turn, gives that quadrant's colour all over.
TEST(Prep, CropsTheRectangleOfTheUprightPicture) {
    const double colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Upright 96 x 128: quadrants 48 x 64, numbered across then down.
    auto upright_quadrant = [](int ux, int uy) { return (ux < 48 ? 0 : 1) + (uy < 64 ? 0 : 2); };
    // Orientation 6 shows file pixel (x, y) at upright (H - 1 - y, x) for a
    // file of height H: so the file is 128 x 96.
    VipsImage* turned = draw(128, 96, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, [&](int x, int y, double* s) {
        const double* colour = colours[upright_quadrant(95 - y, x)];
        for (int b = 0; b < 3; ++b) s[b] = colour[b];
    });
    vips_image_set_int(turned, VIPS_META_ORIENTATION, 6);
    const std::string turned_jpeg = encode(turned, ".jpg[Q=95]");
    const std::string upright_png = encode(draw(96, 128, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                                [&](int x, int y, double* s) {
                                                    const double* colour = colours[upright_quadrant(x, y)];
                                                    for (int b = 0; b < 3; ++b) s[b] = colour[b];
                                                }),
                                           ".png");
    struct Source {
        const char* what;
        const std::string* bytes;
        int tolerance;
    };
    for (const Source& source : {Source{"turned JPEG", &turned_jpeg, 24}, Source{"upright PNG", &upright_png, 1}})
        for (int q = 0; q < 4; ++q) {
            PrepOptions options = with_fit(FIT_STRETCH);
            // A margin of 4 pixels inside the quadrant keeps the filter off
            // its neighbours.
            options.crop = CropRect{std::uint32_t(q % 2 * 48 + 4), std::uint32_t(q / 2 * 64 + 4), 40, 56};
            const Prepared p = prepare(*source.bytes, options);
            ASSERT_TRUE(p.ok) << source.what << ": " << p.report.detail;
            const std::string where = std::string(source.what) + ", quadrant " + std::to_string(q);
            for (int y : {0, 200, 399})
                for (int x : {0, 44, 87})
                    expect_colour(p, x, y, int(colours[q][0]), int(colours[q][1]), int(colours[q][2]), source.tolerance,
                                  where.c_str());
        }
}

// A crop of a pixel or a few of a very wide picture is enlarged to fill the
// frame (stretched, for the few, so that its ends reach the frame's); only
// the rectangle is resampled (the whole million-pixel-wide
// picture at its scale would be wider than the library takes).
TEST(Prep, EnlargesASmallCropOfAWidePicture) {
    const std::string png = encode(draw(1000000, 2, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                        [](int x, int, double* s) {
                                            s[0] = x < 500000 ? 255 : 0;
                                            s[1] = 0;
                                            s[2] = x < 500000 ? 0 : 255;
                                        }),
                                   ".png");
    PrepOptions options = untoned();
    options.crop = CropRect{499990, 0, 1, 1};
    const Prepared red = prepare(png, options);
    ASSERT_TRUE(red.ok) << red.report.detail;
    for (int y : {0, 200, 399})
        for (int x : {0, 44, 87}) expect_colour(red, x, y, 255, 0, 0, 1, "inside the red half");
    options.fit = FIT_STRETCH;
    options.crop = CropRect{499996, 0, 8, 2};
    const Prepared both = prepare(png, options);
    ASSERT_TRUE(both.ok) << both.report.detail;
    expect_colour(both, 2, 200, 255, 0, 0, 1, "left of the edge");
    expect_colour(both, 85, 200, 0, 0, 255, 1, "right of the edge");
}

// A crop is refused when it reaches beyond the upright picture, with the
// upright size in the report; one that reaches its edges exactly is taken.
TEST(Prep, RefusesACropBeyondTheUprightPicture) {
    VipsImage* turned = draw(64, 48, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(9, 99, 199));
    vips_image_set_int(turned, VIPS_META_ORIENTATION, 6);
    const std::string jpeg = encode(turned, ".jpg");  // upright 48 x 64
    struct Case {
        CropRect crop;
        bool ok;
    };
    const Case cases[] = {
        {{0, 0, 48, 64}, true},  {{47, 63, 1, 1}, true}, {{0, 0, 64, 48}, false},
        {{1, 0, 48, 64}, false}, {{0, 64, 1, 1}, false}, {{4000000000u, 0, 1, 1}, false},
    };
    for (const Case& c : cases) {
        PrepOptions options = untoned();
        options.crop = c.crop;
        const Prepared p = prepare(jpeg, options);
        const std::string what = std::to_string(c.crop.x) + "," + std::to_string(c.crop.y) + "," +
                                 std::to_string(c.crop.width) + "," + std::to_string(c.crop.height);
        EXPECT_EQ(p.ok, c.ok) << what;
        if (c.ok) continue;
        EXPECT_EQ(p.report.error, PREP_CROP_OUTSIDE) << what;
        EXPECT_EQ(p.report.width, 48u) << what;
        EXPECT_EQ(p.report.height, 64u) << what;
    }
}

// A wide grey picture with a patch of fine detail at the left and a patch of
// saturated red at the right: a crop by entropy keeps the detail, one by
// attention the red, where the centre keeps neither.
TEST(Prep, SmartGravityKeepsWhatThePictureHolds) {
    const std::string png = encode(draw(900, 200, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                        [](int x, int y, double* s) {
                                            s[0] = s[1] = s[2] = 128;
                                            if (x >= 40 && x < 200) s[0] = s[1] = s[2] = ((x * 7 + y * 13) % 5) * 60;
                                            if (x >= 700 && x < 860 && y >= 40 && y < 160) {
                                                s[0] = 230;
                                                s[1] = s[2] = 20;
                                            }
                                        }),
                                   ".png");
    auto patch_share = [](const Prepared& p, bool red) {
        int hits = 0;
        for (std::uint32_t y = 0; y < kLines; ++y)
            for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
                const int r = p.at(int(x), int(y), 0), g = p.at(int(x), int(y), 1), b = p.at(int(x), int(y), 2);
                const bool grey = std::abs(r - 128) < 8 && std::abs(g - 128) < 8 && std::abs(b - 128) < 8;
                hits += red ? (r > 180 && g < 80) : !grey && std::abs(r - g) < 8;
            }
        return hits / double(kPictureWidth * kLines);
    };
    const Prepared centre = prepare(png, with_fit(FIT_CROP));
    const Prepared entropy = prepare(png, with_fit(FIT_CROP, GRAVITY_ENTROPY));
    const Prepared attention = prepare(png, with_fit(FIT_CROP, GRAVITY_ATTENTION));
    ASSERT_TRUE(centre.ok && entropy.ok && attention.ok);
    EXPECT_LT(patch_share(centre, false), 0.01);
    EXPECT_LT(patch_share(centre, true), 0.01);
    EXPECT_GT(patch_share(entropy, false), 0.5);
    EXPECT_GT(patch_share(attention, true), 0.3);
    // Padded, a smart gravity places the picture in the centre.
    const Prepared pad_centre = prepare(png, with_fit(FIT_PAD));
    const Prepared pad_entropy = prepare(png, with_fit(FIT_PAD, GRAVITY_ENTROPY));
    ASSERT_TRUE(pad_centre.ok && pad_entropy.ok);
    EXPECT_EQ(pad_entropy.pixels, pad_centre.pixels);
}

// The bytes with `with` written over them at `at`.
std::string corrupted(std::string bytes, std::size_t at, const std::string& with) {
    return bytes.replace(at, with.size(), with);
}

// Every way a picture is refused, with the reason; a bomb is refused from
// its header (its data would not decode), with the size it claims.
TEST(Prep, RefusesBadInputWithTheReason) {
    const std::string png = encode(draw(300, 300, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                        [](int x, int y, double* s) {
                                            s[0] = (x * 7 + y) % 256;
                                            s[1] = (x * y) % 256;
                                            s[2] = y % 256;
                                        }),
                                   ".png");
    const std::string jpeg = encode(draw(300, 300, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                         [](int x, int y, double* s) {
                                             s[0] = (x * 7 + y) % 256;
                                             s[1] = (x * y) % 256;
                                             s[2] = y % 256;
                                         }),
                                    ".jpg");
    const std::string small_jpeg =
        encode(draw(16, 16, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(9, 9, 9)), ".jpg");
    struct Case {
        const char* what;
        std::string bytes;
        PrepError error;
    };
    const Case cases[] = {
        {"empty", "", PREP_EMPTY},
        {"text", "just some text, no picture\n", PREP_UNKNOWN_FORMAT},
        {"an SVG drawing", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>",
         PREP_UNKNOWN_FORMAT},
        {"PNG signature alone", png.substr(0, 8), PREP_BAD_HEADER},
        {"PNG cut in its data", png.substr(0, png.size() / 2), PREP_BAD_DATA},
        {"PNG with corrupt data", corrupted(png, png.size() / 2, std::string(16, '\x5A')), PREP_BAD_DATA},
        {"JPEG cut in its data", jpeg.substr(0, jpeg.size() / 2), PREP_BAD_DATA},
        {"JPEG with a stray marker in its data", corrupted(jpeg, jpeg.size() / 2, "\xFF\x99"), PREP_BAD_DATA},
        {"JPEG with a corrupt Huffman table", corrupted(jpeg, jpeg.find("\xFF\xC4") + 5, std::string(12, '\xFF')),
         PREP_BAD_HEADER},
        {"PPM of width 0", std::string("P6\n0 5\n255\n") + std::string(15, 'x'), PREP_BAD_HEADER},
        {"plain PPM with a word for its width", "P3\nH 2\n255\n1 2 3 4 5 6\n", PREP_BAD_HEADER},
        {"plain PBM cut in its samples", "P1\n30 30\n1 0 1\n", PREP_BAD_DATA},
        {"plain PGM cut in its samples", "P2\n# a comment\n3 2\n255\n1 2 3 4 5\n", PREP_BAD_DATA},
        {"plain PBM with zero bytes in its header", std::string("P11\0\0 305#5\0\0=\x02\0f", 17), PREP_BAD_HEADER},
        {"binary PBM cut in its raster", std::string("P4\n16 16\n\x01\x02", 11), PREP_BAD_DATA},
        // Each row of 9 pixels takes 2 bytes: 2 bytes hold one row, not two.
        {"binary PBM short of its rows' padding", std::string("P4\n9 2\n\xFF\x80", 9), PREP_BAD_DATA},
        {"plain PPM cut in its samples", "P3\n2 1\n255\n1 0 1 0 1\n", PREP_BAD_DATA},
        {"PPM cut in its raster", std::string("P6\n10 10\n255\n") + std::string(100, 'x'), PREP_BAD_DATA},
        {"binary PGM cut in its raster", std::string("P5\n4 4\n255\n012345"), PREP_BAD_DATA},
        {"16-bit PGM cut in its raster", std::string("P5\n4 4\n65535\n") + std::string(31, 'x'), PREP_BAD_DATA},
        {"PGM of maximum value 0", std::string("P5\n4 4\n0\n") + std::string(16, 'x'), PREP_BAD_HEADER},
        {"plain PPM of maximum value 0", "P3\n1 1\n0\n0 0 0\n", PREP_BAD_HEADER},
        {"PPM of maximum value 65536", std::string("P6\n1 1\n65536\n") + std::string(6, 'x'), PREP_BAD_HEADER},
        {"grey floating-point map", std::string("Pf\n2 1\n-1.0\n") + std::string("\0\0\xC0\x7F\0\0\x80\x7F", 8),
         PREP_UNSUPPORTED},
        {"colour floating-point map", std::string("PF\n1 1\n1.0\n") + std::string(12, '\0'), PREP_UNSUPPORTED},
        {"PAM without ENDHDR", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\n", PREP_BAD_HEADER},
        {"PAM of DEPTH 5", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 5\nMAXVAL 255\nENDHDR\n", PREP_BAD_HEADER},
        {"PAM cut in its raster", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nENDHDR\nabc", PREP_BAD_DATA},
        {"PNG bomb", png_bomb(60000, 60000), PREP_TOO_MANY_PIXELS},
        {"JPEG bomb", jpeg_with_size(small_jpeg, 60000, 60000), PREP_TOO_MANY_PIXELS},
        {"PAM bomb", "P7\nWIDTH 60000\nHEIGHT 60000\nDEPTH 3\nMAXVAL 255\nENDHDR\n", PREP_TOO_MANY_PIXELS},
    };
    for (const Case& c : cases) {
        const Prepared p = prepare(c.bytes);
        EXPECT_FALSE(p.ok) << c.what;
        EXPECT_EQ(p.report.error, c.error)
            << c.what << ": " << prep_error_text(p.report.error) << " " << p.report.detail;
        if (c.error == PREP_TOO_MANY_PIXELS) {
            EXPECT_EQ(p.report.width, 60000u) << c.what;
            EXPECT_EQ(p.report.height, 60000u) << c.what;
        }
    }
}

// The camera photo in the repository, shrunk so that each case decodes
// quickly: a real photo's texture, not a drawn one, is what the damage lands
// in.
std::string camera_photo(const char* suffix, double scale = 0.15) {
    VipsImage* photo = vips_image_new_from_file(VICLINE_CAMERA_PHOTO, nullptr);
    VipsImage* small = nullptr;
    if (!photo || vips_resize(photo, &small, scale, nullptr)) return {};
    g_object_unref(photo);
    return encode(small, suffix);
}

// Damage in the part of the picture that is used (the whole, padded) is
// refused, whether the decoder fails on it or only warns and goes on (a
// JPEG has no checksum: flipped bits that still decode cannot be told); a TIFF
// tag no one knows and a text chunk's place in a PNG are harmless, and taken.
TEST(Prep, RefusesDamagedPhotosButNotHarmlessWarnings) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    const std::string deflate = camera_photo(".tif[compression=deflate]");
    const std::string tiled = camera_photo(".tif[compression=lzw,tile,tile-width=64,tile-height=64]");
    const std::string jpeg_inside = camera_photo(".tif[compression=jpeg,Q=90]");
    const std::string png = camera_photo(".png");
    const std::string progressive = camera_photo(".jpg[interlace]");
    const std::string gif = camera_photo(".gif", 0.05);  // quantizing to a palette is slow
    for (const std::string* made : {&deflate, &tiled, &jpeg_inside, &png, &progressive, &gif})
        ASSERT_FALSE(made->empty());
    const Case cases[] = {
        {"deflate TIFF", deflate, true},
        {"deflate TIFF with flipped bits", flipped(deflate, deflate.size() / 3, 40), false},
        {"LZW tiled TIFF", tiled, true},
        {"LZW tiled TIFF with flipped bits", flipped(tiled, tiled.size() / 3, 40), false},
        {"JPEG-in-TIFF", jpeg_inside, true},
        {"JPEG-in-TIFF with flipped bits", flipped(jpeg_inside, jpeg_inside.size() / 3, 40), false},
        {"TIFF with an unknown tag", tiff_with_unknown_tag(deflate), true},
        {"TIFF cut short", deflate.substr(0, deflate.size() / 2), false},
        {"PNG", png, true},
        {"PNG with a text chunk's checksum wrong", png_with_bad_text_checksum(png), false},
        {"PNG with flipped bits", flipped(png, png.size() / 3, 40), false},
        {"progressive JPEG", progressive, true},
        {"progressive JPEG cut short", progressive.substr(0, progressive.size() * 2 / 3), false},
        {"GIF", gif, true},
        {"GIF with flipped bits", flipped(gif, gif.size() / 2, 40), false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what << ": fixture not made";
        const Prepared p = prepare(c.bytes, with_fit(FIT_PAD));
        EXPECT_EQ(p.ok, c.ok) << c.what << ": " << prep_error_text(p.report.error) << " " << p.report.detail;
        if (!c.ok) {
            EXPECT_EQ(p.report.error, PREP_BAD_DATA) << c.what << ": " << p.report.detail;
        }
    }
    const Prepared cut = prepare(deflate.substr(0, deflate.size() / 2));
    EXPECT_STREQ(cut.report.format, "tiff");
}

// A TIFF of floating-point samples (linear light) is read, unless one of its
// samples is NaN or infinite, which the conversion would turn into black or
// white without a word.
TEST(Prep, RefusesNanAndInfiniteSamples) {
    const auto floating_tiff = [](float odd_sample) {
        std::vector<float> samples(64 * 48 * 3, 0.5f);
        samples[samples.size() / 2] = odd_sample;
        VipsImage* image = vips_image_new_from_memory_copy(samples.data(), samples.size() * sizeof(float), 64, 48, 3,
                                                           VIPS_FORMAT_FLOAT);
        VipsImage* typed = nullptr;
        if (!image || vips_copy(image, &typed, "interpretation", VIPS_INTERPRETATION_scRGB, nullptr))
            return std::string();
        g_object_unref(image);
        return encode(typed, ".tif");
    };
    struct Case {
        const char* what;
        float odd;
        bool ok;
    };
    const Case cases[] = {
        {"all finite", 0.5f, true},
        {"a NaN", std::nanf(""), false},
        {"an infinity", HUGE_VALF, false},
        {"a negative infinity", -HUGE_VALF, false},
    };
    for (const Case& c : cases) {
        const std::string tiff = floating_tiff(c.odd);
        ASSERT_FALSE(tiff.empty()) << c.what;
        const Prepared p = prepare(tiff, with_fit(FIT_PAD));
        EXPECT_EQ(p.ok, c.ok) << c.what << ": " << p.report.detail;
        if (c.ok) {
            expect_colour(p, 44, 200, 188, 188, 188, 1, "linear 0.5");
        } else {
            EXPECT_EQ(p.report.error, PREP_BAD_DATA) << c.what;
        }
    }
}

// The memory a picture takes is told from its header, before anything is
// decoded: its file, and the decoder's copies of the picture for its format
// and mode. Above the limit it is refused with the estimate; at the
// estimate exactly it is taken.
TEST(Prep, RefusesAPictureWhoseDecodingWouldTakeMoreThanTheBudget) {
    const auto picture = [](const char* suffix) {
        return encode(draw(1200, 1000, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                           [](int x, int y, double* s) {
                               s[0] = (x * 3 + y) % 256;
                               s[1] = (x ^ y) % 256;
                               s[2] = y % 256;
                           }),
                      suffix);
    };
    constexpr double kFrame = 1200.0 * 1000.0 * 3.0;  // bytes of the picture, decoded
    struct Case {
        const char* what;
        std::string bytes;
        double least;  // the estimate is at least the file and this many frames
        bool progressive;
        bool first_chunk = false;  // refused from the first chunk before the header
    };
    const Case cases[] = {
        {"sequential PNG", picture(".png"), 0.0, false},
        {"interlaced PNG", picture(".png[interlace]"), 1.0, true},
        {"baseline JPEG", picture(".jpg"), 0.0, false},
        {"progressive JPEG", picture(".jpg[interlace]"), 2.0, true},
        {"lossless WebP", picture(".webp[lossless]"), 2.0, false, true},
        {"GIF", picture(".gif"), 1.0, false},
        {"TIFF", picture(".tif"), 0.0, false},
        {"PPM", picture(".ppm"), 0.0, false},
        {"PAM", "P7\nWIDTH 1200\nHEIGHT 1000\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + std::string(1200 * 1000 * 3, 'x'), 0.0,
         false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        PrepOptions options = untoned();
        options.max_memory = 1;
        const Prepared refused = prepare(c.bytes, options);
        ASSERT_EQ(refused.report.error, PREP_TOO_MUCH_MEMORY) << c.what << ": " << refused.report.detail;
        EXPECT_EQ(refused.report.width, 1200u) << c.what;
        EXPECT_EQ(refused.report.height, 1000u) << c.what;
        EXPECT_EQ(refused.report.progressive, c.progressive) << c.what;
        EXPECT_GE(static_cast<double>(refused.report.memory), static_cast<double>(c.bytes.size()) + c.least * kFrame)
            << c.what;
        // A WebP is first refused from its first chunk, on the least its
        // decoding could take; that passed, the header's estimate decides.
        options.max_memory = refused.report.memory;
        Prepared full = prepare(c.bytes, options);
        EXPECT_EQ(refused.report.memory_least, c.first_chunk) << c.what;
        if (c.first_chunk) {
            ASSERT_EQ(full.report.error, PREP_TOO_MUCH_MEMORY) << c.what;
            EXPECT_FALSE(full.report.memory_least) << c.what;
            EXPECT_GT(full.report.memory, refused.report.memory) << c.what;
        } else {
            full = refused;
        }
        options.max_memory = full.report.memory;
        const Prepared taken = prepare(c.bytes, options);
        EXPECT_TRUE(taken.ok) << c.what << ": " << prep_error_text(taken.report.error) << " " << taken.report.detail;
        options.max_memory = full.report.memory - 1;
        EXPECT_EQ(prepare(c.bytes, options).report.error, PREP_TOO_MUCH_MEMORY) << c.what;
    }
}

// Bombs that claim pixels under the pixel limit but would take far more
// memory than the default budget are refused from the header. (A netpbm
// file or a PAM holds all its samples: a large one is refused for its size.)
TEST(Prep, RefusesBombsUnderThePixelLimitFromTheHeader) {
    const std::string small_jpeg =
        encode(draw(64, 64, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(9, 9, 9)), ".jpg[interlace]");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"GIF of one pixel's data", gif_bomb(10000, 10000)},
        {"progressive JPEG", jpeg_with_size(small_jpeg, 10000, 10000)},
        {"PNG", png_bomb(60000, 1600)},
        {"lossless WebP",
         webp_lossless_with_size(
             encode(draw(8, 8, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(1, 2, 3)), ".webp[lossless]"), 9000,
             9000)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        const Prepared p = prepare(c.bytes);
        EXPECT_EQ(p.report.error, PREP_TOO_MUCH_MEMORY)
            << c.what << ": " << prep_error_text(p.report.error) << " " << p.report.detail;
        EXPECT_GT(p.report.memory, kDefaultMaxMemory) << c.what;
    }
}

// A progressive JPEG is decoded in one pass per scan: more scans than are
// read here are refused from the markers, before decoding; the camera
// photo's own progressive form has far fewer.
TEST(Prep, RefusesAJpegOfTooManyScans) {
    VipsImage* black = nullptr;
    ASSERT_EQ(vips_black(&black, 64, 64, "bands", 3, nullptr), 0);
    const std::string progressive = encode(black, ".jpg[interlace]");
    const Prepared p = prepare(many_scans(progressive, static_cast<int>(kMaxJpegScans)));
    EXPECT_EQ(p.report.error, PREP_TOO_MANY_SCANS) << p.report.detail;
    EXPECT_EQ(p.report.scans, kMaxJpegScans + 1);
    const Prepared camera = prepare(camera_photo(".jpg[interlace]"));
    EXPECT_TRUE(camera.ok) << camera.report.detail;
}

// A crop fills the frame: a picture whose shape is more than kMaxShapeRatio
// times longer or narrower than the frame's is refused before it is
// resampled to that many frames; at the ratio exactly it is taken, and pad
// takes any shape.
TEST(Prep, RefusesAShapeACropCannotFill) {
    PrepOptions square = untoned();
    square.aspect_width = 1;
    square.aspect_height = 1;
    const auto tall = [](int height) {
        return encode(draw(88, height, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(90, 10, 200)), ".png");
    };
    EXPECT_EQ(prepare(png_bomb(1, 200000)).report.error, PREP_UNUSABLE_SHAPE);
    EXPECT_EQ(prepare(png_bomb(200000, 1)).report.error, PREP_UNUSABLE_SHAPE);
    EXPECT_EQ(prepare(png_bomb(88, 40001), square).report.error, PREP_UNUSABLE_SHAPE);
    const Prepared at_limit = prepare(tall(40000), square);
    EXPECT_TRUE(at_limit.ok) << prep_error_text(at_limit.report.error) << " " << at_limit.report.detail;
    if (at_limit.ok) expect_colour(at_limit, 44, 200, 90, 10, 200, 1, "the middle of a picture at the limit");
    PrepOptions pad = with_fit(FIT_PAD);
    const Prepared padded =
        prepare(encode(draw(2, 8000, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(90, 10, 200)), ".png"), pad);
    EXPECT_TRUE(padded.ok) << padded.report.detail;
}

#if VICLINE_PREP_HEIF
// A flat picture of half the frame's height at the pixel aspect 2:1, as HEIC
// (HEVC) or AVIF (AV1) through the image library's HEIF saver.
std::string heif_picture(const char* options) {
    return encode(draw(176, 200, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(200, 100, 50)), options);
}

// The bytes with the width and height of the first image spatial extents
// box (the size the header gives) replaced.
std::string heif_with_size(std::string bytes, std::uint32_t width, std::uint32_t height) {
    constexpr std::size_t kFullBoxFlags = 4;
    const std::size_t box = bytes.find("ispe");
    if (box == std::string::npos) return {};
    const std::size_t at = box + 4 + kFullBoxFlags;
    if (at + 8 > bytes.size()) return {};
    bytes.replace(at, 8, big_endian(width) + big_endian(height));
    return bytes;
}

// HEIC and AVIF come out at their size and colour: padded at 2:1, a picture
// half the frame's height sits between bars of 100 lines each.
TEST(Prep, ReadsHeicAndAvif) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"HEIC", heif_picture(".heic[Q=95]")},
        {"AVIF", heif_picture(".avif[Q=95]")},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what << ": fixture not made";
        const Prepared p = prepare(c.bytes, with_fit(FIT_PAD));
        ASSERT_TRUE(p.ok) << c.what << ": " << prep_error_text(p.report.error) << " " << p.report.detail;
        for (int y : {0, 98, 301, 399}) expect_colour(p, 44, y, 255, 255, 255, 0, c.what);
        for (int y : {102, 200, 297})
            for (int x : {0, 44, 87}) expect_colour(p, x, y, 200, 100, 50, 4, c.what);
    }
}

// A HEIC or AVIF cut short is damaged data, though the library's reader
// fails on it while reading the header; a header claiming more pixels than
// allowed (but not more than the reader itself refuses) is refused from it.
TEST(Prep, RefusesDamagedHeicAndAvif) {
    const std::string heic = heif_picture(".heic[Q=95]");
    const std::string avif = heif_picture(".avif[Q=95]");
    ASSERT_FALSE(heic.empty());
    ASSERT_FALSE(avif.empty());
    constexpr std::uint32_t kClaimed = 12000;    // above the default limit, under the reader's own
    constexpr std::uint32_t kUnderLimit = 9000;  // under the pixel limit, far above the memory budget
    struct Case {
        const char* what;
        std::string bytes;
        PrepError error;
    };
    const Case cases[] = {
        {"HEIC cut in its data", heic.substr(0, heic.size() - 16), PREP_BAD_DATA},
        {"AVIF cut in its data", avif.substr(0, avif.size() / 2), PREP_BAD_DATA},
        {"HEIC cut in its header", heic.substr(0, 40), PREP_BAD_DATA},
        {"HEIC bomb", heif_with_size(heic, kClaimed, kClaimed), PREP_TOO_MANY_PIXELS},
        {"AVIF bomb", heif_with_size(avif, kClaimed, kClaimed), PREP_TOO_MANY_PIXELS},
        {"HEIC bomb under the pixel limit", heif_with_size(heic, kUnderLimit, kUnderLimit), PREP_TOO_MUCH_MEMORY},
        {"AVIF bomb under the pixel limit", heif_with_size(avif, kUnderLimit, kUnderLimit), PREP_TOO_MUCH_MEMORY},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what << ": fixture not made";
        const Prepared p = prepare(c.bytes);
        EXPECT_FALSE(p.ok) << c.what;
        EXPECT_EQ(p.report.error, c.error)
            << c.what << ": " << prep_error_text(p.report.error) << " " << p.report.detail;
        if (c.error == PREP_TOO_MANY_PIXELS) {
            EXPECT_EQ(p.report.width, kClaimed) << c.what;
            EXPECT_EQ(p.report.height, kClaimed) << c.what;
        }
    }
}
#endif

// Preparing on several threads at once gives each call what it gives alone:
// no state of one call (the object system's warnings about a header above
// all, which refuse it) reaches another. Pictures that are refused for such
// a warning run beside pictures that are read.
TEST(Prep, GivesEachThreadItsOwnResult) {
    const std::vector<std::string> pictures = {
        encode(draw(60, 40, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                    [](int x, int y, double* s) {
                        s[0] = x * 4;
                        s[1] = y * 6;
                        s[2] = 77;
                    }),
               ".png"),
        std::string("P6\n0 5\n255\n") + std::string(15, 'x'),
        std::string("P6\n4 2\n255\n") + std::string(24, 'y'),
        "P3\nH 2\n255\n1 2 3 4 5 6\n",
    };
    std::vector<Prepared> alone;
    for (const std::string& picture : pictures) alone.push_back(prepare(picture));
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::string> faults[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t which = static_cast<std::size_t>(t + round) % pictures.size();
                const Prepared p = prepare(pictures[which]);
                if (p.ok != alone[which].ok || p.report.error != alone[which].report.error ||
                    (p.ok && p.pixels != alone[which].pixels))
                    faults[t].push_back("picture " + std::to_string(which) + ": " + prep_error_text(p.report.error));
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], std::vector<std::string>{}) << "thread " << t;
    EXPECT_TRUE(alone[0].ok);
    EXPECT_EQ(alone[1].report.error, PREP_BAD_HEADER);
}

// The pixel limit is the caller's: a picture just at it is read, one pixel
// more is refused.
TEST(Prep, PixelLimitIsInclusive) {
    const std::string png =
        encode(draw(100, 50, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(1, 2, 3)), ".png");
    PrepOptions options = prep_default_options();
    options.max_pixels = 5000;
    EXPECT_TRUE(prepare(png, options).ok);
    options.max_pixels = 4999;
    const Prepared refused = prepare(png, options);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.report.error, PREP_TOO_MANY_PIXELS);
}

TEST(Prep, RefusesInvalidOptions) {
    const std::string png = encode(draw(10, 10, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(1, 2, 3)), ".png");
    PrepOptions zero_aspect = prep_default_options();
    zero_aspect.aspect_height = 0;
    PrepOptions bad_fit = prep_default_options();
    bad_fit.fit = static_cast<Fit>(7);
    PrepOptions bad_gamma = prep_default_options();
    bad_gamma.tone.gamma = 0;
    PrepOptions bad_gravity = prep_default_options();
    bad_gravity.gravity = static_cast<Gravity>(GRAVITY_SUBJECT + 1);
    PrepOptions bad_tone_choice = prep_default_options();
    bad_tone_choice.tone_choice = static_cast<ToneChoice>(2);
    PrepOptions flat_crop = prep_default_options();
    flat_crop.crop = CropRect{0, 0, 5, 0};
    PrepOptions thin_crop = prep_default_options();
    thin_crop.crop = CropRect{0, 0, 0, 5};
    for (const PrepOptions& options :
         {zero_aspect, bad_fit, bad_gamma, bad_gravity, bad_tone_choice, flat_crop, thin_crop})
        EXPECT_EQ(prepare(png, options).report.error, PREP_BAD_OPTIONS);
}

// `parse` takes `text` as `want`, or, refusing it, leaves the value at `start`.
template <typename T>
void expect_word(bool (*parse)(const char*, T*), const char* text, bool ok, T want, T start) {
    T value = start;
    EXPECT_EQ(parse(text, &value), ok) << text;
    EXPECT_EQ(value, ok ? want : start) << text;
}

// The words are taken exactly as written, and nothing else.
TEST(Prep, WordsForFitGravityAndTone) {
    expect_word(parse_fit, "stretch", true, FIT_STRETCH, FIT_PAD);
    expect_word(parse_fit, "Crop", false, FIT_CROP, FIT_PAD);
    struct GravityCase {
        const char* text;
        bool ok;
        Gravity gravity;
    };
    for (const GravityCase& c :
         {GravityCase{"center", true, GRAVITY_CENTRE}, GravityCase{"south-west", true, GRAVITY_SOUTH_WEST},
          GravityCase{"entropy", true, GRAVITY_ENTROPY}, GravityCase{"attention", true, GRAVITY_ATTENTION},
          GravityCase{"southwest", false, GRAVITY_CENTRE}, GravityCase{"Entropy", false, GRAVITY_CENTRE},
          GravityCase{"smart", false, GRAVITY_CENTRE}})
        expect_word(parse_gravity, c.text, c.ok, c.gravity, GRAVITY_NORTH);
    expect_word(parse_tone_choice, "none", true, TONE_NONE, TONE_AUTO);
    expect_word(parse_tone_choice, "auto", true, TONE_AUTO, TONE_NONE);
    for (const char* bad : {"Auto", "off", "", "auto "})
        expect_word(parse_tone_choice, bad, false, TONE_AUTO, TONE_NONE);
}

TEST(Prep, CropRectangles) {
    struct Case {
        const char* text;
        bool ok;
        CropRect crop;
    };
    const CropRect untouched{7, 7, 7, 7};
    for (const Case& c :
         {Case{"0,0,1,1", true, {0, 0, 1, 1}}, Case{"10,20,300,400", true, {10, 20, 300, 400}},
          Case{"0,0,4294967295,1", true, {0, 0, 4294967295u, 1}}, Case{"1,0,4294967295,1", false, untouched},
          Case{"0,0,0,1", false, untouched}, Case{"0,0,1,0", false, untouched}, Case{"0,0,1", false, untouched},
          Case{"0,0,1,1,1", false, untouched}, Case{"-1,0,1,1", false, untouched}, Case{"0, 0,1,1", false, untouched},
          Case{"", false, untouched}}) {
        CropRect crop = untouched;
        EXPECT_EQ(parse_crop(c.text, &crop), c.ok) << c.text;
        EXPECT_EQ(crop.x, c.crop.x) << c.text;
        EXPECT_EQ(crop.y, c.crop.y) << c.text;
        EXPECT_EQ(crop.width, c.crop.width) << c.text;
        EXPECT_EQ(crop.height, c.crop.height) << c.text;
    }
}

// A palette colour's name gives the picture colour the converter turns into
// that colour of the palette: its RGB scaled by the palette white's (217,
// 218, 216 in the default palette, 255, 255, 255 in the published sets), at
// most 255; other text is read as a colour is.
TEST(Prep, BackgroundNames) {
    struct Case {
        const char* text;
        const char* palette;
        bool ok;
        std::uint8_t r, g, b;
    };
    for (const Case& c :
         {Case{"white", "default", true, 255, 255, 255}, Case{"black", "default", true, 0, 0, 0},
          Case{"red", "default", true, 203, 0, 0},               // 173 * 255 / 217 = 203.3
          Case{"light-blue", "default", true, 137, 152, 255},    // 117, 130, 235: blue beyond 255
          Case{"light-yellow", "default", true, 255, 255, 137},  // 226, 218, 116
          Case{"red", "mike-pal", true, 0xB6, 0x1F, 0x21},       // white FFFFFF: as it is
          Case{"light-blue", "colodore", true, 0x9D, 0x9A, 0xFF}, Case{"#102030", "mike-pal", true, 16, 32, 48},
          Case{"1,2,3", "default", true, 1, 2, 3}, Case{"Red", "default", false, 7, 7, 7},
          Case{"light blue", "default", false, 7, 7, 7}, Case{"grey", "default", false, 7, 7, 7}}) {
        std::uint8_t rgb[3] = {7, 7, 7};
        EXPECT_EQ(parse_background(c.text, *vicline_palette_named(c.palette), rgb), c.ok) << c.text;
        EXPECT_EQ(rgb[0], c.r) << c.text;
        EXPECT_EQ(rgb[1], c.g) << c.text;
        EXPECT_EQ(rgb[2], c.b) << c.text;
    }
}

}  // namespace
