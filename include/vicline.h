/* vicline: an 88 x 400 RGB picture as VIC-20 per-line colour data.

   The display mode
   ----------------
   A line of the picture is 88 pixels in 11 cells of 8. Each line has three
   colour registers of its own: the background (any of the 16 colours), the
   border (colours 0..7) and the auxiliary colour (any of the 16). Each cell
   has a code 0..15: bit 3 clear makes a hires cell, whose pixels are each the
   background or the cell colour (code & 7); bit 3 set a multicolour cell,
   whose pixel pairs are each the background, the cell colour, the border or
   the auxiliary colour.

   The conversion tries all 2048 register combinations of every line, picks
   the best of the 16 codes for every cell, and dithers with serpentine
   Floyd-Steinberg in 16-bit linear light. Its result is exact: every byte
   follows from the input, on every platform.

   What comes out
   --------------
   The preview: 120 x 400 RGB pixels, rows top first; columns 0..87 the
   converted picture, then four 8-pixel swatches per line: black, background,
   border, auxiliary.
   The data, line 0 first, no header:
     bitmap  11 bytes a line, one per cell. Hires: bit 7 - i is pixel i
             (1 = cell colour). Multicolour: bits 7 - 2m and 6 - 2m are pair m:
             00 background, 10 cell colour, 01 border, 11 auxiliary.
     cells   11 bytes a line: the cell codes.
     aux     1 byte a line: auxiliary << 4.
     screen  1 byte a line: background << 4 | 8 | border.

   Pictures on disk are binary portable maps: greymap (P5, .pgm), pixmap
   (P6, .ppm) and a word map of 32-bit pixels (P7, .pfm, least significant
   byte first). Only an 88 x 400 pixmap is converted.

   Use
   ---
   A context holds the allocator and the working storage of a conversion
   (about 0.8 MB, and 80 KB for each thread of its own after the first; see
   vicline_encode_options), taken at the first encode and kept for the next;
   each such thread runs on a stack of VICLINE_THREAD_STACK_BYTES.
   One context serves one caller's thread at a time; contexts are
   independent, and the library keeps no other state, so several may work at
   once. A call on a context while another is under way on it (from the
   progress callback, or from another thread) is refused with VICLINE_EBUSY
   and changes nothing; the functions that take a context and return a
   vicline_error all do so: vicline_picture_new, vicline_picture_read,
   vicline_picture_load, vicline_picture_write, vicline_picture_save,
   vicline_encode and vicline_encode_rgb. vicline_picture_free and
   vicline_ctx_free return nothing and cannot refuse: called during a call
   on the same context, what they do is undefined.

     vicline_ctx *ctx = vicline_ctx_new(NULL);
     vicline_picture *picture;
     vicline_read_report report;
     if (vicline_picture_load(ctx, "photo", VICLINE_WIDTH, VICLINE_HEIGHT,
                              &picture, &report) == VICLINE_OK) {
         static uint8_t preview[VICLINE_PREVIEW_BYTES];
         static vicline_data data;
         vicline_error e = vicline_encode(ctx, picture, NULL, preview, &data);
         if (e != VICLINE_OK) puts(vicline_strerror(e));
         vicline_picture_free(ctx, picture);
     }
     vicline_ctx_free(ctx);

   Every function that can fail gives a vicline_error; vicline_strerror names
   it. Nothing in the library prints. */
#ifndef VICLINE_H
#define VICLINE_H

#include <stddef.h>
#include <stdint.h>

#include "vicline_version.h"

