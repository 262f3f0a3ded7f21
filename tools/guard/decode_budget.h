// The memory a picture's decoding takes, estimated from its header before
// any pixel is decoded, so that a small file claiming a huge picture is
// refused before the image library allocates for it. Plain arithmetic,
// without the image library: vicline-prep and the web page estimate alike.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint64_t kBytesPerMegabyte = 1'000'000;

// The memory a picture may take unless the caller says otherwise: its file
// and the estimate of its decoding. With the program's own, every picture
// taken peaks under 200 MB, and a 48-megapixel camera JPEG is taken.
constexpr std::uint64_t kDefaultMaxMemory = 160 * kBytesPerMegabyte;

// Pixels a picture may have unless the caller says otherwise: room for the
// largest camera and phone pictures, while a header claiming more is refused.
constexpr std::uint64_t kDefaultMaxPixels = 100'000'000;

// What decoding holds in memory beyond the file, in copies of the whole
// picture at its header's size and samples (width x height x bands x bytes
// per sample): for the decoders that hold it all (a progressive JPEG's
// coefficients, two bytes each; an interlaced PNG's rows; libwebp's, giflib's
// and libheif's frames), measured with their working buffers, rounded up.
// Streaming decoders hold a part only, which the pipeline's figure in
// memory_estimate covers.
struct DecodeCost {
    double copies;              // sequential, or the format's only mode
    double progressive_copies;  // a progressive JPEG, an interlaced PNG
};
constexpr DecodeCost kJpegCost = {0.0, 2.0};
constexpr DecodeCost kPngCost = {0.0, 1.0};
constexpr DecodeCost kNetpbmCost = {0.5, 0.5};
constexpr DecodeCost kWebpCost = {3.5, 3.5};
constexpr DecodeCost kTiffCost = {0.5, 0.5};
constexpr DecodeCost kGifCost = {1.5, 1.5};
constexpr DecodeCost kHeifCost = {2.0, 2.0};  // HEIC and AVIF
constexpr DecodeCost kPamCost = {0.0, 0.0};   // read in place from the file's bytes

// The picture as its header tells it. Sizes in the file's orientation;
// `shrink` the reduced scale a JPEG is decoded at, `used_width` x
// `used_height` the part resampled at full scale; floating-point samples are
// held whole once more, to be looked through for NaN and infinity.
struct DecodeShape {
    double width, height, bands, sample_bytes;
    bool progressive, floating;
    double shrink, used_width, used_height;
};

// The memory a picture takes: its file, what the decoder holds, and what the
// chain after it holds for the picture as decoded (a JPEG's reduced scale).
std::uint64_t memory_estimate(std::size_t file_bytes, const DecodeCost& cost, const DecodeShape& shape);

// The least a WebP canvas of width x height takes, known from its first
// chunk alone: three bands, and nothing of the chain after the decoder.
std::uint64_t webp_least_estimate(std::size_t file_bytes, std::uint32_t width, std::uint32_t height);
