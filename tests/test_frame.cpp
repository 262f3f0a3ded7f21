// The framing geometry: the size a picture is resampled to for each fit,
// the crop rectangle's checks, the shape limit, the reduced JPEG scale, and the rectangles
// carried back into the file's orientation for every EXIF orientation.
#include <gtest/gtest.h>

#include <string>

#include "frame/frame.h"

namespace {

constexpr FrameRequest kCrop{2, 1, FIT_CROP, CropRect{0, 0, 0, 0}};

void expect_rect(const PixelRect& got, const PixelRect& want, const char* what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.width, want.width) << what;
    EXPECT_EQ(got.height, want.height) << what;
}

// Targets worked by hand: the frame is 176 : 400 at pixel aspect 2:1.
TEST(Frame, TargetSizeFollowsTheFit) {
    struct Case {
        const char* what;
        FrameRequest request;
        double width, height, target_width, target_height;
    };
    const Case cases[] = {
        // 1000 x 1000: across 0.176, down 0.4; crop takes 0.4: 1000 * 0.4 / 2 = 200 across, 400 down.
        {"crop fills the frame", kCrop, 1000, 1000, 200, 400},
        // pad takes 0.176: 88 across, 176 down.
        {"pad fits inside it", FrameRequest{2, 1, FIT_PAD, CropRect{}}, 1000, 1000, 88, 176},
        {"stretch ignores proportions", FrameRequest{2, 1, FIT_STRETCH, CropRect{}}, 1000, 30, 88, 400},
        // square pixels: frame 88 : 400; 300 x 100 crop scale max(88/300, 4) = 4.
        {"square pixels", FrameRequest{1, 1, FIT_CROP, CropRect{}}, 300, 100, 1200, 400},
        // a very thin picture still keeps one pixel.
        {"never below one pixel", FrameRequest{2, 1, FIT_PAD, CropRect{}}, 100000, 10, 88, 1},
    };
    for (const Case& c : cases) {
        FrameLayout layout{};
        ASSERT_TRUE(frame_layout(c.request, c.width, c.height, &layout)) << c.what;
        EXPECT_EQ(layout.x, 0) << c.what;
        EXPECT_EQ(layout.width, c.width) << c.what;
        EXPECT_EQ(layout.target_width, c.target_width) << c.what;
        EXPECT_EQ(layout.target_height, c.target_height) << c.what;
    }
}

