/*
 * Makes a PNG in memory from an RGB preview: it checks the picture and the options, packs the rows
 * into one block, then crops, enlarges and encodes it through libvips. The bytes come back in the
 * library's memory, which png_bytes_release frees. A failure gives false and an empty PngBytes
 * without a reason, as the library's error text is cleared.
 */
#include "photo/view.h"

#include <cstring>

#include <vips/vips.h>

#include "common/values.h"
#include "encoder/records.h"
#include "image/heap.h"

namespace {

constexpr int kSteps = 3;

}  // namespace

bool view_options_valid(const ViewOptions& options) {
    // The products are bounded as well because view_png enlarges by them: an aspect of 2 to 1 at
    // scale 3 turns each pixel into a block 6 wide and 3 high.
    return options.aspect_width >= 1 && options.aspect_width <= kMaxAspect && options.aspect_height >= 1 &&
           options.aspect_height <= kMaxAspect && options.scale >= 1 && options.scale <= kMaxViewScale &&
           options.aspect_width * options.scale <= kMaxViewFactor &&
           options.aspect_height * options.scale <= kMaxViewFactor;
}

ViewOptions view_default_options() { return ViewOptions{2, 1, 1, true}; }

bool view_png(const Image* preview, const ViewOptions& options, PngBytes* png) {
    *png = PngBytes{nullptr, 0};
    if (!preview || preview->kind != PIXEL_RGB || preview->width != kPreviewWidth || preview->height != kLines ||
        !view_options_valid(options))
        return false;
    // The preview's rows are separate blocks; the library wants one.
    const std::size_t row_bytes = std::size_t{kPreviewWidth} * kChannels;
    const std::size_t bytes = row_bytes * kLines;
    auto* pixels = static_cast<std::uint8_t*>(heap_alloc(bytes));
    if (!pixels) return false;
    for (std::uint32_t y = 0; y < kLines; ++y) std::memcpy(pixels + y * row_bytes, preview->rows[y], row_bytes);

    VipsImage* scope = vips_image_new();
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(VIPS_OBJECT(scope), kSteps));
    // The crop starts at the left edge, so without swatches only the first kPictureWidth columns
    // stay.
    const int width = static_cast<int>(options.swatches ? kPreviewWidth : kPictureWidth);
    bool ok = (t[0] = vips_image_new_from_memory(pixels, bytes, kPreviewWidth, kLines, kChannels,
                                                 VIPS_FORMAT_UCHAR)) != nullptr &&
              vips_crop(t[0], &t[1], 0, 0, width, kLines, nullptr) == 0 &&
              vips_zoom(t[1], &t[2], static_cast<int>(options.aspect_width * options.scale),
                        static_cast<int>(options.aspect_height * options.scale), nullptr) == 0 &&
              vips_pngsave_buffer(t[2], &png->data, &png->size, "strip", TRUE, nullptr) == 0;
    // Drops the images in `t` too. It must come before heap_release, because
    // vips_image_new_from_memory uses `pixels` without copying them.
    g_object_unref(scope);
    heap_release(pixels);
    vips_error_clear();
    if (!ok) *png = PngBytes{nullptr, 0};
    return ok;
}

// The library allocates the PNG through GLib, hence g_free, which accepts null; emptying the
// struct makes a second release harmless.
void png_bytes_release(PngBytes* png) {
    g_free(png->data);
    *png = PngBytes{nullptr, 0};
}
