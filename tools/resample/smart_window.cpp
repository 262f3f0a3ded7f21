#include "resample/smart_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/display.h"
#include "exact/exact_math.h"

namespace {

constexpr int kLevels = 256;
// The entropy trims the picture towards the window in this many steps
// along the axis with the most to trim.
constexpr double kTrimSteps = 8.0;
// What makes a pixel draw the eye: the spread of its channels (saturation,
// 0..255), skin (kSkinScore), and edges, the lightness's Laplacian (0..1020)
// divided by kEdgeShare, so that a fine texture counts for less than colour.
constexpr int kSkinScore = 255;
constexpr int kEdgeShare = 8;

// Integer lightness 0..255 (Rec. 601 weights, in 256ths).
int lightness(const std::uint8_t* pixel) { return (77 * pixel[0] + 150 * pixel[1] + 29 * pixel[2] + 128) >> 8; }

// A common rule for skin in daylight on sRGB samples.
bool skin(const std::uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    const int most = std::max({r, g, b}), least = std::min({r, g, b});
    return r > 95 && g > 40 && b > 20 && most - least > 15 && std::abs(r - g) > 15 && r > g && r > b;
}

// The entropy, in bits, of the lightness of the rectangle.
double entropy(const std::vector<int>& light, int width, const PixelRect& rect) {
    long long histogram[kLevels] = {};
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x) ++histogram[light[static_cast<std::size_t>(y) * width + x]];
    const double total = static_cast<double>(rect.width) * rect.height;
    // log2(total) - sum(c log2 c) / total, each count's term in level order.
    double sum = 0.0;
    for (long long count : histogram)
        if (count > 1) sum += static_cast<double>(count) * exact_log2(static_cast<double>(count));
    return exact_log2(total) - sum / total;
}

// Trims slices off the picture's sides towards the window, each time off
// the side whose slice holds less detail (the far side when both hold as
// much).
PixelRect entropy_window(const std::vector<int>& light, int width, int height, int window_width, int window_height) {
    PixelRect at{0, 0, width, height};
    const int most_slice = static_cast<int>(
        std::max(std::ceil((width - window_width) / kTrimSteps), std::ceil((height - window_height) / kTrimSteps)));
    while (at.width > window_width || at.height > window_height) {
        const int slice_width = std::min(at.width - window_width, most_slice);
        const int slice_height = std::min(at.height - window_height, most_slice);
        if (slice_width > 0) {
            const double left = entropy(light, width, PixelRect{at.x, at.y, slice_width, at.height});
            const double right =
                entropy(light, width, PixelRect{at.x + at.width - slice_width, at.y, slice_width, at.height});
            if (left < right) at.x += slice_width;
            at.width -= slice_width;
        }
        if (slice_height > 0) {
            const double top = entropy(light, width, PixelRect{at.x, at.y, at.width, slice_height});
            const double bottom =
                entropy(light, width, PixelRect{at.x, at.y + at.height - slice_height, at.width, slice_height});
            if (top < bottom) at.y += slice_height;
            at.height -= slice_height;
        }
    }
    return at;
}

// The window whose pixels draw the eye most in sum (a table of sums over
// every rectangle from the corner); of equal sums, the one nearest the
// centre.
PixelRect attention_window(const std::uint8_t* rgb, const std::vector<int>& light, int width, int height,
                           int window_width, int window_height) {
    const auto at = [&](int x, int y) {
        return light[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)];
    };
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    std::vector<long long> sums(stride * (static_cast<std::size_t>(height) + 1), 0);
    for (int y = 0; y < height; ++y) {
        long long row = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * width + x) * kChannels;
            const int edge =
                std::abs(4 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) - at(x, y + 1)) / kEdgeShare;
            const int saturation = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            row += edge + saturation + (skin(p) ? kSkinScore : 0);
            sums[(static_cast<std::size_t>(y) + 1) * stride + x + 1] =
                sums[static_cast<std::size_t>(y) * stride + x + 1] + row;
        }
    }
    const auto window_sum = [&](int x, int y) {
        const std::size_t top = static_cast<std::size_t>(y) * stride, bottom = top + window_height * stride;
        return sums[bottom + x + window_width] - sums[bottom + x] - sums[top + x + window_width] + sums[top + x];
    };
    const int spare_x = width - window_width, spare_y = height - window_height;
    PixelRect best{spare_x / 2, spare_y / 2, window_width, window_height};
    long long best_sum = window_sum(best.x, best.y);
    long long best_off = std::llabs(2LL * best.x - spare_x) + std::llabs(2LL * best.y - spare_y);
    for (int y = 0; y <= spare_y; ++y)
        for (int x = 0; x <= spare_x; ++x) {
            const long long sum = window_sum(x, y);
            const long long off = std::llabs(2LL * x - spare_x) + std::llabs(2LL * y - spare_y);
            if (sum > best_sum || (sum == best_sum && off < best_off)) {
                best = PixelRect{x, y, window_width, window_height};
                best_sum = sum;
                best_off = off;
            }
        }
    return best;
}

}  // namespace

PixelRect smart_window(const std::uint8_t* rgb, int width, int height, int window_width, int window_height,
                       Gravity gravity) {
    std::vector<int> light(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < light.size(); ++i) light[i] = lightness(rgb + i * kChannels);
    if (gravity == GRAVITY_ENTROPY) return entropy_window(light, width, height, window_width, window_height);
    return attention_window(rgb, light, width, height, window_width, window_height);
}
