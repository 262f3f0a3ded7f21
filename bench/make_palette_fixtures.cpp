// Writes the stored outputs that the tests hold the fast search to for every
// built-in palette: for each palette a few short pictures, converted by the
// literal search, their data blocks kept (not their previews).
//
//   make_palette_fixtures FOLDER PHOTO CHART
//
// PHOTO and CHART are 88 x 400 pixmaps (base names) of which a band of
// kFixtureLines lines is taken; the third picture of each palette is made
// here: stripes of that palette's own colours, the hardest lines for the
// search, as they land after the scaling to the palette's white. Writes
// FOLDER/photo.ppm, FOLDER/chart.ppm, FOLDER/stripes.NAME.ppm and
// FOLDER/PICTURE.NAME.data: the bitmap, cell, aux and screen blocks of the
// band's lines, one after another. The whole of CHART in mike-pal goes to
// FOLDER/chart-mike-pal/ as the four data files that vicline writes, which
// the programs are held to on every platform (tools/check-platforms), and
// mike-pal as an emulator's and as a GIMP palette file beside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "encoder/picture.h"
#include "support/image.h"
#include "image/pnm.h"
#include "output/data_files.h"
#include "palette_fixtures.h"

namespace {

void die(const std::string& what) {
    std::fprintf(stderr, "make_palette_fixtures: %s\n", what.c_str());
    std::exit(1);
}

// The band of a picture that the fixtures take.
Image* band_of(const char* base) {
    Image* picture = image_load(base, nullptr);
    if (!picture || picture->width != kPictureWidth || picture->kind != PIXEL_RGB)
        die(std::string("cannot read ") + base);
    Image* band = image_create(kPictureWidth, kFixtureLines, PIXEL_RGB);
    for (std::uint32_t y = 0; y < kFixtureLines; ++y)
        std::memcpy(band->rows[y], picture->rows[kFixtureFirstLine + y], kPictureWidth * kChannels);
    image_destroy(picture);
    return band;
}

// The byte whose scaled linear value lies nearest to each palette colour's.
void palette_bytes(const Palette& palette, std::uint8_t (*bytes)[kChannels]) {
    for (int colour = 0; colour < kPaletteSize; ++colour)
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            const double f = palette.linear[kPaletteWhite][c] / static_cast<double>(kLinearMax);
            std::int32_t best_gap = kLinearMax + 1;
            for (int v = 0; v < 256; ++v) {
                const auto scaled = static_cast<std::int32_t>(to_linear(static_cast<std::uint8_t>(v)) * f + 0.5);
                const std::int32_t gap = std::abs(scaled - palette.linear[colour][c]);
                if (gap < best_gap) {
                    best_gap = gap;
                    bytes[colour][c] = static_cast<std::uint8_t>(v);
                }
            }
        }
}

// Two-pixel stripes on the pairs, off them, moving on a colour a line, and
// one pixel wide, in turn line by line.
Image* stripes_of(const Palette& palette) {
    std::uint8_t bytes[kPaletteSize][kChannels];
    palette_bytes(palette, bytes);
    Image* image = image_create(kPictureWidth, kFixtureLines, PIXEL_RGB);
    for (std::uint32_t y = 0; y < kFixtureLines; ++y)
        for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
            const std::uint32_t kinds[4] = {x / 2, (x + 1) / 2, x / 2 + y, x};
            std::memcpy(image->rows[y] + kChannels * x, bytes[kinds[y % 4] % kPaletteSize], kChannels);
        }
    return image;
}

void save(const std::string& base, const Image* image) {
    if (!image_save(base.c_str(), image)) die("cannot write " + base + ".ppm");
}

void write_file(const std::string& path, const void* data, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) die("cannot write " + path);
}

void write_whole_chart(const std::string& folder, const char* chart_base, RowTable linear, Image* preview,
                       LineRecord* records) {
    const vicline_palette* mike = vicline_palette_named("mike-pal");
    const Palette palette = make_palette(mike->colour);
    Image* chart = image_load(chart_base, nullptr);
    if (!chart) die(std::string("cannot read ") + chart_base);
    picture_to_linear(chart, linear, palette);
    encode_picture(PictureBuffers{linear, records, preview, kFullStrength, &palette}, nullptr, kLines, SEARCH_LITERAL);
    image_destroy(chart);
    vicline_data data;
    pack_data(records, &data);
    const std::string dir = folder + "/chart-mike-pal/";
    write_file(dir + "bitmap.bin", data.bitmap, sizeof data.bitmap);
    write_file(dir + "cells.bin", data.cells, sizeof data.cells);
    write_file(dir + "auxreg.bin", data.aux, sizeof data.aux);
    write_file(dir + "screen.bin", data.screen, sizeof data.screen);
    std::string vpl = "# mike-pal\n", gpl = "GIMP Palette\nName: mike-pal\nColumns: 4\n#\n";
    for (int i = 0; i < kPaletteSize; ++i) {
        char line[64];
        const std::uint8_t* c = mike->colour[i];
        std::snprintf(line, sizeof line, "%02X %02X %02X 0\n", c[0], c[1], c[2]);
        vpl += line;
        std::snprintf(line, sizeof line, "%3d %3d %3d\tcolour %d\n", c[0], c[1], c[2], i);
        gpl += line;
    }
    write_file(dir + "mike-pal.vpl", vpl.data(), vpl.size());
    write_file(dir + "mike-pal.gpl", gpl.data(), gpl.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_palette_fixtures FOLDER PHOTO CHART\n");
        return 2;
    }
    const std::string folder = argv[1];
    Image* photo = band_of(argv[2]);
    Image* chart = band_of(argv[3]);
    save(folder + "/photo", photo);
    save(folder + "/chart", chart);
    RowTable linear = linear_image_create();
    Image* preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
    std::vector<LineRecord> records(kLines);
    for (std::size_t n = 0; n < vicline_palette_count(); ++n) {
        const std::string name = vicline_palette_name(n);
        const Palette palette = make_palette(vicline_palette_named(name.c_str())->colour);
        Image* stripes = stripes_of(palette);
        save(folder + "/stripes." + name, stripes);
        const struct {
            const char* picture;
            const Image* band;
        } cases[] = {{"photo", photo}, {"chart", chart}, {"stripes", stripes}};
        for (const auto& c : cases) {
            fill_fixture_picture(c.band, linear, palette);
            std::memset(records.data(), 0, sizeof(LineRecord) * kLines);
            encode_picture(PictureBuffers{linear, records.data(), preview, kFullStrength, &palette}, nullptr,
                           kFixtureLines, SEARCH_LITERAL);
            const std::string data = fixture_data(records.data());
            const std::string path = folder + "/" + c.picture + "." + name + ".data";
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(data.data(), 1, data.size(), out) != data.size() || std::fclose(out) != 0)
                die("cannot write " + path);
            std::printf("%s\n", path.c_str());
            std::fflush(stdout);
        }
        image_destroy(stripes);
    }
    write_whole_chart(folder, argv[3], linear, preview, records.data());
    image_destroy(preview);
    rows_destroy(linear);
    image_destroy(chart);
    image_destroy(photo);
    return 0;
}
