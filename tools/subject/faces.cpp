// The face finder: a cascade of boosted Haar stumps slid over a pyramid of
// the grey picture, in integers only (sums of samples, a whole square root,
// fixed-point thresholds), so that every build finds the same faces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#if VICLINE_SUBJECT_THREADS
#include <pthread.h>
#endif

#include "subject/subject.h"

namespace {

constexpr char kMagic[] = "VFC1";
constexpr std::size_t kMagicBytes = 4;
constexpr int kCascades = 2;
constexpr int kThresholdShift = 24;  // a stump's threshold is in units of 2^-24
constexpr int kMostRects = 3;

// The pyramid: each level 5/6 of the one before (in 16.16 fixed point), down
// to the cascade's window.
constexpr std::int64_t kScaleOne = 65536;
constexpr int kScaleUp = 6, kScaleDown = 5;
// Windows are tried every second pixel across and down, and one that fails
// within the first two stages is far enough from a face to skip the next.
constexpr std::size_t kSkipBelow = 1;
constexpr int kStep = 2;
// Hits grouped: two are of one face where each edge lies within a tenth of
// the sum of their smaller width and smaller height; a face needs this many
// hits.
constexpr int kGroupTenths = 10;
constexpr int kFaceNeighbours = 3;

struct Reader {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool ok = true;
    std::uint32_t unsigned_bytes(int bytes) {
        if (end - at < bytes) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint32_t{at[i]} << (8 * i);
        at += bytes;
        return value;
    }
    std::int32_t signed32() { return static_cast<std::int32_t>(unsigned_bytes(4)); }
    std::int8_t signed8() { return static_cast<std::int8_t>(unsigned_bytes(1)); }
};

bool read_cascade(Reader* in, HaarCascade* cascade) {
    cascade->window_width = static_cast<int>(in->unsigned_bytes(1));
    cascade->window_height = static_cast<int>(in->unsigned_bytes(1));
    const std::uint32_t features = in->unsigned_bytes(2), stages = in->unsigned_bytes(2);
    if (!in->ok || cascade->window_width < 3 || cascade->window_height < 3) return false;
    cascade->features.assign(features, HaarFeature{});
    for (HaarFeature& feature : cascade->features) {
        feature.count = static_cast<std::uint8_t>(in->unsigned_bytes(1));
        if (feature.count < 1 || feature.count > kMostRects) return false;
        for (int r = 0; r < feature.count; ++r) {
            HaarRect& rect = feature.rects[r];
            rect.x = static_cast<std::uint8_t>(in->unsigned_bytes(1));
            rect.y = static_cast<std::uint8_t>(in->unsigned_bytes(1));
            rect.width = static_cast<std::uint8_t>(in->unsigned_bytes(1));
            rect.height = static_cast<std::uint8_t>(in->unsigned_bytes(1));
            rect.weight = in->signed8();
            if (rect.x + rect.width > cascade->window_width || rect.y + rect.height > cascade->window_height)
                return false;
        }
    }
    cascade->stages.clear();
    cascade->stumps.clear();
    for (std::uint32_t s = 0; s < stages && in->ok; ++s) {
        HaarStage stage{static_cast<std::uint32_t>(cascade->stumps.size()), in->unsigned_bytes(2), in->signed32()};
        for (std::uint32_t i = 0; i < stage.count && in->ok; ++i) {
            HaarStump stump{static_cast<std::uint16_t>(in->unsigned_bytes(2)), in->signed32(), in->signed32(),
                            in->signed32()};
            if (stump.feature >= features) return false;
            cascade->stumps.push_back(stump);
        }
        cascade->stages.push_back(stage);
    }
    return in->ok;
}

// Sums of the samples and of their squares, (width + 1) x (height + 1), a
// row and a column of zeros first. A sum of at most 2^31 / 255 samples
// fits the 32 bits (the base picture holds far fewer).
struct Integral {
    int stride;
    std::vector<std::int32_t> sum;
    std::vector<std::int64_t> squares;
};

Integral integral(const GreyPicture& picture) {
    Integral table{picture.width + 1, {}, {}};
    const std::size_t cells = static_cast<std::size_t>(picture.width + 1) * (picture.height + 1);
    table.sum.assign(cells, 0);
    table.squares.assign(cells, 0);
    for (int y = 0; y < picture.height; ++y) {
        std::int32_t row = 0;
        std::int64_t row_squares = 0;
        for (int x = 0; x < picture.width; ++x) {
            const std::int32_t v = picture.samples[static_cast<std::size_t>(y) * picture.width + x];
            row += v;
            row_squares += v * v;
            const std::size_t at = static_cast<std::size_t>(y + 1) * table.stride + x + 1;
            table.sum[at] = table.sum[at - table.stride] + row;
            table.squares[at] = table.squares[at - table.stride] + row_squares;
        }
    }
    return table;
}

// A rectangle's corners as offsets from the window's top left in the
// table, for one table's stride: its sum is at[d] - at[c] - at[b] + at[a].
struct Corners {
    std::int32_t a, b, c, d;
    template <typename T>
    T sum(const T* at) const {
        return at[d] - at[c] - at[b] + at[a];
    }
};

Corners corners(int stride, int x, int y, int w, int h) {
    const int top = y * stride, bottom = (y + h) * stride;
    return Corners{top + x, top + x + w, bottom + x, bottom + x + w};
}

// A stump with its feature's rectangles placed for a table's stride, one
// record for the stage's loop to read in order.
struct PlacedStump {
    Corners corners[kMostRects];
    std::int32_t weights[kMostRects];  // 0 for a rectangle the feature lacks
    std::int64_t threshold;
    std::int32_t below, above;
};

// The cascade placed for a table's stride.
struct PlacedCascade {
    std::vector<PlacedStump> stumps;  // stage after stage
    Corners inner;                    // the window one pixel in from its edge
    std::int64_t inner_area;
};

PlacedCascade placed(const HaarCascade& cascade, int stride) {
    PlacedCascade out{{},
                      corners(stride, 1, 1, cascade.window_width - 2, cascade.window_height - 2),
                      std::int64_t{cascade.window_width - 2} * (cascade.window_height - 2)};
    out.stumps.reserve(cascade.stumps.size());
    for (const HaarStump& stump : cascade.stumps) {
        const HaarFeature& feature = cascade.features[stump.feature];
        PlacedStump placed_stump{{}, {0, 0, 0}, stump.threshold, stump.below, stump.above};
        for (int r = 0; r < feature.count; ++r) {
            const HaarRect& rect = feature.rects[r];
            placed_stump.corners[r] = corners(stride, rect.x, rect.y, rect.width, rect.height);
            placed_stump.weights[r] = rect.weight;
        }
        out.stumps.push_back(placed_stump);
    }
    return out;
}

// The whole square root: the double's root is correctly rounded on every
// IEEE machine, and the two loops make it the exact floor.
std::int64_t whole_root(std::int64_t value) {
    if (value <= 0) return 0;
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(value)));
    while (root * root > value) --root;
    while ((root + 1) * (root + 1) <= value) ++root;
    return root;
}

