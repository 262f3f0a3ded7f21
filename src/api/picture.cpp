// Pictures in memory and their portable-map files, over the reader and
// writer of the image module. The library's own pictures keep each row in a
// block of its own; a caller's is one block of packed rows, so reading copies
// the rows into it and writing lends them through a table of row addresses.
#include <cerrno>
#include <cstring>
#include <limits>

#include "api/context.h"
#include "support/image.h"
#include "image/pnm.h"

static_assert(int{VICLINE_GREY} == int{PIXEL_GREY} && int{VICLINE_RGB} == int{PIXEL_RGB} &&
              int{VICLINE_WORD} == int{PIXEL_WORD});
static_assert(sizeof(vicline_read_report::found) == kHeaderLineBytes);

namespace {

PixelKind kind_of(vicline_pixel_kind kind) { return static_cast<PixelKind>(kind); }

// The picture record and its pixels in one block, the pixels after the record.
struct PictureBlock {
    vicline_picture picture;
    alignas(std::max_align_t) unsigned char pixels[1];
};

// Bytes of the pixels of a picture, or false when they overflow.
bool pixel_count(std::uint32_t width, std::uint32_t height, vicline_pixel_kind kind, std::size_t* bytes) {
    const std::size_t per_pixel = pixel_bytes(kind_of(kind));
    if (per_pixel == 0) return false;
    const std::size_t most = std::numeric_limits<std::size_t>::max() - sizeof(PictureBlock);
    if (width != 0 && height > most / per_pixel / width) return false;
    *bytes = per_pixel * width * height;
    return true;
}

void copy_report(const LoadReport& from, vicline_read_report* to) {
    if (!to) return;
    to->error = load_error_code(from.error);
    to->kind = static_cast<vicline_pixel_kind>(from.kind);
    to->system_error = from.system_error;
    std::memcpy(to->found, from.found, sizeof to->found);
    to->width = from.width;
    to->height = from.height;
    to->max_value = from.max_value;
    to->raster_bytes = from.raster_bytes;
    to->found_bytes = from.found_bytes;
    to->sample_offset = from.sample_offset;
    to->sample = from.sample;
}

vicline_error new_picture(vicline_ctx* ctx, std::uint32_t width, std::uint32_t height, vicline_pixel_kind kind,
                          vicline_picture** out) {
    std::size_t bytes;
    if (!pixel_count(width, height, kind, &bytes)) return VICLINE_EINVAL;
    void* block = heap_take(ctx->heap, offsetof(PictureBlock, pixels) + bytes);
    if (!block) return VICLINE_ENOMEM;
    auto* whole = static_cast<PictureBlock*>(block);
    whole->picture = vicline_picture{width, height, kind, whole->pixels};
    *out = &whole->picture;
    return VICLINE_OK;
}

// Gives the library's picture as a new packed one of the caller's, releasing
// it either way.
vicline_error hand_over(vicline_ctx* ctx, Image* image, vicline_picture** out) {
    vicline_picture* picture = nullptr;
    const vicline_error error =
        new_picture(ctx, image->width, image->height, static_cast<vicline_pixel_kind>(image->kind), &picture);
    if (error == VICLINE_OK) {
        const std::size_t row_bytes = std::size_t{image->width} * pixel_bytes(image->kind);
        for (std::uint32_t y = 0; y < image->height; ++y)
            if (row_bytes > 0) std::memcpy(picture->pixels + row_bytes * y, image->rows[y], row_bytes);
        *out = picture;
    }
    image_destroy(image, ctx->heap);
    return error;
}

vicline_error finish_read(vicline_ctx* ctx, Image* image, const LoadReport& report, vicline_picture** out,
                          vicline_read_report* to) {
    copy_report(report, to);
    if (!image) {
        // A file name that could not be put together is reported as a file
        // that could not be opened, for want of memory.
        const bool no_memory = report.error == LOAD_CANNOT_OPEN && report.system_error == ENOMEM;
        if (no_memory && to) to->error = VICLINE_ENOMEM;
        return no_memory ? VICLINE_ENOMEM : load_error_code(report.error);
    }
    const vicline_error error = hand_over(ctx, image, out);
    if (to) to->error = error;
    return error;
}

// A table of the picture's row addresses for the image module, from `heap`;
// null when it cannot be had.
RowTable lend_rows(const vicline_picture* picture, const Heap& heap) {
    const std::size_t slots = std::size_t{picture->height} + 1;
    if (slots > std::numeric_limits<std::size_t>::max() / sizeof(unsigned char*)) return nullptr;
    auto rows = static_cast<RowTable>(heap_take(heap, slots * sizeof(unsigned char*)));
    if (!rows) return nullptr;
    const std::size_t row_bytes = std::size_t{picture->width} * pixel_bytes(kind_of(picture->kind));
    for (std::uint32_t y = 0; y < picture->height; ++y) rows[y] = picture->pixels + row_bytes * y;
    rows[picture->height] = nullptr;
    return rows;
}

bool picture_valid(const vicline_picture* picture) {
    std::size_t bytes;
    return picture && pixel_count(picture->width, picture->height, picture->kind, &bytes) &&
           (picture->pixels || bytes == 0);
}

}  // namespace