#if defined(VICLINE_STATIC)
#define VICLINE_API
#elif defined(_WIN32)
#if defined(VICLINE_BUILDING)
#define VICLINE_API __declspec(dllexport)
#else
#define VICLINE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VICLINE_API __attribute__((visibility("default")))
#else
#define VICLINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The display format. */
enum {
    VICLINE_WIDTH = 88,          /* input pixels per line */
    VICLINE_HEIGHT = 400,        /* lines */
    VICLINE_CHANNELS = 3,        /* red, green, blue */
    VICLINE_CELL_WIDTH = 8,      /* pixels of a cell */
    VICLINE_CELLS = 11,          /* cells per line */
    VICLINE_SWATCH_WIDTH = 8,    /* pixels of a preview swatch */
    VICLINE_SWATCHES = 4,        /* black, background, border, auxiliary */
    VICLINE_PREVIEW_WIDTH = 120, /* VICLINE_WIDTH + VICLINE_SWATCHES * VICLINE_SWATCH_WIDTH */
    VICLINE_COLOURS = 16,        /* palette entries */
    VICLINE_BACKGROUNDS = 16,    /* colours a background may take */
    VICLINE_BORDERS = 8,         /* colours a border may take */
    VICLINE_AUXILIARIES = 16,    /* colours an auxiliary colour may take */
    VICLINE_CELL_CODES = 16,
    VICLINE_MULTICOLOUR = 0x08,   /* the cell-code bit of a multicolour cell */
    VICLINE_CELL_COLOUR = 0x07,   /* the cell-code bits of the cell colour */
    VICLINE_REGISTER_SHIFT = 4,   /* background and auxiliary sit in bits 7..4 */
    VICLINE_SCREEN_FIXED = 0x08,  /* always set in a screen byte */
    VICLINE_SCREEN_BORDER = 0x07, /* the screen byte's border bits */
    VICLINE_AUX_LOW_BITS = 0x0F,  /* always clear in an auxiliary byte */
    VICLINE_PALETTE_WHITE = 1     /* the entry that picture white is scaled to */
};

/* The stack of each thread a context starts, so that a caller under an
   address-space limit can count it. */
#define VICLINE_THREAD_STACK_BYTES ((size_t)256 * 1024)

#define VICLINE_INPUT_BYTES ((size_t)VICLINE_WIDTH * VICLINE_HEIGHT * VICLINE_CHANNELS)
#define VICLINE_PREVIEW_BYTES ((size_t)VICLINE_PREVIEW_WIDTH * VICLINE_HEIGHT * VICLINE_CHANNELS)
#define VICLINE_BITMAP_BYTES ((size_t)VICLINE_CELLS * VICLINE_HEIGHT)
#define VICLINE_CELLS_BYTES ((size_t)VICLINE_CELLS * VICLINE_HEIGHT)
#define VICLINE_AUX_BYTES ((size_t)VICLINE_HEIGHT)
#define VICLINE_SCREEN_BYTES ((size_t)VICLINE_HEIGHT)

/* The default display colours as red, green, blue bytes, by colour number:
   an initialiser for a [VICLINE_COLOURS][VICLINE_CHANNELS] array. */
/* clang-format off */
#define VICLINE_PALETTE                                                           \
    {                                                                             \
        {0, 0, 0}, {217, 218, 216}, {173, 0, 0}, {23, 200, 237}, {213, 1, 128},   \
        {1, 210, 97}, {37, 1, 254}, {169, 211, 0}, {211, 52, 0}, {222, 132, 144}, \
        {212, 113, 166}, {125, 224, 192}, {216, 120, 219}, {121, 222, 128},       \
        {117, 130, 235}, {226, 218, 116}                                          \
    }
/* clang-format on */

/* The four data blocks of a converted picture. */
typedef struct vicline_data {
    uint8_t bitmap[VICLINE_BITMAP_BYTES];
    uint8_t cells[VICLINE_CELLS_BYTES];
    uint8_t aux[VICLINE_AUX_BYTES];
    uint8_t screen[VICLINE_SCREEN_BYTES];
} vicline_data;

