/* Converts one 88 x 400 .ppm picture with libvicline and writes what the
   converter writes: OUTDIR/preview.ppm and the four data files bitmap.bin,
   cells.bin, auxreg.bin and screen.bin.

       encode INPUT.ppm OUTDIR

   The picture is read into memory first and converted from there, so the
   example shows the library working memory to memory; only the preview is
   written by the library itself. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vicline.h"

static int fail(const char *what, vicline_error error) {
    fprintf(stderr, "encode: %s: %s\n", what, vicline_strerror(error));
    return 1;
}

/* The whole file in a new block; NULL if it cannot be read. */
static unsigned char *read_all(const char *name, size_t *size) {
    FILE *file = fopen(name, "rb");
    unsigned char *data = NULL;
    long length;
    if (!file) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        data = malloc(length > 0 ? (size_t)length : 1);
        if (data && fread(data, 1, (size_t)length, file) != (size_t)length) {
            free(data);
            data = NULL;
        }
        *size = (size_t)length;
    }
    fclose(file);
    return data;
}

static int write_all(const char *folder, const char *name, const void *bytes, size_t size) {
    char path[4096];
    FILE *file;
    int written;
    if ((size_t)snprintf(path, sizeof path, "%s/%s", folder, name) >= sizeof path) return 0;
    file = fopen(path, "wb");
    if (!file) return 0;
    written = fwrite(bytes, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

static int show_line(void *user, int line) {
    (void)user;
    if (line % 100 == 0) fprintf(stderr, "line %d\n", line);
    return 0; /* anything else would cancel */
}

int main(int argc, char **argv) {
    static uint8_t rgb_preview[VICLINE_PREVIEW_BYTES];
    static vicline_data data;
    vicline_encode_options options = {show_line, NULL, 0, 0,
                                      NULL}; /* a thread for each processor, full dither, the default palette */
    vicline_ctx *ctx;
    vicline_picture *picture = NULL, preview;
    vicline_read_report report;
    vicline_error error;
    unsigned char *file;
    size_t size = 0;
    char base[4096];
    int status = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: encode INPUT.ppm OUTDIR (libvicline %s)\n", vicline_version());
        return 2;
    }
    file = read_all(argv[1], &size);
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    ctx = vicline_ctx_new(NULL);
    if (!ctx) return fail("context", VICLINE_ENOMEM);

    error = vicline_picture_read(ctx, file, size, VICLINE_WIDTH, VICLINE_HEIGHT, &picture, &report);
    free(file);
    if (error == VICLINE_OK) error = vicline_encode(ctx, picture, &options, rgb_preview, &data);
    vicline_picture_free(ctx, picture);
    if (error != VICLINE_OK) {
        vicline_ctx_free(ctx);
        return fail(argv[1], error);
    }

    preview.width = VICLINE_PREVIEW_WIDTH;
    preview.height = VICLINE_HEIGHT;
    preview.kind = VICLINE_RGB;
    preview.pixels = rgb_preview;
    snprintf(base, sizeof base, "%s/preview", argv[2]);
    error = vicline_picture_save(ctx, &preview, base, NULL);
    if (error != VICLINE_OK) status = fail(base, error);
    if (!write_all(argv[2], "bitmap.bin", data.bitmap, sizeof data.bitmap) ||
        !write_all(argv[2], "cells.bin", data.cells, sizeof data.cells) ||
        !write_all(argv[2], "auxreg.bin", data.aux, sizeof data.aux) ||
        !write_all(argv[2], "screen.bin", data.screen, sizeof data.screen))
        status = fail(argv[2], VICLINE_EWRITE);
    vicline_ctx_free(ctx);
    return status;
}
