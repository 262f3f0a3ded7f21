// What the two fuzz targets of vicline-view share: options from one byte,
// and the PNG written from a preview read back and checked pixel by pixel.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vips/vips.h>

#include "view/view.h"
#include "vicline.h"

// A pixel aspect from 1:1 to 4:2 and the swatches on or off, at scale 1
// (which only multiplies the same two factors): small enough that each
// input stays fast.
inline ViewOptions fuzz_view_options(std::uint8_t selector) {
    ViewOptions options = view_default_options();
    options.aspect_width = 1 + (selector & 3u);
    options.aspect_height = 1 + (selector >> 2 & 1u);
    options.scale = 1;
    options.swatches = (selector & 0x20) == 0;
    return options;
}

// Writes the PNG of `preview` and dies unless it reads back as 8-bit RGB of
// the right size, each pixel the preview's, repeated W times across and H
// times down, times the scale.
inline void check_view_png(const std::uint8_t* preview, const ViewOptions& options) {
    PngBytes png;
    if (!view_png(preview, options, &png)) std::abort();
    VipsImage* image = vips_image_new_from_buffer(png.data, png.size, "", nullptr);
    if (!image) std::abort();
    const std::uint32_t across = options.aspect_width * options.scale, down = options.aspect_height * options.scale;
    const std::uint32_t columns = options.swatches ? VICLINE_PREVIEW_WIDTH : VICLINE_WIDTH;
    std::size_t size = 0;
    auto* pixels = static_cast<const std::uint8_t*>(vips_image_write_to_memory(image, &size));
    if (!pixels || vips_image_get_bands(image) != VICLINE_CHANNELS ||
        vips_image_get_format(image) != VIPS_FORMAT_UCHAR ||
        static_cast<std::uint32_t>(vips_image_get_width(image)) != columns * across ||
        static_cast<std::uint32_t>(vips_image_get_height(image)) != VICLINE_HEIGHT * down ||
        size != std::size_t{columns} * across * VICLINE_HEIGHT * down * VICLINE_CHANNELS)
        std::abort();
    for (std::uint32_t y = 0; y < VICLINE_HEIGHT * down; ++y)
        for (std::uint32_t x = 0; x < columns * across; ++x) {
            const std::uint8_t* got = pixels + (std::size_t{y} * columns * across + x) * VICLINE_CHANNELS;
            const std::uint8_t* wanted =
                preview + (std::size_t{y / down} * VICLINE_PREVIEW_WIDTH + x / across) * VICLINE_CHANNELS;
            if (std::memcmp(got, wanted, VICLINE_CHANNELS) != 0) std::abort();
        }
    g_free(const_cast<std::uint8_t*>(pixels));
    g_object_unref(image);
    png_bytes_release(&png);
}
