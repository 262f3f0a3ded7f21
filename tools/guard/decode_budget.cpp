#include "guard/decode_budget.h"

#include <cmath>

namespace {

// What the rest of the chain holds (the linear-light float rows the
// resampler works on), by the size of the part used (the crop, or the whole)
// as decoded: measured on wide and tall pictures of every format, rounded
// up; and the sequential reader's cache of whole decoded rows.
constexpr double kPipelineBytesPerColumn = 14000.0;
constexpr double kPipelineBytesPerRow = 400.0;
constexpr double kCachedRows = 16.0;
constexpr double kFloatCheckCopies = 1.0;
constexpr double kLeastBands = 3.0;

}  // namespace

std::uint64_t memory_estimate(std::size_t file_bytes, const DecodeCost& cost, const DecodeShape& shape) {
    const double frame = shape.width * shape.height * shape.bands * shape.sample_bytes;
    const double copies =
        (shape.progressive ? cost.progressive_copies : cost.copies) + (shape.floating ? kFloatCheckCopies : 0.0);
    const double rows = kCachedRows * std::ceil(shape.width / shape.shrink) * shape.bands * shape.sample_bytes;
    const double chain = kPipelineBytesPerColumn * std::ceil(shape.used_width / shape.shrink) +
                         kPipelineBytesPerRow * std::ceil(shape.used_height / shape.shrink) + rows;
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(file_bytes) + copies * frame + chain));
}

std::uint64_t webp_least_estimate(std::size_t file_bytes, std::uint32_t width, std::uint32_t height) {
    return memory_estimate(file_bytes, kWebpCost,
                           DecodeShape{static_cast<double>(width), static_cast<double>(height), kLeastBands, 1.0, false,
                                       false, 1.0, 0.0, 0.0});
}
