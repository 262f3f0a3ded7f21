/*
 * Turns a decoded preview into PNG bytes in memory through a chain of libvips images: wrap, crop,
 * enlarge, encode. The options are checked first, and a failure at any step leaves the caller's
 * record empty. On success the caller owns the buffer until png_bytes_release.
 */
#include "view/view.h"

#include <vips/vips.h>

#include "common/values.h"
#include "vicline.h"

namespace {

// One slot for each image view_png holds: wrapped, cropped and enlarged.
constexpr int kSteps = 3;

}  // namespace

// The single ranges are tested before the products, so the multiplications work on small numbers.
// Aspect 2:1 at scale 16 gives 32 and passes; 3:1 at scale 11 gives 33 and fails.
bool view_options_valid(const ViewOptions& options) {
    return options.aspect_width >= 1 && options.aspect_width <= kMaxAspect && options.aspect_height >= 1 &&
           options.aspect_height <= kMaxAspect && options.scale >= 1 && options.scale <= kMaxViewScale &&
           options.aspect_width * options.scale <= kMaxViewFactor &&
           options.aspect_height * options.scale <= kMaxViewFactor;
}

ViewOptions view_default_options() { return ViewOptions{2, 1, 1, true, *vicline_palette_named("default")}; }

bool view_png(const std::uint8_t* preview, const ViewOptions& options, PngBytes* png) {
    *png = PngBytes{nullptr, 0};
    if (!preview || !view_options_valid(options)) return false;
    VipsImage* scope = vips_image_new();
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(VIPS_OBJECT(scope), kSteps));
    const int width = options.swatches ? VICLINE_PREVIEW_WIDTH : VICLINE_WIDTH;
    // libvips wraps `preview` without copying it, so the caller must keep it alive until this
    // function returns. At 2:1, scale 1, the PNG is 240 pixels wide with swatches and 176 without.
    const bool ok = (t[0] = vips_image_new_from_memory(preview, VICLINE_PREVIEW_BYTES, VICLINE_PREVIEW_WIDTH,
                                                       VICLINE_HEIGHT, VICLINE_CHANNELS, VIPS_FORMAT_UCHAR)) !=
                        nullptr &&
                    vips_crop(t[0], &t[1], 0, 0, width, VICLINE_HEIGHT, nullptr) == 0 &&
                    vips_zoom(t[1], &t[2], static_cast<int>(options.aspect_width * options.scale),
                              static_cast<int>(options.aspect_height * options.scale), nullptr) == 0 &&
                    vips_pngsave_buffer(t[2], &png->data, &png->size, "strip", TRUE, nullptr) == 0;
    // Releases the images held in `t` too, however far the chain got.
    g_object_unref(scope);
    vips_error_clear();
    if (!ok) *png = PngBytes{nullptr, 0};
    return ok;
}

void png_bytes_release(PngBytes* png) {
    g_free(png->data);
    *png = PngBytes{nullptr, 0};
}
