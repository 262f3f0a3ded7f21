// vicline-view: shows what the four data files hold as a PNG at the display's
// proportions.
//
//   vicline-view [options] BITMAP CELLS AUXREG SCREEN OUTPUT
//
// The picture is rebuilt from the data files by the same decoding as
// vicline-decode, so it shows what the data hold, not what the encoder meant.
// The data file names are used unchanged; the PNG is written to OUTPUT +
// ".png". Any failure prints one line on standard error naming the file or
// option concerned and ends with status 1, leaving no file under the output
// name unless the whole PNG was written.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "output/data_files.h"
#include "output/decode.h"
#include "prep/arguments.h"
#include "prep/file_io.h"
#include "prep/prep.h"
#include "view/view.h"
#include "output_file.h"

namespace {

// Control runs straight down main: parse_arguments fills an Arguments, read_data_file loads each
// data file into its buffer, decode_preview rebuilds the picture from them, and view_png turns it
// into PNG bytes for write_output. The stage that fails prints its own message, and main then
// frees what it holds and returns 1. The order bitmap, cells, auxiliary register, screen is shared
// by kDataNames, kDataBytes, the files in Arguments and the buffers in main, so one index must
// mean the same file in all of them.
constexpr char kProgram[] = "vicline-view";
constexpr char kVersion[] = VICLINE_VERSION;  // the project's, as vicline gives it
constexpr char kUsage[] = "usage: vicline-view [options] BITMAP CELLS AUXREG SCREEN OUTPUT (--help for the options)";
constexpr char kHelp[] =
    "usage: vicline-view [options] BITMAP CELLS AUXREG SCREEN OUTPUT\n"
    "\n"
    "Rebuilds the picture from vicline's four data files and writes it to OUTPUT.png,\n"
    "each pixel repeated to the shape the display gives it.\n"
    "\n"
    "  --pixel-aspect W:H   shape of a display pixel, whole numbers 1 to 16 (2:1)\n"
    "  --scale N            a further nearest-neighbour enlargement, 1 to 16 (1);\n"
    "                       W and H times N at most 32\n"
    "  --no-swatches        the picture alone, without the four swatch columns\n"
    "  --help, --version\n";

constexpr char kExtension[] = ".png";
constexpr int kPositional = kDataFiles + 1;
constexpr const char* kDataNames[kDataFiles] = {"bitmap", "cell-code", "auxiliary-register", "screen-register"};
// Each size serves twice in read_data_file: as the limit for reading and as the exact length the
// file must have.
constexpr std::size_t kDataBytes[kDataFiles] = {kBitmapFileBytes, kCellFileBytes, kAuxFileBytes, kScreenFileBytes};

// The names point into argv rather than being copied, and they are all set only when
// parse_arguments gives PARSED_RUN.
struct Arguments {
    ViewOptions options;
    const char* files[kPositional];  // the four data files, then OUTPUT
};

// PARSED_DONE stands for --help and --version, which end the program with status 0 without
// touching a file.
enum Parsed { PARSED_RUN, PARSED_DONE, PARSED_FAILED };

Parsed parse_arguments(int argc, char** argv, Arguments* arguments) {
    arguments->options = view_default_options();
    int count = 0;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        std::uint64_t scale;
        // A lone "-" and an empty argument count as file names, and after "--" so does everything
        // else.
        if (options_end || arg[0] != '-' || arg[1] == '\0') {
            // Checked before storing, so a surplus name cannot be written past the end of files.
            if (count == kPositional) {
                std::fprintf(stderr, "%s\n", kUsage);
                return PARSED_FAILED;
            }
            arguments->files[count++] = arg;
        } else if (std::strcmp(arg, "--") == 0) {
            options_end = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kHelp, stdout);
            return PARSED_DONE;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s %s\n", kProgram, kVersion);
            return PARSED_DONE;
        } else if (std::strcmp(arg, "--no-swatches") == 0) {
            arguments->options.swatches = false;
        } else if (std::strcmp(arg, "--pixel-aspect") == 0 && i + 1 < argc) {
            // The next argument is taken as the value even if it starts with a dash. Since arg
            // still holds the option word after ++i, the message can show both. An option that
            // comes last has no value and falls through to the final else.
            if (!parse_aspect(argv[++i], &arguments->options.aspect_width, &arguments->options.aspect_height)) {
                std::fprintf(stderr, "%s: %s: expected W:H with whole numbers 1 to 16, found '%s'\n", kProgram, arg,
                             argv[i]);
                return PARSED_FAILED;
            }
        } else if (std::strcmp(arg, "--scale") == 0 && i + 1 < argc) {
            if (!parse_count(argv[++i], 1, kMaxViewScale, &scale)) {
                std::fprintf(stderr, "%s: %s: expected a whole number 1 to 16, found '%s'\n", kProgram, arg, argv[i]);
                return PARSED_FAILED;
            }
            arguments->options.scale = static_cast<std::uint32_t>(scale);
        } else {
            std::fprintf(stderr, "%s: %s: unknown option or value missing\n", kProgram, arg);
            return PARSED_FAILED;
        }
    }
    // This waits until the loop ends because the limit joins two options that may come in either
    // order. For example, 16:1 and --scale 3 are each in range, but 16 times 3 is 48, above the 32
    // the help allows.
    if (!view_options_valid(arguments->options)) {
        std::fprintf(stderr, "%s: --scale: pixel aspect times scale above %u\n", kProgram, kMaxViewFactor);
        return PARSED_FAILED;
    }
    if (count != kPositional) {
        std::fprintf(stderr, "%s\n", kUsage);
        return PARSED_FAILED;
    }
    return PARSED_RUN;
}

