// The converter's own calls stay in this file: it tests the input picture,
// creates every buffer, runs the colour set-up and the encode and hands the
// preview and the data files to the tools' output rule. Nothing else in the
// program prints, except the encoder's progress lines and the answers to
// --help and --version.
#include "convert/convert.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "colour/palette.h"
#include "common/file_io.h"
#include "common/messages.h"
#include "common/picture_file.h"
#include "common/same_file.h"
#include "convert/load_messages.h"
#include "encoder/fast_search.h"
#include "encoder/picture.h"
#include "encoder/records.h"
#include "image/heap.h"
#include "image/image.h"
#include "image/pnm.h"
#include "output/data_files.h"

namespace {

// Named after the picture being converted, the one file the buffers are for.
int report_out_of_memory(const char* base, const Image* input) {
    report(kViclineName, "%s%s: out of memory for the preview and the working tables", base,
           kind_extension(input->kind));
    return 1;
}

// Refuses, before anything is written, an output that would overwrite the
// input picture; outputs may share a file among themselves.
bool outputs_spare_input(const char* input_path, const char* preview_name, const char* const* data_names) {
    const std::string preview = std::string(preview_name) + kind_extension(PIXEL_RGB);
    if (same_file(preview.c_str(), input_path)) {
        report(kViclineName, "%s: the preview would overwrite the input picture", preview.c_str());
        return false;
    }
    if (const char* data_name = input_overwritten(input_path, data_names, kDataFiles)) {
        report(kViclineName, "%s: a data file would overwrite the input picture", data_name);
        return false;
    }
    return true;
}

int print_line(void*, int line) {
    std::fprintf(stderr, "Line %d ...\n", line);
    return 0;
}

// Writes the preview under its name with the extension appended; false after
// reporting a failure.
bool write_preview(const char* preview_name, const Image* preview) {
    char* name = join_path(preview_name, kind_extension(PIXEL_RGB));
    const FileResult written = name ? write_ppm(name, preview->width, preview->height, preview->rows)
                                    : FileResult{FILE_CANNOT_OPEN, ENOMEM, 0, 0};
    if (written.step != FILE_DONE)
        report(kViclineName, "%s%s: cannot write the preview: %s", preview_name, kind_extension(PIXEL_RGB),
               std::strerror(written.system_error));
    heap_release(name);
    return written.step == FILE_DONE;
}

// Writes the four data files one after another. A file that cannot be opened
// ends the writing there, leaving it and the later ones as they were; a file
// that cannot be written in full is reported (the first such only) and the
// later ones are still written. False after any failure.
bool write_data_files(const LineRecord* records, const char* const* data_names) {
    vicline_data data;
    pack_data(records, &data);
    const std::uint8_t* const blocks[kDataFiles] = {data.bitmap, data.cells, data.aux, data.screen};
    const std::size_t sizes[kDataFiles] = {sizeof data.bitmap, sizeof data.cells, sizeof data.aux,
                                           sizeof data.screen};
    bool all_written = true, unwritten_reported = false;
    for (int file = 0; file < kDataFiles; ++file) {
        const FileResult written = write_whole_file(data_names[file], blocks[file], sizes[file]);
        if (written.step == FILE_DONE) continue;
        all_written = false;
        if (written.step == FILE_CANNOT_OPEN) {
            report(kViclineName, "%s: cannot open for writing: %s", data_names[file],
                   std::strerror(written.system_error));
            break;
        }
        if (!unwritten_reported)
            report(kViclineName, "%s: cannot write the data: %s", data_names[file],
                   std::strerror(written.system_error));
        unwritten_reported = true;
    }
    return all_written;
}

}  // namespace

int vicline_convert(const char* const names[kViclineFiles], bool quiet) {
    const char* input_name = names[0];
    const char* preview_name = names[1];
    const char* const* data_names = names + 2;

    LoadReport report_of_load;
    Image* input = image_load(input_name, &report_of_load, LoadLimits{kPictureWidth, kLines});
    if (!input) {
        report_load_failure(input_name, report_of_load);
        return 1;
    }
    if (input->width != kPictureWidth || input->height != kLines) {
        report_picture_size(input_name, kind_extension(input->kind), input->width, input->height);
        image_destroy(input);
        return 1;
    }
    if (input->kind != PIXEL_RGB) {
        report(kViclineName, "%s%s: %s picture, expected an RGB picture (.ppm)", input_name,
               kind_extension(input->kind), input->kind == PIXEL_GREY ? "grey" : "word");
        image_destroy(input);
        return 1;
    }
    if (!outputs_spare_input(std::string(input_name).append(kind_extension(input->kind)).c_str(), preview_name,
                             data_names)) {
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

    picture_to_linear(input, linear);
    const Progress progress{print_line, nullptr};
    encode_picture(PictureBuffers{linear, records, preview}, search, input->height, SEARCH_FAST,
                   quiet ? nullptr : &progress);
    fast_search_destroy(search);
    image_destroy(input);
    rows_destroy(linear);

    const bool preview_written = write_preview(preview_name, preview);
    image_destroy(preview);
    const bool data_written = write_data_files(records, data_names);
    heap_release(records);
    return preview_written && data_written ? 0 : 1;
}
