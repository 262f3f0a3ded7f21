// Picture records and row tables: creation, release, and the overflow checks
// on byte counts that come from file headers.
#include "support/image.h"

#include <limits>


// Builds and frees pictures in layers. image_create takes the record, then has rows_create take
// the pointer table and the rows; image_destroy gives back rows, table and record in that order,
// since each is reached through the next. rows_destroy relies on the null end slot, so a table
// must keep it. A failure part way releases what was already taken and gives null.
std::size_t pixel_bytes(PixelKind kind) {
    switch (kind) {
        case PIXEL_GREY: return 1;
        case PIXEL_WORD: return 4;
        case PIXEL_RGB: return kChannels;
    }
    return 0;
}

RowTable rows_create(std::uint32_t count, std::size_t row_bytes, const Heap& heap) {
    constexpr std::size_t kMaxSlots = std::numeric_limits<std::size_t>::max() / sizeof(unsigned char*);
    // The limit itself is refused to leave room for the end slot: with count at most kMaxSlots -
    // 1, (count + 1) pointers cannot wrap the size type.
    if (std::size_t{count} >= kMaxSlots) return nullptr;
    auto rows = static_cast<RowTable>(heap_take(heap, (std::size_t{count} + 1) * sizeof(unsigned char*)));
    if (!rows) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        rows[i] = static_cast<unsigned char*>(heap_take(heap, row_bytes));
        if (!rows[i]) {
            rows_destroy(rows, heap);  // stops at slot i, the null one
            return nullptr;
        }
    }
    rows[count] = nullptr;
    return rows;
}

void rows_destroy(RowTable rows, const Heap& heap) {
    if (!rows) return;
    for (RowTable slot = rows; *slot; ++slot) heap_release(heap, *slot);
    heap_release(heap, rows);
}

Image* image_create(std::uint32_t width, std::uint32_t height, PixelKind kind, const Heap& heap) {
    auto image = static_cast<Image*>(heap_take(heap, sizeof(Image)));
    if (!image) return nullptr;
    image->width = width;
    image->height = height;
    image->kind = kind;
    image->rows = nullptr;
    const std::size_t per_pixel = pixel_bytes(kind);
    // The zero test must come first, as it guards the division; comparing with the quotient finds
    // an overflow without computing the product.
    if (per_pixel == 0 || std::size_t{width} > std::numeric_limits<std::size_t>::max() / per_pixel) {
        heap_release(heap, image);
        return nullptr;
    }
    image->rows = rows_create(height, std::size_t{width} * per_pixel, heap);
    if (!image->rows) {
        heap_release(heap, image);
        return nullptr;
    }
    return image;
}

void image_destroy(Image* image, const Heap& heap) {
    if (!image) return;
    rows_destroy(image->rows, heap);
    heap_release(heap, image);
}

RowTable linear_image_create(const Heap& heap) {
    return rows_create(kLines, std::size_t{kPictureWidth} * kChannels * sizeof(std::int32_t), heap);
}