// How many stages the window whose top left is `at` (in the table)
// passes. The window's inner part gives the spread the features are
// measured against: a feature's sum is below the stump's threshold t when
// sum < t * sqrt(area * squares - total^2).
std::size_t stages_passed(const HaarCascade& cascade, const PlacedCascade& placed, const Integral& table,
                          std::size_t at) {
    const std::int32_t* sums = table.sum.data() + at;
    const std::int64_t total = placed.inner.sum(sums);
    const std::int64_t squares = placed.inner.sum(table.squares.data() + at);
    std::int64_t spread = whole_root(placed.inner_area * squares - total * total);
    if (spread == 0) spread = 1;
    const PlacedStump* stump = placed.stumps.data();
    for (std::size_t s = 0; s < cascade.stages.size(); ++s) {
        const HaarStage& stage = cascade.stages[s];
        std::int64_t value = 0;
        for (const PlacedStump* end = stump + stage.count; stump != end; ++stump) {
            const std::int32_t sum = stump->weights[0] * stump->corners[0].sum(sums) +
                                     stump->weights[1] * stump->corners[1].sum(sums) +
                                     stump->weights[2] * stump->corners[2].sum(sums);
            value += std::int64_t{sum} * (std::int64_t{1} << kThresholdShift) < stump->threshold * spread
                         ? stump->below
                         : stump->above;
        }
        if (value < stage.threshold) return s;
    }
    return cascade.stages.size();
}

