#include "resample/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/display.h"
#include "exact/exact_math.h"
#include "resample/srgb_curve.h"

namespace {

// Lanczos3: sinc(x) sinc(x / 3) within 3 pixels of the centre.
constexpr double kLobes = 3.0;
// The box takes whole pixels while the shrink left to the filter stays at
// least kFilterShrink.
constexpr double kFilterShrink = 2.0;
constexpr double kPi = 3.141592653589793;

double lanczos3(double x) {
    if (x == 0.0) return 1.0;
    if (!(std::fabs(x) < kLobes)) return 0.0;
    return kLobes * exact_sin_pi(x) * exact_sin_pi(x / kLobes) / (kPi * kPi * x * x);
}

// The axis of `source` pixels resampled to `target`, window first .. first +
// count - 1. The box averages `box` pixels (the last box those left); the
// filter maps the centre of output pixel i to (i + 0.5) source / (box
// target) - 0.5 in shrunk pixels and spreads over kLobes shrunk pixels times
// the shrink left to it (at least 1), its weights normalised to a sum of 1;
// taps beyond the edge read the edge pixel.
ResampleAxis make_axis(int source, int target, int first, int count) {
    ResampleAxis axis{};
    const double factor = static_cast<double>(source) / target;
    axis.box = std::max(1, static_cast<int>(std::floor(factor / kFilterShrink)));
    axis.source = source;
    axis.shrunk = (source + axis.box - 1) / axis.box;
    axis.first_out = first;
    axis.count = count;
    const double step = factor / axis.box;  // shrunk pixels per output pixel
    const double spread = std::max(1.0, step);
    const double reach = kLobes * spread;
    axis.taps = static_cast<int>(std::ceil(2.0 * reach)) + 1;
    axis.start.resize(static_cast<std::size_t>(count));
    axis.weights.assign(static_cast<std::size_t>(count) * axis.taps, 0.0);
    std::vector<double> raw(static_cast<std::size_t>(axis.taps));
    for (int i = 0; i < count; ++i) {
        const double centre = (first + i + 0.5) * step - 0.5;
        const int low = static_cast<int>(std::ceil(centre - reach));
        const int lowest = std::clamp(low, 0, axis.shrunk - 1);
        int highest = lowest;
        double sum = 0.0;
        std::fill(raw.begin(), raw.end(), 0.0);
        // Every tap lands on a pixel of the picture (clamped); the taps are
        // gathered onto the pixels they read, lowest first.
        for (int k = 0; k < axis.taps; ++k) {
            const int pixel = low + k;
            const double w = lanczos3((pixel - centre) / spread);
            const int at = std::clamp(pixel, 0, axis.shrunk - 1) - lowest;
            raw[static_cast<std::size_t>(at)] += w;
            highest = std::max(highest, at + lowest);
        }
        for (int k = 0; k <= highest - lowest; ++k) sum += raw[static_cast<std::size_t>(k)];
        axis.start[static_cast<std::size_t>(i)] = lowest;
        double* weights = &axis.weights[static_cast<std::size_t>(i) * axis.taps];
        for (int k = 0; k <= highest - lowest; ++k) weights[k] = raw[static_cast<std::size_t>(k)] / sum;
    }
    return axis;
}

// The last shrunk pixel output pixel i (of the window) reads.
int last_read(const ResampleAxis& axis, int i) {
    return std::min(axis.shrunk - 1, axis.start[static_cast<std::size_t>(i)] + axis.taps - 1);
}

// The shrunk row in box_sums, averaged, filtered across into the ring's
// slot for shrunk row `row`.
void filter_across(Resampler* r, int row) {
    const ResampleAxis& a = r->across;
    for (int column = 0; column < r->shrunk_columns; ++column) {
        const int first_pixel = (column + r->first_shrunk_column) * a.box;
        const double pixels = static_cast<double>(std::min(a.box, a.source - first_pixel)) * r->box_rows;
        for (std::uint32_t c = 0; c < kChannels; ++c)
            r->box_sums[static_cast<std::size_t>(column) * kChannels + c] /= pixels;
    }
    double* slot = &r->ring[static_cast<std::size_t>(row % r->ring_rows) * a.count * kChannels];
    for (int i = 0; i < a.count; ++i) {
        const int start = a.start[static_cast<std::size_t>(i)] - r->first_shrunk_column;
        const double* weights = &a.weights[static_cast<std::size_t>(i) * a.taps];
        const double* means = &r->box_sums[static_cast<std::size_t>(start) * kChannels];
        const int taps = std::min(a.taps, r->shrunk_columns - start);
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            double sum = 0.0;
            for (int k = 0; k < taps; ++k) sum += weights[k] * means[static_cast<std::size_t>(k) * kChannels + c];
            slot[static_cast<std::size_t>(i) * kChannels + c] = sum;
        }
    }
}

