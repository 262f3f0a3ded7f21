#include "subject/subject.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The finder works on the picture shrunk to square pixels with its shorter
// side at most this long: a face smaller than the cascade's window there
// (a twelfth of that side) is too small to matter in the frame, and the
// shrink keeps the time small on any photo.
constexpr int kBaseSide = 240;
// ... and its longer side at most this long (a longer picture is shrunk
// further), which bounds the memory taken (kSubjectWorkingBytes).
constexpr int kBaseLongest = 3 * kBaseSide;
constexpr int kChannels = 3;

// Saliency: colours in 8 levels a channel. The background's colours are
// those of at least a kBackgroundShare-th of the pixels within kEdgeWidth
// of the edge; a colour stands out by its distance in levels (summed over
// the channels) to the nearest of them, less kSameColour; a colour's rarity
// is its mean distance to every pixel's colour (times kRarityScale).
constexpr int kLevelShift = 5;
constexpr int kLevels = 256 >> kLevelShift;
constexpr int kBins = kLevels * kLevels * kLevels;
constexpr int kEdgeWidth = 2;
constexpr std::int64_t kBackgroundShare = 100;
constexpr int kSameColour = 1;
constexpr std::int64_t kRarityScale = 16;
// Sharpness is summed over a square of this radius, so that a sharp
// subject's inside counts as well as its edges; a smooth part counts as if
// it had kDetailFloor of it.
constexpr int kDetailRadius = 2;
constexpr std::int64_t kDetailFloor = 100;
// Where most stands out is measured over a square of a kRadiusPart-th of
// the frame's shorter side each way (at least kLeastRadius base pixels),
// and taken only where it is this many times the picture's mean (num /
// den); else the centre is kept.
constexpr int kRadiusPart = 4, kLeastRadius = 2;
constexpr std::int64_t kRegionNum = 1, kRegionDen = 2;
constexpr std::int64_t kStandOutNum = 3, kStandOutDen = 1;

// Grey from sRGB samples, weights in 256ths.
constexpr int kRedWeight = 77, kGreenWeight = 150, kBlueWeight = 29, kWeightShift = 8;

struct ColourPicture {
    int width, height;
    std::vector<std::uint8_t> samples;  // R G B
};

// The picture at square pixels, its shorter side at most kBaseSide and its
// longer at most kBaseLongest, each pixel the mean of the picture's pixels
// it covers.
ColourPicture base_picture(const std::uint8_t* rgb, int width, int height, int aspect_width, int aspect_height) {
    const std::int64_t true_width = std::int64_t{width} * aspect_width,
                       true_height = std::int64_t{height} * aspect_height;
    const std::int64_t shorter = std::min(true_width, true_height), longer = std::max(true_width, true_height);
    const std::int64_t side = std::min<std::int64_t>({shorter, kBaseSide, kBaseLongest * shorter / longer});
    const int base_width = static_cast<int>(std::max<std::int64_t>(1, true_width * side / shorter));
    const int base_height = static_cast<int>(std::max<std::int64_t>(1, true_height * side / shorter));
    ColourPicture out{base_width, base_height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(base_width) * base_height * kChannels)};
    for (int y = 0; y < base_height; ++y) {
        const int top = static_cast<int>(std::int64_t{y} * height / base_height);
        const int bottom = std::max(top + 1, static_cast<int>(std::int64_t{y + 1} * height / base_height));
        for (int x = 0; x < base_width; ++x) {
            const int left = static_cast<int>(std::int64_t{x} * width / base_width);
            const int right = std::max(left + 1, static_cast<int>(std::int64_t{x + 1} * width / base_width));
            std::uint32_t sums[kChannels] = {0, 0, 0};
            for (int v = top; v < bottom; ++v)
                for (int u = left; u < right; ++u)
                    for (int c = 0; c < kChannels; ++c)
                        sums[c] += rgb[(static_cast<std::size_t>(v) * width + u) * kChannels + c];
            const std::uint32_t count = static_cast<std::uint32_t>((bottom - top) * (right - left));
            for (int c = 0; c < kChannels; ++c)
                out.samples[(static_cast<std::size_t>(y) * base_width + x) * kChannels + c] =
                    static_cast<std::uint8_t>((sums[c] + count / 2) / count);
        }
    }
    return out;
}

