/* What the page's JavaScript needs to know of the library's memory layout,
   asked of the module itself so that the numbers are the header's. */
#include <emscripten.h>
#include <stddef.h>

#include "vicline.h"

/* The values count up from 0 in this order, so LAYOUT_INPUT_BYTES is 0 and LAYOUT_PALETTE_BYTES is
   16. C names do not reach JavaScript, which passes the bare number: a new entry put anywhere but
   last renumbers those after it. */
enum {
    LAYOUT_INPUT_BYTES,
    LAYOUT_PREVIEW_BYTES,
    LAYOUT_DATA_BYTES,
    LAYOUT_BITMAP_OFFSET,
    LAYOUT_CELLS_OFFSET,
    LAYOUT_AUX_OFFSET,
    LAYOUT_SCREEN_OFFSET,
    LAYOUT_WIDTH,
    LAYOUT_HEIGHT,
    LAYOUT_PREVIEW_WIDTH,
    LAYOUT_PICTURE_PIXELS_OFFSET,
    LAYOUT_OPTIONS_BYTES,
    LAYOUT_OPTIONS_THREADS_OFFSET,
    LAYOUT_CHANNELS,
    LAYOUT_OPTIONS_DITHER_OFFSET,
    LAYOUT_OPTIONS_PALETTE_OFFSET,
    LAYOUT_PALETTE_BYTES
};

/* The size or offset `which` names, or 0 for no such name. */
EMSCRIPTEN_KEEPALIVE size_t vicline_wasm_layout(int which) {
    switch (which) {
        case LAYOUT_INPUT_BYTES: return VICLINE_INPUT_BYTES;
        case LAYOUT_PREVIEW_BYTES: return VICLINE_PREVIEW_BYTES;
        /* sizeof takes in any padding, so this is the full room one struct needs in the module's
           memory. */
        case LAYOUT_DATA_BYTES: return sizeof(vicline_data);
        case LAYOUT_BITMAP_OFFSET: return offsetof(vicline_data, bitmap);
        case LAYOUT_CELLS_OFFSET: return offsetof(vicline_data, cells);
        case LAYOUT_AUX_OFFSET: return offsetof(vicline_data, aux);
        case LAYOUT_SCREEN_OFFSET: return offsetof(vicline_data, screen);
        case LAYOUT_WIDTH: return VICLINE_WIDTH;
        case LAYOUT_HEIGHT: return VICLINE_HEIGHT;
        case LAYOUT_PREVIEW_WIDTH: return VICLINE_PREVIEW_WIDTH;
        case LAYOUT_PICTURE_PIXELS_OFFSET: return offsetof(vicline_picture, pixels);
        case LAYOUT_OPTIONS_BYTES: return sizeof(vicline_encode_options);
        /* Offsets are in bytes from the struct's start; an index into a 32-bit heap view needs the
           address divided by 4. */
        case LAYOUT_OPTIONS_THREADS_OFFSET: return offsetof(vicline_encode_options, threads);
        case LAYOUT_CHANNELS: return VICLINE_CHANNELS;
        case LAYOUT_OPTIONS_DITHER_OFFSET: return offsetof(vicline_encode_options, dither_reduction);
        case LAYOUT_OPTIONS_PALETTE_OFFSET: return offsetof(vicline_encode_options, palette);
        /* vicline_web_palette copies this many bytes into its caller's `colours`, which must have
           room for them. */
        case LAYOUT_PALETTE_BYTES: return sizeof(vicline_palette);
    }
    /* Reached for a negative `which` or one above 16. */
    return 0;
}