// Output rows of the window whose last shrunk row has come.
void filter_down(Resampler* r) {
    const ResampleAxis& d = r->down;
    const int width = r->across.count;
    while (r->next_out_row < d.count && last_read(d, r->next_out_row) < r->shrunk_rows_made) {
        const int i = r->next_out_row;
        const int start = d.start[static_cast<std::size_t>(i)];
        const int taps = std::min(d.taps, d.shrunk - start);
        const double* weights = &d.weights[static_cast<std::size_t>(i) * d.taps];
        std::uint8_t* out = &r->out[static_cast<std::size_t>(i) * width * kChannels];
        for (int x = 0; x < width * static_cast<int>(kChannels); ++x) {
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
                sum += weights[k] * r->ring[static_cast<std::size_t>((start + k) % r->ring_rows) * width * kChannels +
                                            static_cast<std::size_t>(x)];
            out[x] = srgb_linear_to_byte(sum);
        }
        ++r->next_out_row;
    }
}

}  // namespace

bool resampler_start(Resampler* r, int width, int height, int target_width, int target_height, const PixelRect& window,
                     bool words) {
    if (width <= 0 || height <= 0 || target_width <= 0 || target_height <= 0 || window.width <= 0 ||
        window.height <= 0 || window.x < 0 || window.y < 0 || window.x + window.width > target_width ||
        window.y + window.height > target_height)
        return false;
    *r = Resampler{};
    r->across = make_axis(width, target_width, window.x, window.width);
    r->down = make_axis(height, target_height, window.y, window.height);
    r->words = words;
    r->first_shrunk_column = r->across.start[0];
    r->shrunk_columns = last_read(r->across, r->across.count - 1) - r->first_shrunk_column + 1;
    r->box_sums.assign(static_cast<std::size_t>(r->shrunk_columns) * kChannels, 0.0);
    r->ring_rows = r->down.taps;
    r->ring.assign(static_cast<std::size_t>(r->ring_rows) * r->across.count * kChannels, 0.0);
    r->out.assign(static_cast<std::size_t>(window.width) * window.height * kChannels, 0);
    return true;
}

void resampler_rows_needed(const Resampler& r, int* last_row_plus_one) {
    const int last_shrunk = last_read(r.down, r.down.count - 1);
    *last_row_plus_one = std::min(r.down.source, (last_shrunk + 1) * r.down.box);
}

void resampler_push_row(Resampler* r, const void* row) {
    int needed = 0;
    resampler_rows_needed(*r, &needed);
    if (r->rows_seen >= needed) return;
    const int shrunk_row = r->rows_seen / r->down.box;
    ++r->rows_seen;
    // Rows above the first the window reads are not summed.
    if (shrunk_row >= r->down.start[0]) {
        const double* linear = r->words ? srgb_word_to_linear() : srgb_byte_to_linear();
        const ResampleAxis& a = r->across;
        const int first = r->first_shrunk_column * a.box;
        const int last = std::min(a.source, (r->first_shrunk_column + r->shrunk_columns) * a.box);
        const auto* bytes = static_cast<const std::uint8_t*>(row);
        std::uint16_t word[kChannels];
        for (int x = first; x < last; ++x) {
            double* sums = &r->box_sums[static_cast<std::size_t>(x / a.box - r->first_shrunk_column) * kChannels];
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                const std::size_t at = static_cast<std::size_t>(x) * kChannels + c;
                if (r->words) {
                    std::memcpy(&word[c], bytes + at * 2, 2);
                    sums[c] += linear[word[c]];
                } else {
                    sums[c] += linear[bytes[at]];
                }
            }
        }
        ++r->box_rows;
    }
    const bool box_full = r->rows_seen % r->down.box == 0 || r->rows_seen == r->down.source;
    if (!box_full) return;
    if (shrunk_row >= r->down.start[0]) {
        filter_across(r, shrunk_row);
        std::fill(r->box_sums.begin(), r->box_sums.end(), 0.0);
        r->box_rows = 0;
    }
    r->shrunk_rows_made = shrunk_row + 1;
    filter_down(r);
}

bool resampler_done(const Resampler& r) { return r.next_out_row == r.down.count; }