// A crop is refused once its target is more than kMaxShapeRatio frames long
// or wide, at the limit itself still taken; pad and stretch never are.
TEST(Frame, ShapeLimitRefusesOnlyACropBeyondItsRatio) {
    struct Case {
        const char* what;
        Fit fit;
        double target_width, target_height;
        bool usable;
    };
    const Case cases[] = {
        {"a frame's size", FIT_CROP, 88, 400, true},
        {"exactly the ratio across", FIT_CROP, 88 * kMaxShapeRatio, 400, true},
        {"beyond the ratio across", FIT_CROP, 88 * kMaxShapeRatio + 1, 400, false},
        {"exactly the ratio down", FIT_CROP, 88, 400 * kMaxShapeRatio, true},
        {"beyond the ratio down", FIT_CROP, 88, 400 * kMaxShapeRatio + 1, false},
        {"pad beyond it", FIT_PAD, 88 * kMaxShapeRatio * 10, 400, true},
        {"stretch beyond it", FIT_STRETCH, 88, 400 * kMaxShapeRatio * 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_shape_usable(c.fit, FrameLayout{0, 0, 1, 1, c.target_width, c.target_height}), c.usable)
            << c.what;
    // A 1 x 20000 picture cropped at 2:1 is 88 pixels across per column: far beyond.
    FrameLayout thin{};
    ASSERT_TRUE(frame_layout(kCrop, 1, 20000, &thin));
    EXPECT_FALSE(frame_shape_usable(FIT_CROP, thin));
}

TEST(Frame, CropRectangleIsUsedAndCheckedAgainstThePicture) {
    FrameRequest request = kCrop;
    request.crop = CropRect{100, 50, 400, 500};
    FrameLayout layout{};
    ASSERT_TRUE(frame_layout(request, 500, 550, &layout));
    EXPECT_EQ(layout.x, 100);
    EXPECT_EQ(layout.y, 50);
    EXPECT_EQ(layout.width, 400);
    EXPECT_EQ(layout.height, 500);
    EXPECT_EQ(layout.target_width, 160);  // scale max(0.44, 0.8) = 0.8: 400 * 0.8 / 2
    EXPECT_EQ(layout.target_height, 400);
    EXPECT_FALSE(frame_layout(request, 499, 550, &layout)) << "one pixel too narrow";
    EXPECT_FALSE(frame_layout(request, 500, 549, &layout)) << "one pixel too short";
}

TEST(Frame, JpegShrinkIsTheLargestScaleStillAtLeastTheTarget) {
    struct Case {
        double width, target_width;
        int shrink;
    };
    const Case cases[] = {{100, 100, 1}, {199, 100, 1}, {200, 100, 2}, {799, 100, 4}, {800, 100, 8}, {8000, 100, 8}};
    for (const Case& c : cases) {
        // The height's factor is larger, so the width's decides.
        const FrameLayout layout{0, 0, c.width, 100000, c.target_width, 1};
        EXPECT_EQ(frame_jpeg_shrink(layout), c.shrink) << c.width;
    }
    EXPECT_EQ(frame_jpeg_shrink(FrameLayout{0, 0, 100000, 300, 1, 100}), 2) << "the smaller factor decides";
}

// The rectangle x 10, y 20, 30 x 40 of an upright 100 x 200 picture, in the
// file of each orientation (files of orientation 5..8 are 200 x 100).
TEST(Frame, FileRectUndoesEachOrientation) {
    const PixelRect upright{10, 20, 30, 40};
    const PixelRect want[] = {
        {10, 20, 30, 40},   // 1
        {60, 20, 30, 40},   // 2 mirrored across
        {60, 140, 30, 40},  // 3 half turn
        {10, 140, 30, 40},  // 4 mirrored down
        {20, 10, 40, 30},   // 5 transposed
        {20, 60, 40, 30},   // 6
        {140, 60, 40, 30},  // 7
        {140, 10, 40, 30},  // 8
    };
    for (int orientation = 1; orientation <= 8; ++orientation)
        expect_rect(file_rect(orientation, 100, 200, upright), want[orientation - 1], "orientation");
}

TEST(Frame, CropCutIsScaledToAReducedDecodeAndWidenedToWholePixels) {
    const FrameLayout layout{101, 51, 203, 299, 0, 0};
    // A 1000 x 600 picture decoded at 1/4: 250 x 150; 101..304 becomes 25..76, 51..350 12..88.
    expect_rect(frame_crop_cut(1, layout, 1000, 600, 250, 150), PixelRect{25, 12, 51, 76}, "quarter decode");
    expect_rect(frame_crop_cut(1, layout, 1000, 600, 1000, 600), PixelRect{101, 51, 203, 299}, "full decode");
    // Upright 600 x 1000 from a 1000 x 600 file under each orientation that
    // turns it a quarter: the top 600 x 500 of the upright picture is a
    // 500 x 600 strip of the file, at its left or its right.
    const FrameLayout turned{0, 0, 600, 500, 0, 0};
    const PixelRect strips[] = {{0, 0, 500, 600}, {0, 0, 500, 600}, {500, 0, 500, 600}, {500, 0, 500, 600}};
    for (int orientation = 5; orientation <= 8; ++orientation)
        expect_rect(frame_crop_cut(orientation, turned, 600, 1000, 1000, 600), strips[orientation - 5],
                    ("quarter turn, orientation " + std::to_string(orientation)).c_str());
}

TEST(Frame, FramePartIsPlacedByTheGravity) {
    struct Case {
        Gravity gravity;
        PixelRect part;
    };
    // 88 x 400 from 200 x 500: 112 spare across, 100 down.
    const Case cases[] = {
        {GRAVITY_CENTRE, {56, 50, 88, 400}},       {GRAVITY_NORTH, {56, 0, 88, 400}},
        {GRAVITY_EAST, {112, 50, 88, 400}},        {GRAVITY_SOUTH, {56, 100, 88, 400}},
        {GRAVITY_WEST, {0, 50, 88, 400}},          {GRAVITY_NORTH_EAST, {112, 0, 88, 400}},
        {GRAVITY_SOUTH_EAST, {112, 100, 88, 400}}, {GRAVITY_SOUTH_WEST, {0, 100, 88, 400}},
        {GRAVITY_NORTH_WEST, {0, 0, 88, 400}},     {GRAVITY_ENTROPY, {56, 50, 88, 400}},
    };
    for (const Case& c : cases) expect_rect(frame_part(1, c.gravity, 88, 400, 200, 500), c.part, "gravity");
    // 88 x 400 from 201 x 500: the odd spare pixel goes to the west of the
    // centre, and an edge takes all 113.
    const Case odd[] = {
        {GRAVITY_CENTRE, {56, 50, 88, 400}},
        {GRAVITY_EAST, {113, 50, 88, 400}},
        {GRAVITY_SOUTH_EAST, {113, 100, 88, 400}},
        {GRAVITY_WEST, {0, 50, 88, 400}},
    };
    for (const Case& c : odd) expect_rect(frame_part(1, c.gravity, 88, 400, 201, 500), c.part, "odd spare pixel");
    // A picture smaller than the frame is taken whole.
    expect_rect(frame_part(1, GRAVITY_SOUTH_EAST, 88, 400, 50, 60), PixelRect{0, 0, 50, 60}, "small");
    // North of an upright picture is the file's left edge under orientation 8.
    expect_rect(frame_part(8, GRAVITY_NORTH, 88, 400, 500, 200), PixelRect{100, 56, 400, 88}, "turned");
}

}  // namespace
