// Writes the synthetic pictures of the benchmark set into a folder: lines
// built to be hard (or easy) for the line colour search, in 88 x 400 RGB.
//
//   make_stress_pictures FOLDER [PALETTE]
//
// Colours named "palette" are the picture bytes whose linear-light value,
// after the scaling to the palette white, lies nearest to that palette
// colour's (of the built-in PALETTE, the default unless given): the lines then hold exact or near-exact ties between
// colours, which keep many candidates of a line alive until its last cell.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour/palette.h"
#include "support/image.h"
#include "image/pnm.h"

namespace {

constexpr int kByteValues = 256;

// The picture bytes that land nearest to each palette colour.
struct PaletteBytes {
    std::uint8_t colour[kPaletteSize][kChannels];
};

// Runs every byte value through the converter's own conversion and scaling,
// on a picture that holds them one after another, and picks per colour and
// channel the byte that comes nearest.
PaletteBytes palette_bytes(Image* image, const Palette& palette) {
    static_assert(kByteValues <= kPictureWidth * kLines);
    for (std::uint32_t i = 0; i < kPictureWidth * kLines; ++i)
        for (std::uint32_t c = 0; c < kChannels; ++c)
            image->rows[i / kPictureWidth][kChannels * (i % kPictureWidth) + c] =
                static_cast<std::uint8_t>(i < kByteValues ? i : 0);
    RowTable linear = linear_image_create();
    if (!linear) std::exit(1);
    picture_to_linear(image, linear, palette);
    PaletteBytes bytes{};
    for (int colour = 0; colour < kPaletteSize; ++colour)
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            std::int32_t best_gap = kLinearMax + 1;
            for (std::uint32_t v = 0; v < kByteValues; ++v) {
                const std::int32_t scaled = linear_row(linear, v / kPictureWidth)[kChannels * (v % kPictureWidth) + c];
                const std::int32_t gap = std::abs(scaled - palette.linear[colour][c]);
                if (gap < best_gap) {
                    best_gap = gap;
                    bytes.colour[colour][c] = static_cast<std::uint8_t>(v);
                }
            }
        }
    rows_destroy(linear);
    return bytes;
}

// A fixed pseudo-random sequence, so that the noise picture is the same on
// every machine.
struct Lcg {
    std::uint64_t state;
    std::uint8_t next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint8_t>(state >> 56);
    }
};

using Painter = void (*)(const PaletteBytes& palette, std::uint32_t x, std::uint32_t y, Lcg& random, std::uint8_t* out);

void copy_colour(const PaletteBytes& palette, int colour, std::uint8_t* out) {
    for (std::uint32_t c = 0; c < kChannels; ++c) out[c] = palette.colour[colour % kPaletteSize][c];
}

// Stripes two pixels wide on the multicolour pairs, cycling through the
// palette: every pair of the line lands on a palette colour.
void stripes2_pairs(const PaletteBytes& palette, std::uint32_t x, std::uint32_t, Lcg&, std::uint8_t* out) {
    copy_colour(palette, static_cast<int>(x / 2), out);
}

// The same stripes one pixel off the pairs, so that each pair straddles two
// colours.
void stripes2_offset(const PaletteBytes& palette, std::uint32_t x, std::uint32_t, Lcg&, std::uint8_t* out) {
    copy_colour(palette, static_cast<int>((x + 1) / 2), out);
}

// Two-pixel stripes whose cycle moves on by one colour every line.
void stripes2_diagonal(const PaletteBytes& palette, std::uint32_t x, std::uint32_t y, Lcg&, std::uint8_t* out) {
    copy_colour(palette, static_cast<int>(x / 2 + y), out);
}

// One-pixel stripes cycling through the palette.
void stripes1(const PaletteBytes& palette, std::uint32_t x, std::uint32_t, Lcg&, std::uint8_t* out) {
    copy_colour(palette, static_cast<int>(x), out);
}

// Sixteen flat bands, one per palette colour, 25 lines each.
void flat_palette(const PaletteBytes& palette, std::uint32_t, std::uint32_t y, Lcg&, std::uint8_t* out) {
    copy_colour(palette, static_cast<int>(y * kPaletteSize / kLines), out);
}

// Every byte drawn at random.
void noise(const PaletteBytes&, std::uint32_t, std::uint32_t, Lcg& random, std::uint8_t* out) {
    for (std::uint32_t c = 0; c < kChannels; ++c) out[c] = random.next();
}

// Red across, green down, blue against both: smooth ramps in every channel.
void gradient(const PaletteBytes&, std::uint32_t x, std::uint32_t y, Lcg&, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(x * 255 / (kPictureWidth - 1));
    out[1] = static_cast<std::uint8_t>(y * 255 / (kLines - 1));
    out[2] = static_cast<std::uint8_t>(255 - (out[0] + out[1]) / 2);
}

struct Picture {
    const char* name;
    Painter paint;
};

constexpr Picture kPictures[] = {
    {"stripes2_pairs", stripes2_pairs},
    {"stripes2_offset", stripes2_offset},
    {"stripes2_diagonal", stripes2_diagonal},
    {"stripes1", stripes1},
    {"flat_palette", flat_palette},
    {"noise", noise},
    {"gradient", gradient},
};

}  // namespace

int main(int argc, char** argv) {
    const vicline_palette* named = argc == 3 ? vicline_palette_named(argv[2]) : vicline_palette_named("default");
    if ((argc != 2 && argc != 3) || !named) {
        std::fprintf(stderr, "usage: make_stress_pictures FOLDER [PALETTE]\n");
        return 2;
    }
    Image* image = image_create(kPictureWidth, kLines, PIXEL_RGB);
    if (!image) return 1;
    const PaletteBytes palette = palette_bytes(image, make_palette(named->colour));
    int status = 0;
    for (const Picture& picture : kPictures) {
        Lcg random{1};
        for (std::uint32_t y = 0; y < kLines; ++y)
            for (std::uint32_t x = 0; x < kPictureWidth; ++x)
                picture.paint(palette, x, y, random, image->rows[y] + kChannels * x);
        const std::string base = std::string(argv[1]) + "/" + picture.name;
        if (!image_save(base.c_str(), image)) {
            std::fprintf(stderr, "make_stress_pictures: cannot write %s.ppm\n", base.c_str());
            status = 1;
        }
    }
    image_destroy(image);
    return status;
}
