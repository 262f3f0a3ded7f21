// Pictures in memory.
//
// An Image is a small record of size and pixel kind that owns a RowTable: an
// array of separately allocated rows whose last slot is null. The null slot is
// the table's only end mark; releasing a table walks the rows up to it and
// never looks at a row count. The linear-light copy of the input picture is a
// bare RowTable of fixed shape with no record around it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/display.h"
#include "support/heap.h"

enum PixelKind : std::int32_t {
    PIXEL_GREY = 4,  // one byte per pixel
    PIXEL_WORD = 6,  // one 32-bit word per pixel
    PIXEL_RGB = 17,  // three bytes per pixel: red, green, blue
};

// Slot i holds row i, top row first; the slot after the last row is null.
using RowTable = unsigned char**;

struct Image {
    std::uint32_t width;
    std::uint32_t height;
    PixelKind kind;
    RowTable rows;
};

// Bytes that one pixel of `kind` takes, or 0 for a value that is not a kind.
std::size_t pixel_bytes(PixelKind kind);

// Every block below comes from `heap` and goes back to the heap it came from.

// Gives a table of `count` rows of `row_bytes` bytes each (contents not
// cleared) and a null end slot; null if any block cannot be had or the table's
// byte count does not fit the size type. Nothing stays allocated on failure.
RowTable rows_create(std::uint32_t count, std::size_t row_bytes, const Heap& heap = default_heap());

// Releases the rows up to the null slot, then the table; null does nothing.
void rows_destroy(RowTable rows, const Heap& heap = default_heap());

// Gives a new picture of the given size and kind, rows not cleared; null for
// an unknown kind, a row size that overflows, or a failed allocation.
Image* image_create(std::uint32_t width, std::uint32_t height, PixelKind kind, const Heap& heap = default_heap());

// Releases the picture, its rows and its table.
void image_destroy(Image* image, const Heap& heap = default_heap());

// Gives the linear-light table: kLines rows of kPictureWidth pixels of three
// signed 32-bit samples, and a null end slot; null on a failed allocation.
RowTable linear_image_create(const Heap& heap = default_heap());

// Row `y` of the linear-light table as its 32-bit samples.
inline std::int32_t* linear_row(RowTable linear, std::uint32_t y) { return reinterpret_cast<std::int32_t*>(linear[y]); }