// Reads one data file, which must be exactly its size; prints the reason and
// gives false otherwise.
bool read_data_file(const char* name, int index, std::uint8_t* buffer) {
    FileBytes bytes;
    int error_number = 0;
    // The expected size is passed as the limit, so a file that is too long fails here with EFBIG,
    // while one that is too short is read and caught by the length check below.
    if (!file_read(name, kDataBytes[index], &bytes, &error_number)) {
        if (error_number == EFBIG)
            std::fprintf(stderr, "%s: %s: %s file holds more than %zu bytes\n", kProgram, name, kDataNames[index],
                         kDataBytes[index]);
        else
            std::fprintf(stderr, "%s: %s: cannot read: %s\n", kProgram, name, std::strerror(error_number));
        return false;
    }
    const bool whole = bytes.size == kDataBytes[index];
    if (whole)
        std::memcpy(buffer, bytes.data, bytes.size);
    else
        std::fprintf(stderr, "%s: %s: %s file holds %zu bytes, expected %zu\n", kProgram, name, kDataNames[index],
                     bytes.size, kDataBytes[index]);
    // Released only now because the message above still uses bytes.size; both outcomes pass
    // through here.
    file_bytes_release(&bytes);
    return whole;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    const Parsed parsed = parse_arguments(argc, argv, &arguments);
    if (parsed != PARSED_RUN) return parsed == PARSED_DONE ? 0 : 1;

    static std::uint8_t bitmap[kBitmapFileBytes], cells[kCellFileBytes], aux[kAuxFileBytes], screen[kScreenFileBytes];
    std::uint8_t* const buffers[kDataFiles] = {bitmap, cells, aux, screen};
    for (int i = 0; i < kDataFiles; ++i)
        if (!read_data_file(arguments.files[i], i, buffers[i])) return 1;

    Image* preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
    if (!preview) {
        std::fprintf(stderr, "%s: out of memory\n", kProgram);
        return 1;
    }
    DecodeReport report;
    if (!decode_preview(EncodedData{bitmap, cells, aux, screen}, preview, &report)) {
        // Turns the decoder's error into an index into files and kDataNames: 1 for cells, 2 for
        // the auxiliary register, and 3, the screen file, for anything else.
        const int file = report.error == DECODE_CELL_CODE ? 1 : report.error == DECODE_AUX_BYTE ? 2 : 3;
        std::fprintf(stderr, "%s: %s: byte 0x%02X at offset %zu is not a valid %s byte\n", kProgram,
                     arguments.files[file], report.value, report.offset, kDataNames[file]);
        image_destroy(preview);
        return 1;
    }
    // The image library is started only after the data have decoded, so bad data files are
    // reported without it.
    if (!prep_init(argv[0])) {
        std::fprintf(stderr, "%s: the image library cannot start\n", kProgram);
        image_destroy(preview);
        return 1;
    }
    PngBytes png;
    const bool encoded = view_png(preview, arguments.options, &png);
    // The PNG bytes are held separately in png, so the preview can go before the result is tested,
    // which covers success and failure alike.
    image_destroy(preview);
    if (!encoded) {
        std::fprintf(stderr, "%s: cannot encode the PNG\n", kProgram);
        return 1;
    }
    // Reached only with a complete PNG in memory, so no earlier failure touches the output file.
    const bool written = write_output(kProgram, arguments.files[kPositional - 1], kExtension, png.data, png.size);
    png_bytes_release(&png);
    return written ? 0 : 1;
}
