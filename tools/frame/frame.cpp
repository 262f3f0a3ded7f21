#include "frame/frame.h"

#include <algorithm>
#include <cmath>

#include "support/image.h"

namespace {

// Reduced JPEG decoding scales, largest first. The largest that keeps the
// decoded picture at least as large as the target is taken: the decoder's
// scaled transform is a fair filter, and decoding fewer pixels is most of
// the time and memory saved.
constexpr int kJpegShrinks[] = {8, 4, 2};

// The size, in output pixels, the upright picture is resampled to before it
// is placed in the 88 x 400 frame. One display pixel is aspect_width :
// aspect_height, so a picture of width x height fills the frame at a scale of
// 88 W / width across and 400 H / height down; crop takes the larger of the
// two, pad the smaller.
void target_size(const FrameRequest& request, double width, double height, double* target_width,
                 double* target_height) {
    if (request.fit == FIT_STRETCH) {
        *target_width = kPictureWidth;
        *target_height = kLines;
        return;
    }
    const double across = kPictureWidth * static_cast<double>(request.aspect_width) / width;
    const double down = kLines * static_cast<double>(request.aspect_height) / height;
    const double scale = request.fit == FIT_CROP ? std::max(across, down) : std::min(across, down);
    *target_width = std::max(1.0, std::round(width * scale / request.aspect_width));
    *target_height = std::max(1.0, std::round(height * scale / request.aspect_height));
}

// Where the gravity puts the kept part, in halves of the spare room across
// and down (0 left or top, 1 centre, 2 right or bottom).
void gravity_halves(Gravity gravity, int* across, int* down) {
    static constexpr int kHalves[][2] = {{1, 1}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    *across = kHalves[gravity][0];
    *down = kHalves[gravity][1];
}

}  // namespace

bool smart_gravity(Gravity gravity) {
    return gravity == GRAVITY_ENTROPY || gravity == GRAVITY_ATTENTION || gravity == GRAVITY_SUBJECT;
}

bool frame_shape_usable(Fit fit, const FrameLayout& layout) {
    return fit != FIT_CROP ||
           std::max(layout.target_width / kPictureWidth, layout.target_height / kLines) <= kMaxShapeRatio;
}

bool frame_layout(const FrameRequest& request, double width, double height, FrameLayout* layout) {
    const CropRect& crop = request.crop;
    if (crop.width == 0) {
        *layout = FrameLayout{0, 0, width, height, 0, 0};
    } else {
        const double x = crop.x, y = crop.y, w = crop.width, h = crop.height;
        if (x + w > width || y + h > height) return false;
        *layout = FrameLayout{x, y, w, h, 0, 0};
    }
    target_size(request, layout->width, layout->height, &layout->target_width, &layout->target_height);
    return true;
}

int frame_jpeg_shrink(const FrameLayout& layout) {
    const double factor = std::min(layout.width / layout.target_width, layout.height / layout.target_height);
    for (int shrink : kJpegShrinks)
        if (shrink <= factor) return shrink;
    return 1;
}

PixelRect file_rect(int orientation, int width, int height, const PixelRect& upright) {
    const int x = upright.x, y = upright.y, w = upright.width, h = upright.height;
    const int right = width - x - w, bottom = height - y - h;
    PixelRect file{x, y, w, h};
    switch (orientation) {
        case 2: file.x = right; break;
        case 3:
            file.x = right;
            file.y = bottom;
            break;
        case 4: file.y = bottom; break;
        case 5: file = PixelRect{y, x, h, w}; break;
        case 6: file = PixelRect{y, right, h, w}; break;
        case 7: file = PixelRect{bottom, right, h, w}; break;
        case 8: file = PixelRect{bottom, x, h, w}; break;
        default: break;
    }
    return file;
}

PixelRect frame_crop_cut(int orientation, const FrameLayout& layout, double upright_width, double upright_height,
                         int decoded_width, int decoded_height) {
    const PixelRect rect = file_rect(orientation, static_cast<int>(upright_width), static_cast<int>(upright_height),
                                     PixelRect{static_cast<int>(layout.x), static_cast<int>(layout.y),
                                               static_cast<int>(layout.width), static_cast<int>(layout.height)});
    const bool swap = orientation >= 5;
    const double across = decoded_width / (swap ? upright_height : upright_width);
    const double down = decoded_height / (swap ? upright_width : upright_height);
    const int left = static_cast<int>(std::floor(rect.x * across)), top = static_cast<int>(std::floor(rect.y * down));
    const int right = std::min(decoded_width, static_cast<int>(std::ceil((rect.x + rect.width) * across)));
    const int bottom = std::min(decoded_height, static_cast<int>(std::ceil((rect.y + rect.height) * down)));
    return PixelRect{left, top, right - left, bottom - top};
}

PixelRect frame_upright_part(Gravity gravity, int most_width, int most_height, int width, int height) {
    const int w = std::min(width, most_width), h = std::min(height, most_height);
    int across = 1, down = 1;
    if (!smart_gravity(gravity)) gravity_halves(gravity, &across, &down);
    return PixelRect{(width - w) * across / 2, (height - h) * down / 2, w, h};
}

CropRect frame_shown(const FrameLayout& layout, Fit fit, const PixelRect& part) {
    const auto whole = [](double value) { return static_cast<std::uint32_t>(std::round(value)); };
    const std::uint32_t x = whole(layout.x), y = whole(layout.y), right = whole(layout.x + layout.width),
                        bottom = whole(layout.y + layout.height);
    if (fit != FIT_CROP) return CropRect{x, y, right - x, bottom - y};
    const double across = layout.width / layout.target_width, down = layout.height / layout.target_height;
    const std::uint32_t left = whole(layout.x + part.x * across), top = whole(layout.y + part.y * down);
    return CropRect{left, top, std::min(whole(part.width * across), right - left),
                    std::min(whole(part.height * down), bottom - top)};
}

PixelRect frame_part(int orientation, Gravity gravity, int most_width, int most_height, int file_width,
                     int file_height) {
    const bool swap = orientation >= 5;
    const int width = swap ? file_height : file_width, height = swap ? file_width : file_height;
    return file_rect(orientation, width, height, frame_upright_part(gravity, most_width, most_height, width, height));
}