typedef enum vicline_error {
    VICLINE_OK = 0,
    VICLINE_EINVAL,           /* a null or out-of-range argument */
    VICLINE_ENOMEM,           /* the allocator gave no memory */
    VICLINE_ECANCELED,        /* the progress callback stopped the encode */
    VICLINE_EOPEN,            /* a file could not be opened (system_error says why) */
    VICLINE_EREAD,            /* a file could not be read (a directory, for one) */
    VICLINE_EWRITE,           /* a file could not be written in full */
    VICLINE_EEMPTY,           /* the picture holds no byte */
    VICLINE_EMAGIC,           /* its first line is not the magic of its format */
    VICLINE_EONE_LINE_HEADER, /* its first line is the magic, a blank and more header */
    VICLINE_ECRLF,            /* its first line is the magic and a carriage return */
    VICLINE_ESIZE_LINE,       /* the size line does not hold two numbers */
    VICLINE_EWIDTH_RANGE,     /* the width has a "-" or is 2^32 or more */
    VICLINE_EHEIGHT_RANGE,    /* the height has a "-" or is 2^32 or more */
    VICLINE_EDEEP_SAMPLES,    /* the maximum value asks for two-byte samples */
    VICLINE_EMAXVAL_ZERO,     /* the maximum value is 0 */
    VICLINE_EEMPTY_ROWS,      /* rows of no pixels: width 0, height above 0 */
    VICLINE_ETOO_SHORT,       /* the header promises more raster than there is */
    VICLINE_ELIMITS,          /* the size is above the caller's limits */
    VICLINE_ESHORT_RASTER,    /* the raster ended before its last sample */
    VICLINE_ESAMPLE,          /* a sample is above the maximum value */
    VICLINE_EPICTURE_SIZE,    /* a picture to encode that is not 88 x 400 */
    VICLINE_EPICTURE_KIND,    /* a picture to encode that is not RGB */
    VICLINE_ECELL_CODE,       /* a cell code above 15 */
    VICLINE_EAUX_BYTE,        /* an auxiliary byte with low bits set */
    VICLINE_ESCREEN_BYTE,     /* a screen byte without bit 3 */
    VICLINE_EBUSY,            /* another call is under way on the context */
    VICLINE_EPALETTE          /* a palette file that is not 16 colours (see vicline_palette_report) */
} vicline_error;

/* A short phrase for each error; "unknown error" for any other value. */
VICLINE_API const char *vicline_strerror(vicline_error error);

/* The library's version, "MAJOR.MINOR.PATCH". */
VICLINE_API const char *vicline_version(void);

/* An allocator of the caller's: take gives a block of `size` bytes (size is
   never 0) or NULL; release gives back one from take (never NULL). */
typedef struct vicline_allocator {
    void *(*take)(void *user, size_t size);
    void (*release)(void *user, void *block);
    void *user;
} vicline_allocator;

typedef struct vicline_ctx vicline_ctx;

/* Gives a new context that takes its memory from `allocator` (copied; NULL
   for malloc and free), or NULL when that memory cannot be had. */
VICLINE_API vicline_ctx *vicline_ctx_new(const vicline_allocator *allocator);

/* Releases the context and all its storage; NULL does nothing. */
VICLINE_API void vicline_ctx_free(vicline_ctx *ctx);

/* Pictures. */
typedef enum vicline_pixel_kind {
    VICLINE_GREY = 4, /* one byte a pixel (.pgm) */
    VICLINE_WORD = 6, /* one 32-bit word a pixel, in the machine's order (.pfm) */
    VICLINE_RGB = 17  /* red, green, blue bytes (.ppm) */
} vicline_pixel_kind;

/* A picture in memory: height rows of width pixels, top row first, no
   padding between rows. */
typedef struct vicline_picture {
    uint32_t width, height;
    vicline_pixel_kind kind;
    uint8_t *pixels;
} vicline_picture;

/* Bytes of one pixel of `kind`, or 0 for a value that is no kind. */
VICLINE_API size_t vicline_pixel_bytes(vicline_pixel_kind kind);

/* A kind's file extension (".pgm", ".ppm", ".pfm") and magic ("P5", "P6",
   "P7"); NULL for no kind. */
VICLINE_API const char *vicline_kind_extension(vicline_pixel_kind kind);
VICLINE_API const char *vicline_kind_magic(vicline_pixel_kind kind);

/* Gives a new picture (pixels not cleared), owned by the caller, in *out;
   VICLINE_EINVAL for no kind or a size whose bytes overflow. */
VICLINE_API vicline_error vicline_picture_new(vicline_ctx *ctx, uint32_t width, uint32_t height,
                                              vicline_pixel_kind kind, vicline_picture **out);

/* Releases a picture of `ctx`; NULL does nothing. */
VICLINE_API void vicline_picture_free(vicline_ctx *ctx, vicline_picture *picture);