extern "C" {

size_t vicline_pixel_bytes(vicline_pixel_kind kind) { return pixel_bytes(kind_of(kind)); }
const char* vicline_kind_extension(vicline_pixel_kind kind) { return kind_extension(kind_of(kind)); }
const char* vicline_kind_magic(vicline_pixel_kind kind) { return kind_magic(kind_of(kind)); }

vicline_error vicline_picture_new(vicline_ctx* ctx, uint32_t width, uint32_t height, vicline_pixel_kind kind,
                                  vicline_picture** out) {
    if (!ctx || !out) return VICLINE_EINVAL;
    const CtxCall call(ctx);
    if (!call.held) return VICLINE_EBUSY;
    return new_picture(ctx, width, height, kind, out);
}

void vicline_picture_free(vicline_ctx* ctx, vicline_picture* picture) {
    if (ctx && picture) heap_release(ctx->heap, picture);
}

vicline_error vicline_picture_read(vicline_ctx* ctx, const void* data, size_t size, uint32_t max_width,
                                   uint32_t max_height, vicline_picture** out, vicline_read_report* report) {
    if (!ctx || !out || (!data && size > 0)) return VICLINE_EINVAL;
    const CtxCall call(ctx);
    if (!call.held) return VICLINE_EBUSY;
    LoadReport found;
    Image* image = image_read(data, size, &found, LoadLimits{max_width, max_height}, ctx->heap);
    return finish_read(ctx, image, found, out, report);
}

vicline_error vicline_picture_load(vicline_ctx* ctx, const char* base, uint32_t max_width, uint32_t max_height,
                                   vicline_picture** out, vicline_read_report* report) {
    if (!ctx || !out || !base) return VICLINE_EINVAL;
    const CtxCall call(ctx);
    if (!call.held) return VICLINE_EBUSY;
    LoadReport found;
    Image* image = image_load(base, &found, LoadLimits{max_width, max_height}, ctx->heap);
    return finish_read(ctx, image, found, out, report);
}

size_t vicline_picture_file_size(const vicline_picture* picture) {
    if (!picture_valid(picture)) return 0;
    const Image shape{picture->width, picture->height, kind_of(picture->kind), nullptr};
    return image_file_size(&shape);
}

vicline_error vicline_picture_write(vicline_ctx* ctx, const vicline_picture* picture, void* out, size_t capacity,
                                    size_t* written) {
    if (!ctx || !picture_valid(picture) || !out || !written) return VICLINE_EINVAL;
    const CtxCall call(ctx);
    if (!call.held) return VICLINE_EBUSY;
    if (capacity < vicline_picture_file_size(picture)) return VICLINE_EINVAL;
    RowTable rows = lend_rows(picture, ctx->heap);
    if (!rows) return VICLINE_ENOMEM;
    const Image image{picture->width, picture->height, kind_of(picture->kind), rows};
    const bool done = image_write(&image, out, capacity, written);
    heap_release(ctx->heap, rows);
    return done ? VICLINE_OK : VICLINE_EINVAL;
}

vicline_error vicline_picture_save(vicline_ctx* ctx, const vicline_picture* picture, const char* base,
                                   int* system_error) {
    int ignored;
    if (!system_error) system_error = &ignored;
    *system_error = 0;
    if (!ctx || !picture_valid(picture) || !base) return VICLINE_EINVAL;
    const CtxCall call(ctx);
    if (!call.held) return VICLINE_EBUSY;
    RowTable rows = lend_rows(picture, ctx->heap);
    if (!rows) return VICLINE_ENOMEM;
    const Image image{picture->width, picture->height, kind_of(picture->kind), rows};
    errno = 0;
    const bool saved = image_save(base, &image, system_error, ctx->heap);
    heap_release(ctx->heap, rows);
    if (saved) return VICLINE_OK;
    // image_save reports a name it could not join as ENOMEM before it opens.
    if (*system_error == ENOMEM) return VICLINE_ENOMEM;
    return VICLINE_EWRITE;
}

}  // extern "C"
