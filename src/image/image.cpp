// Picture records and row tables: creation, release, and the overflow checks
// on byte counts that come from file headers.
#include "image/image.h"

#include <limits>

#include "image/heap.h"

// An image is a record, a row table and one block per row, all taken from the heap. The table
// stores no count: a null slot after the last row ends it, and release walks to that slot.
// Creation gives back whatever it had taken when a later step fails, and returns null.
std::size_t pixel_bytes(PixelKind kind) {
    switch (kind) {
        case PIXEL_GREY: return 1;
        case PIXEL_WORD: return 4;
        case PIXEL_RGB: return kChannels;
    }
    return 0;
}

RowTable rows_create(std::uint32_t count, std::size_t row_bytes) {
    constexpr std::size_t kMaxSlots = std::numeric_limits<std::size_t>::max() / sizeof(unsigned char*);
    // Keeps count + 1 slots within size_t: with 32-bit sizes and pointers the limit is 1073741823,
    // so 1073741822 rows still pass and ask for 4294967292 bytes.
    if (std::size_t{count} >= kMaxSlots) return nullptr;
    auto rows = static_cast<RowTable>(heap_alloc((std::size_t{count} + 1) * sizeof(unsigned char*)));
    if (!rows) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        rows[i] = static_cast<unsigned char*>(heap_alloc(row_bytes));
        if (!rows[i]) {
            rows_destroy(rows);  // stops at slot i, the null one
            return nullptr;
        }
    }
    rows[count] = nullptr;
    return rows;
}

void rows_destroy(RowTable rows) {
    if (!rows) return;
    for (RowTable slot = rows; *slot; ++slot) heap_release(*slot);
    heap_release(rows);
}

Image* image_create(std::uint32_t width, std::uint32_t height, PixelKind kind) {
    auto image = static_cast<Image*>(heap_alloc(sizeof(Image)));
    if (!image) return nullptr;
    image->width = width;
    image->height = height;
    image->kind = kind;
    image->rows = nullptr;
    const std::size_t per_pixel = pixel_bytes(kind);
    // An unknown kind has size 0 and must be refused before the division. Dividing avoids a
    // wrapped product: with 32-bit sizes, 1073741824 pixels of 4 bytes would come out as 0.
    if (per_pixel == 0 || std::size_t{width} > std::numeric_limits<std::size_t>::max() / per_pixel) {
        heap_release(image);
        return nullptr;
    }
    image->rows = rows_create(height, std::size_t{width} * per_pixel);
    if (!image->rows) {
        heap_release(image);
        return nullptr;
    }
    return image;
}

void image_destroy(Image* image) {
    if (!image) return;
    rows_destroy(image->rows);
    heap_release(image);
}

RowTable linear_image_create() {
    return rows_create(kLines, std::size_t{kPictureWidth} * kChannels * sizeof(std::int32_t));
}
