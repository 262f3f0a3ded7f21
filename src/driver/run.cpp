// The driver: tests the command line and the input picture, creates every
// buffer, runs the colour set-up and the encode, writes the preview and the
// data files, and turns each failure into one message line and status 1.
// Nothing else in the program prints, except the encoder's progress lines and
// the answers to --help and --version.
#include "driver/run.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "colour/palette.h"
#include "driver/load_messages.h"
#include "driver/options.h"
#include "encoder/fast_search.h"
#include "encoder/picture.h"
#include "encoder/records.h"
#include "image/heap.h"
#include "image/image.h"
#include "image/pnm.h"
#include "output/data_files.h"

namespace {

namespace fs = std::filesystem;

// Runs one conversion as a fixed sequence: options, argument count, loading, checks on the picture
// and the output names, allocation, encoding, saving. The entry point at the end settles the
// options and passes the file names to convert, which owns the picture, the preview, the line
// records, the linear table and the search storage, and releases what it holds before each return.
// No output is saved until the checks and allocations have passed. After that a failed preview
// does not stop the data files, but either failure makes the status 1.
constexpr int kArguments = 6;

constexpr const char* kUsage = "usage: vicline INPUT PREVIEW BITMAP CELLS AUX SCREEN\n";

constexpr const char* kDescription =
    "Converts the 88 × 400 RGB picture INPUT.ppm into VIC-20 per-line colour data:\n"
    "the 120 × 400 preview PREVIEW.ppm and the raw data files BITMAP (bitmap bytes),\n"
    "CELLS (cell codes), AUX (auxiliary-register bytes) and SCREEN (screen-register\n"
    "bytes). Exit status 0 after a complete run, 1 after any failure.\n"
    "\n"
    "Options, before the arguments:\n"
    "  -q, --quiet   no progress lines; failures are still reported\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "  --            ends the options\n";

// Named after the picture being converted, the one file the buffers are for.
int report_out_of_memory(const char* base, const Image* input) {
    std::fprintf(stderr, "vicline: %s%s: out of memory for the preview and the working tables\n", base,
                 kind_extension(input->kind));
    return 1;
}

// Whether two names are one file: the same device and inode where both can
// be looked up, the same path otherwise.
bool same_file(const fs::path& a, const fs::path& b) {
    // With an error code the lookup reports failure instead of throwing, which is the ordinary
    // case for an output that does not exist yet.
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    if (!error) return same;
    // Compares the text only: "out/../a.ppm" and "a.ppm" both become "a.ppm", but links are not
    // followed and a relative name does not match an absolute one.
    return a.lexically_normal() == b.lexically_normal();
}

// Refuses, before anything is written, an output that would overwrite the
// input picture; outputs may share a file among themselves.
bool outputs_spare_input(const char* input_path, const char* preview_name, const char* const* data_names) {
    const fs::path input(input_path);
    // The preview argument is a base name, so the extension must be added before the comparison.
    const fs::path preview = fs::path(std::string(preview_name) + kind_extension(PIXEL_RGB));
    if (same_file(preview, input)) {
        std::fprintf(stderr, "vicline: %s%s: the preview would overwrite the input picture\n", preview_name,
                     kind_extension(PIXEL_RGB));
        return false;
    }
    // Data names are compared as given, without an added extension: with input base "photo", a
    // data file called "photo.ppm" is refused.
    for (int file = 0; file < kDataFiles; ++file) {
        if (same_file(data_names[file], input)) {
            std::fprintf(stderr, "vicline: %s: a data file would overwrite the input picture\n", data_names[file]);
            return false;
        }
    }
    return true;
}

int print_line(void*, int line) {
    std::fprintf(stderr, "Line %d ...\n", line);
    return 0;
}

// Expects six names in the order of the usage line and does not check their number; the caller has
// done so.
int convert(const char* const* names, bool quiet) {
    const char* input_name = names[0];
    const char* preview_name = names[1];
    const char* const* data_names = names + 2;

    LoadReport report;
    Image* input = image_load(input_name, &report, LoadLimits{kPictureWidth, kLines});
    if (!input) {
        report_load_failure(input_name, report);
        return 1;
    }
    // The buffers below are sized from constants, not from this picture, so any other size has to
    // stop here.
    if (input->width != kPictureWidth || input->height != kLines) {
        report_picture_size(input_name, kind_extension(input->kind), input->width, input->height);
        image_destroy(input);
        return 1;
    }
    if (input->kind != PIXEL_RGB) {
        std::fprintf(stderr, "vicline: %s%s: %s picture, expected an RGB picture (.ppm)\n", input_name,
                     kind_extension(input->kind), input->kind == PIXEL_GREY ? "grey" : "word");
        image_destroy(input);
        return 1;
    }
    // The temporary string lives until the whole call has returned, so the pointer from c_str
    // stays valid while the names are compared.
    if (!outputs_spare_input(std::string(input_name).append(kind_extension(input->kind)).c_str(), preview_name,
                             data_names)) {
        image_destroy(input);
        return 1;
    }

    // All four requests are made before any is tested, so one branch can undo whichever succeeded.
    // This relies on each release function accepting null.
    Image* preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
    auto* records = static_cast<LineRecord*>(heap_alloc(kRecordTableBytes));
    RowTable linear = linear_image_create();
    FastSearch* search = fast_search_create();
    if (!preview || !records || !linear || !search) {
        fast_search_destroy(search);
        rows_destroy(linear);
        heap_release(records);
        image_destroy(preview);
        // The message reads the picture's kind, so the picture is released only afterwards.
        const int status = report_out_of_memory(input_name, input);
        image_destroy(input);
        return status;
    }

    // Fills the linear table, which is the encoder's input and so must be complete before encoding
    // starts.
    picture_to_linear(input, linear);
    const Progress progress{print_line, nullptr};
    encode_picture(PictureBuffers{linear, records, preview}, search, input->height, SEARCH_FAST,
                   quiet ? nullptr : &progress);
    fast_search_destroy(search);

    int status = 0;
    int save_error = 0;
    if (!image_save(preview_name, preview, &save_error)) {
        std::fprintf(stderr, "vicline: %s.ppm: cannot write the preview: %s\n", preview_name,
                     std::strerror(save_error));
        status = 1;
    }
    // Only the records are needed from here on, as the data files are written from them alone.
    image_destroy(preview);
    image_destroy(input);
    rows_destroy(linear);

    WriteReport written;
    // A negative index means no such failure. The two tests are independent, so one call can
    // report both a file that failed while writing and another that could not be opened.
    if (!write_encoded_files(records, data_names, &written)) {
        if (written.unwritten >= 0)
            std::fprintf(stderr, "vicline: %s: cannot write the data: %s\n", data_names[written.unwritten],
                         std::strerror(written.unwritten_error));
        if (written.unopened >= 0)
            std::fprintf(stderr, "vicline: %s: cannot open for writing: %s\n", data_names[written.unopened],
                         std::strerror(written.unopened_error));
        status = 1;
    }
    heap_release(records);
    return status;
}

}  // namespace

int vicline_run(int argc, const char* const* argv) {
    const Options options = parse_options(argc, argv);
    const int answered = answer_help_or_version(options, "vicline", kUsage, kDescription);
    // Zero or more is a final exit status, so --help and --version are answered even when the file
    // arguments are missing or wrong in number.
    if (answered >= 0) return answered;
    // The count must match exactly, so extra names are refused too. With -q and six names, argc is
    // 8 and first_argument is 2, which leaves 6.
    if (argc - options.first_argument != kArguments) {
        std::fprintf(stderr, "%s", kUsage);
        return 1;
    }
    return convert(argv + options.first_argument, options.quiet);
}