GreyPicture grey_of(const ColourPicture& picture) {
    GreyPicture out{picture.width, picture.height,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(picture.width) * picture.height)};
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        const std::uint8_t* p = &picture.samples[i * kChannels];
        out.samples[i] = static_cast<std::uint8_t>(
            (kRedWeight * p[0] + kGreenWeight * p[1] + kBlueWeight * p[2] + (1 << (kWeightShift - 1))) >> kWeightShift);
    }
    return out;
}

int bin_of(const std::uint8_t* p) {
    return ((p[0] >> kLevelShift) * kLevels + (p[1] >> kLevelShift)) * kLevels + (p[2] >> kLevelShift);
}

// The map summed over a square of `radius` around each pixel (cut at the
// edges), so that a pixel's value tells how much stands out near it.
std::vector<std::int64_t> box_sums(const std::vector<std::int64_t>& map, int width, int height, int radius) {
    const int stride = width + 1;
    std::vector<std::int64_t> table(static_cast<std::size_t>(stride) * (height + 1), 0);
    for (int y = 0; y < height; ++y) {
        std::int64_t row = 0;
        for (int x = 0; x < width; ++x) {
            row += map[static_cast<std::size_t>(y) * width + x];
            table[static_cast<std::size_t>(y + 1) * stride + x + 1] =
                table[static_cast<std::size_t>(y) * stride + x + 1] + row;
        }
    }
    std::vector<std::int64_t> out(map.size());
    for (int y = 0; y < height; ++y) {
        const int top = std::max(0, y - radius), bottom = std::min(height, y + radius + 1);
        for (int x = 0; x < width; ++x) {
            const int left = std::max(0, x - radius), right = std::min(width, x + radius + 1);
            out[static_cast<std::size_t>(y) * width + x] = table[static_cast<std::size_t>(bottom) * stride + right] -
                                                           table[static_cast<std::size_t>(bottom) * stride + left] -
                                                           table[static_cast<std::size_t>(top) * stride + right] +
                                                           table[static_cast<std::size_t>(top) * stride + left];
        }
    }
    return out;
}

// How much each pixel stands out: the rarity of its colour in the picture,
// times one more than its distance from the colours along the picture's
// edge (the background, as a rule, reaches the edge and the subject does
// not), times how sharp the picture is around it (a subject in focus before
// a blurred background).
std::vector<std::int64_t> saliency(const ColourPicture& picture, const GreyPicture& grey) {
    const int w = picture.width, h = picture.height;
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    std::vector<std::int64_t> edge_counts(kBins, 0);
    std::int64_t edge_total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < kEdgeWidth || y < kEdgeWidth || x >= w - kEdgeWidth || y >= h - kEdgeWidth) {
                ++edge_counts[bin_of(&picture.samples[(static_cast<std::size_t>(y) * w + x) * kChannels])];
                ++edge_total;
            }
    std::vector<int> background;
    for (int b = 0; b < kBins; ++b)
        if (edge_counts[b] * kBackgroundShare >= edge_total) background.push_back(b);
    std::vector<std::int64_t> distance(kBins, 0);
    for (int b = 0; b < kBins; ++b) {
        int nearest = 3 * kLevels;
        for (int o : background)
            nearest = std::min(nearest, std::abs(b / (kLevels * kLevels) - o / (kLevels * kLevels)) +
                                            std::abs(b / kLevels % kLevels - o / kLevels % kLevels) +
                                            std::abs(b % kLevels - o % kLevels));
        distance[b] = std::max(0, nearest - kSameColour);
    }
    // Rarity: a colour's mean distance to every pixel's colour.
    std::vector<std::int64_t> counts(kBins, 0);
    for (std::size_t i = 0; i < pixels; ++i) ++counts[bin_of(&picture.samples[i * kChannels])];
    std::vector<int> used;
    for (int b = 0; b < kBins; ++b)
        if (counts[b] != 0) used.push_back(b);
    std::vector<std::int64_t> rarity(kBins, 0);
    for (int b : used) {
        std::int64_t sum = 0;
        for (int o : used)
            sum += counts[o] *
                   (std::abs(b / (kLevels * kLevels) - o / (kLevels * kLevels)) +
                    std::abs(b / kLevels % kLevels - o / kLevels % kLevels) + std::abs(b % kLevels - o % kLevels));
        rarity[b] = sum * kRarityScale / static_cast<std::int64_t>(pixels);
    }
    // Sharpness: the grey's differences across and down, summed over a square.
    std::vector<std::int64_t> edge(pixels, 0);
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const std::uint8_t* g = &grey.samples[static_cast<std::size_t>(y) * w + x];
            edge[static_cast<std::size_t>(y) * w + x] = std::abs(g[1] - g[-1]) + std::abs(g[w] - g[-w]);
        }
    const std::vector<std::int64_t> detail = box_sums(edge, w, h, kDetailRadius);
    std::vector<std::int64_t> out(pixels, 0);
    for (std::size_t i = 0; i < pixels; ++i)
        out[i] = rarity[bin_of(&picture.samples[i * kChannels])] *
                 (distance[bin_of(&picture.samples[i * kChannels])] + 1) * (detail[i] + kDetailFloor);
    return out;
}

