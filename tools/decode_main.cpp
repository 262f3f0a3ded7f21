// vicline-decode: rebuilds the 120 x 400 preview picture from the four data
// files alone, so that a user can see what the files really hold.
//
//   vicline-decode [OPTIONS] BITMAP CELLS AUX SCREEN PREVIEW
//
// The data file names are used unchanged; the preview is written to
// PREVIEW + ".ppm", as vicline names its own. Any failure prints one line on
// standard error naming the file concerned and ends with status 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "driver/options.h"
#include "image/image.h"
#include "image/pnm.h"
#include "output/decode.h"

namespace {

// The four data files and the preview's base name, counted after the options.
constexpr int kArguments = 5;

// Handed to answer_help_or_version, and printed by main itself when the argument count is wrong.
constexpr const char* kUsage = "usage: vicline-decode BITMAP CELLS AUX SCREEN PREVIEW\n";

constexpr const char* kDescription =
    "Rebuilds the 120 × 400 preview picture PREVIEW.ppm from the four data files\n"
    "that vicline writes (BITMAP, CELLS, AUX and SCREEN, names used unchanged),\n"
    "reading them as the display does. Exit status 0 when the preview is written,\n"
    "1 after any failure.\n"
    "\n"
    "Options, before the arguments:\n"
    "  -q, --quiet   accepted; only failures are ever printed\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "  --            ends the options\n";

// Fills `buffer` with the whole of the file, which must be exactly `size`
// bytes long; prints the reason and gives false otherwise.
bool read_exactly(const char* name, std::uint8_t* buffer, std::size_t size) {
    std::FILE* stream = std::fopen(name, "rb");
    if (!stream) {
        std::fprintf(stderr, "vicline-decode: %s: cannot open: %s\n", name, std::strerror(errno));
        return false;
    }
    // Cleared so that a value left by an earlier call cannot be shown as the reason for a failed
    // read.
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, stream);
    // One more byte is tried only after a full read: an exact file meets its end here, and a
    // longer one is recognised without being read whole.
    const bool longer = got == size && std::fgetc(stream) != EOF;
    // Saved before fclose, which may change errno; the stream's error flag must also be taken
    // while the stream is still open.
    const int read_errno = errno;
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    // Tested before the byte count, because a read that fails midway also gives fewer bytes and
    // would otherwise be reported as a short file.
    if (failed) {
        std::fprintf(stderr, "vicline-decode: %s: cannot read: %s\n", name, std::strerror(read_errno));
        return false;
    }
    if (got < size) {
        std::fprintf(stderr, "vicline-decode: %s: file holds %zu bytes, expected %zu\n", name, got, size);
        return false;
    }
    if (longer) {
        // The true size is looked up just for the message. If that lookup fails, the message can
        // still say that the file holds more than expected.
        std::error_code error;
        const auto actual = std::filesystem::file_size(name, error);
        if (error)
            std::fprintf(stderr, "vicline-decode: %s: file holds more than %zu bytes, expected %zu\n", name, size,
                         size);
        else
            std::fprintf(stderr, "vicline-decode: %s: file holds %ju bytes, expected %zu\n", name,
                         static_cast<std::uintmax_t>(actual), size);
        return false;
    }
    return true;
}

// Names the file at fault, so `names` must keep the command line's order: cells at 1, aux at 2,
// screen at 3. A cell offset is split by kCells into line (quotient) and cell (remainder); the aux
// and screen offsets are printed as the line itself.
void report_invalid(const char* const names[4], const DecodeReport& report) {
    switch (report.error) {
        case DECODE_CELL_CODE:
            std::fprintf(stderr, "vicline-decode: %s: cell code %u at byte %zu (line %zu, cell %zu), expected 0..15\n",
                         names[1], report.value, report.offset, report.offset / kCells, report.offset % kCells);
            break;
        case DECODE_AUX_BYTE:
            std::fprintf(stderr,
                         "vicline-decode: %s: byte 0x%02X at line %zu has low bits set, expected auxiliary × 16\n",
                         names[2], report.value, report.offset);
            break;
        case DECODE_SCREEN_BYTE:
            std::fprintf(stderr,
                         "vicline-decode: %s: byte 0x%02X at line %zu lacks bit 3, expected background × 16 + 8 + "
                         "border\n",
                         names[3], report.value, report.offset);
            break;
        default:
            std::fprintf(stderr, "vicline-decode: cannot decode the data\n");
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    const int answered = answer_help_or_version(options, "vicline-decode", kUsage, kDescription);
    // A value of 0 or more is the exit status of an answered request; a negative one means that
    // the conversion goes on.
    if (answered >= 0) return answered;
    if (argc - options.first_argument != kArguments) {
        std::fprintf(stderr, "%s", kUsage);
        return 1;
    }
    const char* const* arguments = argv + options.first_argument;
    const char* const names[4] = {arguments[0], arguments[1], arguments[2], arguments[3]};
    const char* preview_name = arguments[4];

    std::uint8_t bitmap[kBitmapFileBytes], cells[kCellFileBytes], aux[kAuxFileBytes], screen[kScreenFileBytes];
    // The chain stops at the first file that fails, so one message is printed however many files
    // are bad. No image exists yet, so this return has nothing to release.
    if (!read_exactly(names[0], bitmap, sizeof bitmap) || !read_exactly(names[1], cells, sizeof cells) ||
        !read_exactly(names[2], aux, sizeof aux) || !read_exactly(names[3], screen, sizeof screen))
        return 1;

    // From here on each way out has to destroy the image.
    Image* preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
    if (!preview) {
        std::fprintf(stderr, "vicline-decode: out of memory\n");
        return 1;
    }
    DecodeReport report;
    if (!decode_preview(EncodedData{bitmap, cells, aux, screen}, preview, &report)) {
        report_invalid(names, report);
        image_destroy(preview);
        return 1;
    }
    // image_save puts its reason here rather than leaving it in errno, so the image can be
    // destroyed before the message is printed.
    int save_error = 0;
    const bool saved = image_save(preview_name, preview, &save_error);
    image_destroy(preview);
    if (!saved) {
        std::fprintf(stderr, "vicline-decode: %s.ppm: cannot write the preview: %s\n", preview_name,
                     std::strerror(save_error));
        return 1;
    }
    return 0;
}
