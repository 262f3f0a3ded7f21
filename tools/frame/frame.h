// The framing geometry of a prepared picture: which part of the upright
// picture is used, what size it is resampled to, and where those rectangles
// lie in the picture as its file holds it (before the EXIF orientation is
// applied). Plain arithmetic in doubles and ints, without the image library,
// so that vicline-prep and the web page compute the same rectangles.
#pragma once

#include <cstdint>
#include <iterator>

enum Fit : int {
    FIT_CROP,     // fill the frame, cut what overflows
    FIT_PAD,      // the whole picture, bars of the background colour
    FIT_STRETCH,  // squeeze to 88 x 400 whatever the proportions
};

// Where the picture sits in the frame when it is cropped or padded.
enum Gravity : int {
    GRAVITY_CENTRE,
    GRAVITY_NORTH,
    GRAVITY_EAST,
    GRAVITY_SOUTH,
    GRAVITY_WEST,
    GRAVITY_NORTH_EAST,
    GRAVITY_SOUTH_EAST,
    GRAVITY_SOUTH_WEST,
    GRAVITY_NORTH_WEST,
    // A crop only (a padded picture sits in the centre): the part with the
    // most detail, by the entropy of its samples; or the part that most
    // draws the eye (skin, saturated colour, edges); or the subject: faces
    // first, else the part that stands out most (tools/subject).
    GRAVITY_ENTROPY,
    GRAVITY_ATTENTION,
    GRAVITY_SUBJECT,
};

// The names of the fits and the gravities, by value: the words the programs
// take, which the page shows in its menus (with the hint, where there is one)
// and writes in its command line.
struct FrameName {
    const char* name;
    const char* hint;
};
// clang-format off
constexpr FrameName kFitNames[] = {
    {"crop", "fill the frame"}, {"pad", "whole picture, bars"}, {"stretch", "ignore proportions"}};
constexpr FrameName kGravityNames[] = {
    {"centre", ""},     {"north", ""},      {"east", ""},       {"south", ""},
    {"west", ""},       {"north-east", ""}, {"south-east", ""}, {"south-west", ""},
    {"north-west", ""}, {"entropy", "most detail"},             {"attention", "draws the eye"},
    {"subject", "faces, else what stands out"},
};
// clang-format on
static_assert(std::size(kFitNames) == FIT_STRETCH + 1, "every fit has a name");
static_assert(std::size(kGravityNames) == GRAVITY_SUBJECT + 1, "every gravity has a name");

// The gravity a crop takes unless told: the subject's, which keeps the most
// of the photo set's marked subjects (bench/README.md).
constexpr Gravity kDefaultGravity = GRAVITY_SUBJECT;

// A rectangle of the upright picture in its own pixels; a width of 0 means
// the whole picture.
struct CropRect {
    std::uint32_t x, y, width, height;
};

// What the framing depends on: the shape of one display pixel, W : H, the
// fit and the crop rectangle.
struct FrameRequest {
    std::uint32_t aspect_width, aspect_height;
    Fit fit;
    CropRect crop;
};

// Where the used part of the picture lies and what it is resampled to, all
// upright: the crop rectangle (or the whole picture) in the picture's pixels,
// and the size in output pixels that rectangle is resampled to.
struct FrameLayout {
    double x, y, width, height;
    double target_width, target_height;
};

// A rectangle in pixels.
struct PixelRect {
    int x, y, width, height;
};

bool smart_gravity(Gravity gravity);

// How far the picture's shape may be from the frame's for a crop to fill the
// frame: a picture 1000 times taller than the frame would be resampled to
// 1000 frames' height to keep one.
constexpr double kMaxShapeRatio = 100.0;

// Whether the layout can be used with the fit: a crop whose target is more
// than kMaxShapeRatio frames long or wide cannot (pad and stretch always can).
bool frame_shape_usable(Fit fit, const FrameLayout& layout);

// The layout for an upright picture of width x height; false if the crop
// reaches beyond it.
bool frame_layout(const FrameRequest& request, double width, double height, FrameLayout* layout);

// The reduced JPEG decoding scale (1, 2, 4 or 8) for the layout: the largest
// that keeps the decoded picture at least as large as the target.
int frame_jpeg_shrink(const FrameLayout& layout);

// The rectangle `upright` of the upright picture, `width` x `height`, in the
// picture as the file holds it: the EXIF orientation's mirroring and quarter
// turn undone.
PixelRect file_rect(int orientation, int width, int height, const PixelRect& upright);

// The layout's crop rectangle in a decoded picture of decoded_width x
// decoded_height (in the file's orientation, perhaps at a reduced scale) of
// an upright picture of upright_width x upright_height: scaled to the decode
// and widened to whole pixels of it.
PixelRect frame_crop_cut(int orientation, const FrameLayout& layout, double upright_width, double upright_height,
                         int decoded_width, int decoded_height);

// The part of a resampled upright picture of width x height that the frame
// shows for a gravity placed by its name (a smart gravity: the centre): at
// most most_width x most_height.
PixelRect frame_upright_part(Gravity gravity, int most_width, int most_height, int width, int height);

// The rectangle of the upright picture, in its pixels, that the frame shows
// when it shows `part` of the resampled upright picture (for pad and
// stretch, the layout's whole rectangle): each number rounded, the width and
// height kept within the picture.
CropRect frame_shown(const FrameLayout& layout, Fit fit, const PixelRect& part);

// The part of a resampled picture of file_width x file_height (in the file's
// orientation) that the frame shows: at most most_width x most_height
// upright, placed by the gravity (a smart gravity is placed later, upright),
// as a rectangle of the picture in the file's orientation.
PixelRect frame_part(int orientation, Gravity gravity, int most_width, int most_height, int file_width,
                     int file_height);