// One axis of the frame's place: the picture is `length` long there, the
// frame `frame` long, and the base picture `base` long.
struct Axis {
    int length, frame, base;
    int spare() const { return length - frame; }
    int centred() const { return spare() / 2; }
    int clamp(int start) const { return std::clamp(start, 0, spare()); }
    // A base picture's coordinate in the picture's pixels, rounded down or up.
    int down(int b) const { return static_cast<int>(std::int64_t{b} * length / base); }
    int up(int b) const { return static_cast<int>((std::int64_t{b} * length + base - 1) / base); }
    int to_base(int p) const { return static_cast<int>(std::int64_t{p} * base / length); }
};

struct Span {
    int start, end;  // in the picture's pixels along one axis
};

// The start along the axis that keeps all the spans if they fit (centred on
// them), else the most spans whole, then the most of their length whole,
// then the nearest to their centre.
int place_on_spans(const Axis& axis, const std::vector<Span>& spans) {
    int first = axis.length, last = 0;
    for (const Span& s : spans) {
        first = std::min(first, s.start);
        last = std::max(last, s.end);
    }
    const int middle2 = first + last;  // twice the spans' centre
    if (last - first <= axis.frame) return axis.clamp((middle2 - axis.frame) / 2);
    int best = axis.centred();
    long best_whole = -1, best_length = -1, best_off = 0;
    for (int start = 0; start <= axis.spare(); ++start) {
        long whole = 0, length = 0;
        for (const Span& s : spans)
            if (s.start >= start && s.end <= start + axis.frame) {
                ++whole;
                length += s.end - s.start;
            }
        const long off = std::labs(2L * start + axis.frame - middle2);
        if (whole > best_whole ||
            (whole == best_whole && (length > best_length || (length == best_length && off < best_off)))) {
            best = start;
            best_whole = whole;
            best_length = length;
            best_off = off;
        }
    }
    return best;
}

// The centre, weighed by the map, of the pixels reached from `start`
// through pixels of at least `least` (across and down), in twice the
// pixels' coordinates (a pixel's centre is odd).
struct Centre {
    std::int64_t x2, y2;
};