/* What a read found, for a message that says what went wrong where. Each
   field holds what the reader had learnt when it stopped and is zero (or
   empty) for what it never reached. */
typedef struct vicline_read_report {
    vicline_error error;
    /* The file the report is about: the format read or, from a base name when
       none was, the .ppm if it exists, else the first tried that exists,
       else the .ppm. */
    vicline_pixel_kind kind;
    int system_error;       /* errno of a failed open or read */
    char found[80];         /* the refused text: first line, size number or maximum value */
    uint32_t width, height; /* from the size line */
    uint64_t max_value;     /* from the maximum-value line (saturated), if it holds digits */
    uint64_t raster_bytes;  /* raster the header promises (saturated) */
    uint64_t found_bytes;   /* raster that is there (VICLINE_ETOO_SHORT, VICLINE_ESHORT_RASTER) */
    uint64_t sample_offset; /* byte of the raster that holds the refused sample */
    uint8_t sample;         /* the refused sample (VICLINE_ESAMPLE) */
} vicline_read_report;

/* Reads the portable map held in data[0..size) into a new picture in *out,
   its format told by its first line. A size above max_width x max_height is
   refused before any raster is taken. `report` may be NULL. */
VICLINE_API vicline_error vicline_picture_read(vicline_ctx *ctx, const void *data, size_t size, uint32_t max_width,
                                               uint32_t max_height, vicline_picture **out, vicline_read_report *report);

/* Reads the picture named by the base name `base`: base.pgm, base.ppm and
   base.pfm are tried in that order, and the first whose first line is its
   format's magic is read. Otherwise as vicline_picture_read. */
VICLINE_API vicline_error vicline_picture_load(vicline_ctx *ctx, const char *base, uint32_t max_width,
                                               uint32_t max_height, vicline_picture **out, vicline_read_report *report);

/* Bytes that vicline_picture_write gives for the picture: the header
   "MAGIC\nWIDTH HEIGHT\n255\n" and the raster. */
VICLINE_API size_t vicline_picture_file_size(const vicline_picture *picture);

/* Writes the picture as a portable map into out[0..capacity); the bytes
   written in *written. VICLINE_EINVAL if it does not fit. */
VICLINE_API vicline_error vicline_picture_write(vicline_ctx *ctx, const vicline_picture *picture, void *out,
                                                size_t capacity, size_t *written);

/* Writes the picture to base + its kind's extension, replacing that file;
   VICLINE_EWRITE when it cannot be opened or written in full, with the
   errno in *system_error (which may be NULL). A partly written file stays. */
VICLINE_API vicline_error vicline_picture_save(vicline_ctx *ctx, const vicline_picture *picture, const char *base,
                                               int *system_error);

/* Palettes. A palette is the 16 colours of the display as red, green, blue
   bytes, by colour number; the colour numbers in the data files stay the
   same whatever the palette, so a decoder shows a picture as it was meant
   only with the palette it was converted to. */
typedef struct vicline_palette {
    uint8_t colour[VICLINE_COLOURS][VICLINE_CHANNELS];
} vicline_palette;

/* The built-in palettes: "default" (VICLINE_PALETTE, the one of a
   conversion that names none) first, then the published sets. Count, the
   name of each (NULL past the end), and the palette of a name (NULL for a
   name that is not built in). The palettes are constants of the library. */
VICLINE_API size_t vicline_palette_count(void);
VICLINE_API const char *vicline_palette_name(size_t index);
VICLINE_API const vicline_palette *vicline_palette_named(const char *name);

/* Where a palette file was refused. */
typedef struct vicline_palette_report {
    vicline_error error;  /* VICLINE_EPALETTE, or VICLINE_EINVAL for a null argument */
    size_t line;          /* 1 for the first line; 0 where the file as a whole is at fault */
    const char *expected; /* what was expected there, a phrase of the library's */
    char found[40];       /* the refused token (cut short), empty where there is none */
} vicline_palette_report;