// The picture shrunk to width x height, each pixel the mean of the
// picture's pixels it covers.
GreyPicture shrink(const GreyPicture& picture, int width, int height) {
    GreyPicture out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        const int top = static_cast<int>(std::int64_t{y} * picture.height / height);
        const int bottom = std::max(top + 1, static_cast<int>(std::int64_t{y + 1} * picture.height / height));
        for (int x = 0; x < width; ++x) {
            const int left = static_cast<int>(std::int64_t{x} * picture.width / width);
            const int right = std::max(left + 1, static_cast<int>(std::int64_t{x + 1} * picture.width / width));
            std::uint32_t sum = 0;
            for (int v = top; v < bottom; ++v)
                for (int u = left; u < right; ++u)
                    sum += picture.samples[static_cast<std::size_t>(v) * picture.width + u];
            const std::uint32_t count = static_cast<std::uint32_t>((bottom - top) * (right - left));
            out.samples[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }
    return out;
}

// The windows that pass, over every level of the pyramid, in the picture's
// pixels.
std::vector<SubjectBox> cascade_hits(const HaarCascade& cascade, const GreyPicture& picture) {
    std::vector<SubjectBox> hits;
    for (std::int64_t scale = kScaleOne;; scale = scale * kScaleUp / kScaleDown) {
        const int width = static_cast<int>(picture.width * kScaleOne / scale);
        const int height = static_cast<int>(picture.height * kScaleOne / scale);
        if (width < cascade.window_width || height < cascade.window_height) break;
        const GreyPicture level = scale == kScaleOne ? picture : shrink(picture, width, height);
        const Integral table = integral(level);
        const PlacedCascade features = placed(cascade, table.stride);
        for (int y = 0; y + cascade.window_height <= height; y += kStep)
            for (int x = 0; x + cascade.window_width <= width; x += kStep) {
                const std::size_t passed =
                    stages_passed(cascade, features, table, static_cast<std::size_t>(y) * table.stride + x);
                if (passed <= kSkipBelow) x += kStep;
                if (passed == cascade.stages.size())
                    hits.push_back(SubjectBox{static_cast<int>(x * scale / kScaleOne),
                                              static_cast<int>(y * scale / kScaleOne),
                                              static_cast<int>(cascade.window_width * scale / kScaleOne),
                                              static_cast<int>(cascade.window_height * scale / kScaleOne)});
            }
    }
    return hits;
}

bool same_face(const SubjectBox& a, const SubjectBox& b) {
    const int room = std::min(a.width, b.width) + std::min(a.height, b.height);
    return kGroupTenths * std::abs(a.x - b.x) <= room && kGroupTenths * std::abs(a.y - b.y) <= room &&
           kGroupTenths * std::abs(a.x + a.width - b.x - b.width) <= room &&
           kGroupTenths * std::abs(a.y + a.height - b.y - b.height) <= room;
}

int root_of(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// The hits in groups of one face each; a group of at least kFaceNeighbours
// gives its mean rectangle.
std::vector<SubjectBox> group_hits(const std::vector<SubjectBox>& hits) {
    const int n = static_cast<int>(hits.size());
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (same_face(hits[i], hits[j])) parent[root_of(parent, i)] = root_of(parent, j);
    std::vector<std::int64_t> sums(static_cast<std::size_t>(n) * 5, 0);
    for (int i = 0; i < n; ++i) {
        std::int64_t* group = &sums[static_cast<std::size_t>(root_of(parent, i)) * 5];
        group[0] += hits[i].x;
        group[1] += hits[i].y;
        group[2] += hits[i].width;
        group[3] += hits[i].height;
        group[4] += 1;
    }
    std::vector<SubjectBox> faces;
    for (int i = 0; i < n; ++i) {
        const std::int64_t* group = &sums[static_cast<std::size_t>(i) * 5];
        const std::int64_t count = group[4];
        if (count < kFaceNeighbours) continue;
        faces.push_back(SubjectBox{static_cast<int>(group[0] / count), static_cast<int>(group[1] / count),
                                   static_cast<int>(group[2] / count), static_cast<int>(group[3] / count)});
    }
    return faces;
}

GreyPicture mirrored(const GreyPicture& picture) {
    GreyPicture out = picture;
    for (int y = 0; y < picture.height; ++y) {
        auto row = out.samples.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
        std::reverse(row, row + picture.width);
    }
    return out;
}

bool overlap(const SubjectBox& a, const SubjectBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// One run of a cascade over the picture, as a thread takes it.
struct CascadeRun {
    const HaarCascade* cascade;
    const GreyPicture* picture;
    std::vector<SubjectBox> faces;
};

void run_cascade(CascadeRun* run) { run->faces = group_hits(cascade_hits(*run->cascade, *run->picture)); }

#if VICLINE_SUBJECT_THREADS
// The stack of each thread a run takes: explicit and small (a run keeps its
// tables on the heap), since the system's default is counted whole by an
// address-space limit.
constexpr std::size_t kRunStackBytes = 256 * 1024;

void* run_cascade_thread(void* run) {
    run_cascade(static_cast<CascadeRun*>(run));
    return nullptr;
}
#endif

}  // namespace

bool face_cascades_read(const std::uint8_t* data, std::size_t size, FaceCascades* out) {
    if (!data || size < kMagicBytes + 1 || std::memcmp(data, kMagic, kMagicBytes) != 0) return false;
    Reader in{data + kMagicBytes, data + size};
    if (static_cast<int>(in.unsigned_bytes(1)) != kCascades) return false;
    return read_cascade(&in, &out->frontal) && read_cascade(&in, &out->profile) && in.at == in.end;
}

std::vector<SubjectBox> find_faces(const FaceCascades& cascades, const GreyPicture& picture) {
    // Three runs: frontal, profile, and profile on the mirror image (a face
    // turned the other way), side by side where the build has threads and
    // the system gives them (a run it refuses is done on this thread); the
    // results are taken in that order whatever finishes first.
    const GreyPicture mirror = mirrored(picture);
    CascadeRun runs[3] = {
        {&cascades.frontal, &picture, {}}, {&cascades.profile, &picture, {}}, {&cascades.profile, &mirror, {}}};
#if VICLINE_SUBJECT_THREADS
    pthread_attr_t attributes;
    const bool made = pthread_attr_init(&attributes) == 0;
    const bool sized = made && pthread_attr_setstacksize(&attributes, kRunStackBytes) == 0;
    pthread_t threads[2];
    bool started[2] = {false, false};
    for (int i = 0; i < 2; ++i)
        started[i] = sized && pthread_create(&threads[i], &attributes, run_cascade_thread, &runs[i + 1]) == 0;
    if (made) pthread_attr_destroy(&attributes);
    run_cascade(&runs[0]);
    for (int i = 0; i < 2; ++i) {
        if (started[i])
            pthread_join(threads[i], nullptr);
        else
            run_cascade(&runs[i + 1]);
    }
#else
    for (CascadeRun& run : runs) run_cascade(&run);
#endif
    for (SubjectBox& face : runs[2].faces) face.x = picture.width - face.x - face.width;
    // A face seen by more than one is kept once, as the first saw it.
    std::vector<SubjectBox> faces;
    for (const CascadeRun& run : runs)
        for (const SubjectBox& face : run.faces)
            if (std::none_of(faces.begin(), faces.end(), [&](const SubjectBox& kept) { return overlap(kept, face); }))
                faces.push_back(face);
    return faces;
}