Centre region_centre(const std::vector<std::int64_t>& map, int width, int height, std::size_t start,
                     std::int64_t least) {
    std::vector<std::uint8_t> seen(map.size(), 0);
    std::vector<std::size_t> todo{start};
    seen[start] = 1;
    std::int64_t weight = 0, x_sum = 0, y_sum = 0;
    while (!todo.empty()) {
        const std::size_t i = todo.back();
        todo.pop_back();
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        // In units of `least`, so that the sums stay far within 64 bits.
        const std::int64_t w = map[i] / std::max<std::int64_t>(1, least);
        weight += w;
        x_sum += w * (2 * x + 1);
        y_sum += w * (2 * y + 1);
        const std::size_t next[] = {x > 0 ? i - 1 : i, x + 1 < width ? i + 1 : i, y > 0 ? i - width : i,
                                    y + 1 < height ? i + width : i};
        for (std::size_t n : next)
            if (!seen[n] && map[n] >= least) {
                seen[n] = 1;
                todo.push_back(n);
            }
    }
    return Centre{x_sum / weight, y_sum / weight};
}

}  // namespace

SubjectChoice subject_frame(const std::uint8_t* rgb, int width, int height, int aspect_width, int aspect_height,
                            int frame_width, int frame_height, const FaceCascades* cascades) {
    frame_width = std::clamp(frame_width, 1, width);
    frame_height = std::clamp(frame_height, 1, height);
    SubjectChoice choice{(width - frame_width) / 2, (height - frame_height) / 2, SUBJECT_NONE, {}};
    if (width == frame_width && height == frame_height) return choice;
    const ColourPicture base = base_picture(rgb, width, height, aspect_width, aspect_height);
    const GreyPicture grey = grey_of(base);
    const Axis across{width, frame_width, base.width}, down{height, frame_height, base.height};

    if (cascades) {
        for (const SubjectBox& face : find_faces(*cascades, grey)) {
            const int x = across.down(face.x), y = down.down(face.y);
            choice.faces.push_back(
                SubjectBox{x, y, across.up(face.x + face.width) - x, down.up(face.y + face.height) - y});
        }
    }
    if (!choice.faces.empty()) {
        std::vector<Span> columns, rows;
        for (const SubjectBox& face : choice.faces) {
            columns.push_back(Span{face.x, face.x + face.width});
            rows.push_back(Span{face.y, face.y + face.height});
        }
        choice.x = place_on_spans(across, columns);
        choice.y = place_on_spans(down, rows);
        choice.kind = SUBJECT_FACES;
        return choice;
    }

    // The frame is centred on the place where most stands out nearby, if it
    // stands out clearly above the picture's mean.
    const int radius =
        std::max(kLeastRadius, std::min(across.to_base(frame_width), down.to_base(frame_height)) / kRadiusPart);
    const std::vector<std::int64_t> near = box_sums(saliency(base, grey), base.width, base.height, radius);
    std::size_t peak = 0;
    std::int64_t sum = 0;
    // The peak is sought with a mild lean to the centre, where a subject
    // mostly is: a place at the picture's corner counts half.
    std::vector<std::int64_t> weighed(near.size());
    for (std::size_t i = 0; i < near.size(); ++i) {
        const int x = static_cast<int>(i % base.width), y = static_cast<int>(i / base.width);
        const std::int64_t off = std::abs(2 * x + 1 - base.width) * std::int64_t{base.height} +
                                 std::abs(2 * y + 1 - base.height) * std::int64_t{base.width};
        const std::int64_t most = 2 * std::int64_t{base.width} * base.height;
        weighed[i] = near[i] * (2 * most - off) / (2 * most);
        sum += near[i];
        if (weighed[i] > weighed[peak]) peak = i;
    }
    const std::int64_t mean = sum / static_cast<std::int64_t>(near.size());
    if (near[peak] * kStandOutDen <= mean * kStandOutNum) return choice;
    // The frame is centred on the part around the peak that stands out at
    // least kRegionNum / kRegionDen as much (the pixels it reaches through
    // such pixels), weighed by how much each stands out.
    const Centre centre = region_centre(near, base.width, base.height, peak, near[peak] / kRegionDen * kRegionNum);
    choice.x = across.clamp(across.down(static_cast<int>(centre.x2)) / 2 - frame_width / 2);
    choice.y = down.clamp(down.down(static_cast<int>(centre.y2)) / 2 - frame_height / 2);
    choice.kind = SUBJECT_SALIENT;
    return choice;
}