/* Reads a palette file held in data[0..size): an emulator's palette (lines
   of three hexadecimal bytes RR GG BB and an optional fourth field that is
   ignored, "#" starting a comment, blank lines skipped, exactly 16 colours)
   or a GIMP palette (a first line "GIMP Palette", optional "Name:" and
   "Columns:" lines and "#" comments, then lines of three decimal numbers
   0..255 and a name; its first 16 colours). The format is told by the
   content. On a fault *out is left untouched and `report` (which may be
   NULL) says where. */
VICLINE_API vicline_error vicline_palette_read(const void *data, size_t size, vicline_palette *out,
                                               vicline_palette_report *report);

/* Conversion. */

/* Called before each line (0..399) is encoded; anything but 0 stops the
   encode there, which then gives VICLINE_ECANCELED. */
typedef int (*vicline_progress)(void *user, int line);

/* The most threads an encode searches with, the caller's among them: one
   for each background after the first. */
enum { VICLINE_MOST_THREADS = 15 };

typedef struct vicline_encode_options {
    vicline_progress progress; /* NULL for none */
    void *user;                /* handed to progress */
    /* Threads that search each line's colours, the caller's among them: 0
       for as many as the machine has processors, 1 for the caller's alone;
       at most VICLINE_MOST_THREADS are used. Every count gives the same bytes. The threads
       are started at the first encode that asks for them and kept by the
       context for the next, until another count is asked for or the context
       is freed; a thread the system refuses to start is done without. A
       build without threads always uses the caller's alone. */
    int threads;
    /* How far the error diffusion is weakened, in sixteenths. The dither
       strength, the share of each pixel's error that is passed on to the
       pixels after it, is VICLINE_DITHER_FULL - dither_reduction sixteenths:
       0 here, as in a zero-initialised record or a NULL options, keeps the
       full strength; VICLINE_DITHER_FULL passes no error on, so that each
       pixel takes the colour nearest to it. Every strength gives the same
       bytes whatever the thread count. */
    int dither_reduction;
    /* The colours to convert to: NULL for the default palette. */
    const vicline_palette *palette;
} vicline_encode_options;

/* The full dither strength, in sixteenths: dither_reduction lies in
   0..VICLINE_DITHER_FULL. */
#define VICLINE_DITHER_FULL 16

/* Converts the 88 x 400 RGB `picture` into the preview (VICLINE_PREVIEW_BYTES)
   and the data blocks. `options` may be NULL, which is all its fields 0
   (no progress, the machine's processors, full dither strength);
   VICLINE_EINVAL for a negative thread count or a dither_reduction outside
   0..VICLINE_DITHER_FULL. VICLINE_EPICTURE_SIZE or VICLINE_EPICTURE_KIND for another
   picture; on any failure the outputs are unspecified. */
VICLINE_API vicline_error vicline_encode(vicline_ctx *ctx, const vicline_picture *picture,
                                         const vicline_encode_options *options, uint8_t *preview, vicline_data *data);

/* Converts VICLINE_INPUT_BYTES of RGB samples, rows top first. */
VICLINE_API vicline_error vicline_encode_rgb(vicline_ctx *ctx, const uint8_t *rgb,
                                             const vicline_encode_options *options, uint8_t *preview,
                                             vicline_data *data);

/* Where decoding found a byte the display does not allow: the first in the
   order cells, aux, screen. */
typedef struct vicline_decode_report {
    vicline_error error; /* VICLINE_ECELL_CODE, VICLINE_EAUX_BYTE or VICLINE_ESCREEN_BYTE */
    size_t offset;       /* of the byte in its block */
    uint8_t value;       /* the byte */
} vicline_decode_report;

/* Paints the preview (VICLINE_PREVIEW_BYTES) from the data alone, as the
   display shows it. Every byte is checked first; on a fault the preview is
   left untouched. `report` may be NULL. */
VICLINE_API vicline_error vicline_decode(const vicline_data *data, uint8_t *preview, vicline_decode_report *report);

/* The same in the colours of `palette` (NULL for the default): the palette
   the data was converted to. */
VICLINE_API vicline_error vicline_decode_palette(const vicline_data *data, const vicline_palette *palette,
                                                 uint8_t *preview, vicline_decode_report *report);

#ifdef __cplusplus
}
#endif

#endif
