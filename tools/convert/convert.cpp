// The run over the library's public interface: the input picture loaded and
// tested, converted into the preview and the data, and both handed to the
// tools' output rule. Nothing else in the program prints, except the
// progress lines and the answers to --help and --version.
#include "convert/convert.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/encoded_data.h"
#include "common/file_io.h"
#include "common/messages.h"
#include "common/picture_file.h"
#include "common/same_file.h"
#include "convert/load_messages.h"
#include "support/heap.h"
#include "vicline.h"

namespace {

const char* const kPreviewExtension = vicline_kind_extension(VICLINE_RGB);

// Named after the picture being converted, the one file the buffers are for.
void report_out_of_memory(const char* base, const char* extension) {
    report(kViclineName, "%s%s: out of memory for the preview and the working tables", base, extension);
}

// Refuses, before anything is written, an output that would overwrite the
// input picture; outputs may share a file among themselves.
bool outputs_spare_input(const char* input_path, const char* preview_name, const char* const* data_names) {
    const std::string preview = std::string(preview_name) + kPreviewExtension;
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
bool write_preview(const char* preview_name, const std::uint8_t* preview) {
    char* name = join_text(preview_name, std::strlen(preview_name), kPreviewExtension);
    const FileResult written = name ? write_ppm(name, VICLINE_PREVIEW_WIDTH, VICLINE_HEIGHT, preview)
                                    : FileResult{FILE_CANNOT_OPEN, ENOMEM, 0, 0};
    if (written.step != FILE_DONE)
        report(kViclineName, "%s%s: cannot write the preview: %s", preview_name, kPreviewExtension,
               std::strerror(written.system_error));
    heap_release(name);
    return written.step == FILE_DONE;
}

// Writes the four data files one after another. A file that cannot be opened
// ends the writing there, leaving it and the later ones as they were; a file
// that cannot be written in full is reported (the first such only) and the
// later ones are still written. False after any failure.
bool write_data_files(const vicline_data& data, const char* const* data_names) {
    const std::uint8_t* const blocks[kDataFiles] = {data.bitmap, data.cells, data.aux, data.screen};
    const std::size_t sizes[kDataFiles] = {sizeof data.bitmap, sizeof data.cells, sizeof data.aux, sizeof data.screen};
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

// Tests the loaded picture and converts it into `preview` and `data`; false
// after reporting why not.
bool convert(vicline_ctx* ctx, const vicline_picture* input, const char* const names[kViclineFiles], bool quiet,
             const ConvertSettings& settings, std::uint8_t* preview, vicline_data* data) {
    const char* input_name = names[0];
    const char* preview_name = names[1];
    const char* const* data_names = names + 2;
    const char* extension = vicline_kind_extension(input->kind);
    if (input->width != VICLINE_WIDTH || input->height != VICLINE_HEIGHT) {
        report_picture_size(input_name, extension, input->width, input->height);
        return false;
    }
    if (input->kind != VICLINE_RGB) {
        report(kViclineName, "%s%s: %s picture, expected an RGB picture (.ppm)", input_name, extension,
               input->kind == VICLINE_GREY ? "grey" : "word");
        return false;
    }
    if (!outputs_spare_input(std::string(input_name).append(extension).c_str(), preview_name, data_names)) return false;

    const vicline_encode_options options{quiet ? nullptr : print_line, nullptr, settings.threads,
                                         VICLINE_DITHER_FULL - settings.strength, settings.palette};
    // The working storage is taken before the first line is encoded, so that
    // memory running out ends the run before any progress line.
    const vicline_error encoded = preview ? vicline_encode(ctx, input, &options, preview, data) : VICLINE_ENOMEM;
    if (encoded != VICLINE_OK) report_out_of_memory(input_name, extension);
    return encoded == VICLINE_OK;
}

}  // namespace

int vicline_convert(const char* const names[kViclineFiles], bool quiet, const ConvertSettings& settings) {
    vicline_ctx* ctx = vicline_ctx_new(nullptr);
    if (!ctx) {
        report_out_of_memory(names[0], kPreviewExtension);
        return 1;
    }
    vicline_picture* input = nullptr;
    vicline_read_report read;
    vicline_data data;
    std::uint8_t* preview = nullptr;
    bool converted = false;
    if (vicline_picture_load(ctx, names[0], VICLINE_WIDTH, VICLINE_HEIGHT, &input, &read) == VICLINE_OK) {
        preview = static_cast<std::uint8_t*>(heap_take(VICLINE_PREVIEW_BYTES));
        converted = convert(ctx, input, names, quiet, settings, preview, &data);
    } else {
        report_load_failure(names[0], read);
    }
    // The picture and the working storage are let go before the outputs
    // are written, which take memory of their own.
    vicline_picture_free(ctx, input);
    vicline_ctx_free(ctx);
    int status = 1;
    if (converted) {
        const bool preview_written = write_preview(names[1], preview);
        const bool data_written = write_data_files(data, names + 2);
        status = preview_written && data_written ? 0 : 1;
    }
    heap_release(preview);
    return status;
}
