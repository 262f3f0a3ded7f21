// The driver: tests the command line and the input picture, creates every
// buffer, runs the colour set-up and the encode, writes the preview and the
// data files, and turns each failure into one message line and status 1.
// Nothing else in the program prints, except the encoder's progress lines.
#include "driver/run.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "colour/palette.h"
#include "encoder/fast_search.h"
#include "encoder/picture.h"
#include "encoder/records.h"
#include "image/heap.h"
#include "image/image.h"
#include "image/pnm.h"
#include "output/data_files.h"

namespace {

constexpr int kArguments = 6;

int report_load_failure(const char* base, const LoadReport& report) {
    const char* extension = kind_extension(report.kind);
    const unsigned long long promised = report.raster_bytes, found = report.found_bytes;
    switch (report.error) {
        case LOAD_BAD_SIZE_LINE:
            std::fprintf(stderr, "vicline: %s%s: %s\n", base, extension, load_error_text(report.error));
            break;
        case LOAD_DEEP_SAMPLES:
            std::fprintf(stderr, "vicline: %s%s: maximum value %llu, expected at most 255 (one-byte samples)\n",
                         base, extension, static_cast<unsigned long long>(report.max_value));
            break;
        case LOAD_LARGER_THAN_FILE:
            // A count that saturated stands for more bytes than 64 bits hold.
            if (promised == std::numeric_limits<std::uint64_t>::max())
                std::fprintf(stderr,
                             "vicline: %s%s: header promises %u × %u pixels (over 2^64 bytes), file holds %llu\n", base,
                             extension, report.width, report.height, found);
            else
                std::fprintf(stderr, "vicline: %s%s: header promises %u × %u pixels (%llu bytes), file holds %llu\n",
                             base, extension, report.width, report.height, promised, found);
            break;
        case LOAD_EMPTY_ROWS:
            std::fprintf(stderr, "vicline: %s%s: size line gives %u rows of no pixels\n", base, extension,
                         report.height);
            break;
        case LOAD_NO_MEMORY:
            std::fprintf(stderr, "vicline: %s%s: out of memory for a %u × %u picture\n", base, extension,
                         report.width, report.height);
            break;
        case LOAD_SHORT_RASTER:
            std::fprintf(stderr, "vicline: %s%s: raster ends after %llu of %llu bytes\n", base, extension, found,
                         promised);
            break;
        default:
            std::fprintf(stderr, "vicline: %s: no %s.pgm, %s.ppm or %s.pfm with a valid header\n", base, base, base,
                         base);
            break;
    }
    return 1;
}

// Named after the picture being converted, the one file the buffers are for.
int report_out_of_memory(const char* base, const Image* input) {
    std::fprintf(stderr, "vicline: %s%s: out of memory for the preview and the working tables\n", base,
                 kind_extension(input->kind));
    return 1;
}

}  // namespace

int vicline_run(int argc, const char* const* argv) {
    if (argc != kArguments + 1) {
        std::fprintf(stderr, "usage: vicline INPUT PREVIEW BITMAP CELLS AUX SCREEN\n");
        return 1;
    }
    const char* input_name = argv[1];
    const char* preview_name = argv[2];

    LoadReport report;
    Image* input = image_load(input_name, &report);
    if (!input) return report_load_failure(input_name, report);
    if (input->width != kPictureWidth || input->height != kLines) {
        std::fprintf(stderr, "vicline: %s%s: picture is %u × %u, expected %u × %u\n", input_name,
                     kind_extension(input->kind), input->width, input->height, kPictureWidth, kLines);
        image_destroy(input);
        return 1;
    }
    if (input->kind != PIXEL_RGB) {
        std::fprintf(stderr, "vicline: %s%s: %s picture, expected an RGB picture (.ppm)\n", input_name,
                     kind_extension(input->kind), input->kind == PIXEL_GREY ? "grey" : "word");
        image_destroy(input);
        return 1;
    }

    Image* preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
    auto* records = static_cast<LineRecord*>(heap_alloc(kRecordTableBytes));
    RowTable linear = linear_image_create();
    FastSearch* search = fast_search_create();
    if (!preview || !records || !linear || !search) {
        fast_search_destroy(search);
        rows_destroy(linear);
        heap_release(records);
        image_destroy(preview);
        const int status = report_out_of_memory(input_name, input);
        image_destroy(input);
        return status;
    }

    build_linear_palette();
    linearise_picture(input, linear);
    scale_to_white(linear);
    encode_picture(PictureBuffers{linear, records, preview}, search, input->height);
    fast_search_destroy(search);

    int status = 0;
    if (!image_save(preview_name, preview)) {
        std::fprintf(stderr, "vicline: %s.ppm: cannot write the preview\n", preview_name);
        status = 1;
    }
    image_destroy(preview);
    image_destroy(input);
    rows_destroy(linear);

    const char* const data_names[kDataFiles] = {argv[3], argv[4], argv[5], argv[6]};
    WriteReport written;
    if (!write_encoded_files(records, data_names, &written)) {
        if (written.unwritten >= 0)
            std::fprintf(stderr, "vicline: %s: cannot write the data\n", data_names[written.unwritten]);
        if (written.unopened >= 0)
            std::fprintf(stderr, "vicline: %s: cannot open for writing\n", data_names[written.unopened]);
        status = 1;
    }
    heap_release(records);
    return status;
}
