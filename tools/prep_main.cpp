// vicline-prep: makes the converter's 88 x 400 input from any picture.
//
//   vicline-prep [options] IMAGE OUTPUT
//
// IMAGE is used unchanged; the picture is written to OUTPUT + ".ppm", as
// vicline names its preview, so that `vicline-prep photo.jpg photo` is
// followed by `vicline photo ...`. Any failure prints one line on standard
// error naming the file or option concerned and ends with status 1; nothing is
// left under the output name unless the whole picture was written.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "output_file.h"
#include "prep/arguments.h"
#include "prep/file_io.h"
#include "prep/prep.h"

namespace {

constexpr char kProgram[] = "vicline-prep";
constexpr char kVersion[] = VICLINE_VERSION;  // the project's, as vicline gives it
constexpr char kUsage[] = "usage: vicline-prep [options] IMAGE OUTPUT (--help for the options)";
constexpr char kHelp[] =
    "usage: vicline-prep [options] IMAGE OUTPUT\n"
    "\n"
    "Makes the 88 x 400 binary PPM that vicline reads from a JPEG, PNG, netpbm\n"
    "(P1-P6, PAM), WebP, TIFF or GIF picture, and writes it to OUTPUT.ppm.\n"
    "\n"
    "  --pixel-aspect W:H   shape of a display pixel; the frame is 88 W : 400 H (2:1)\n"
    "  --fit MODE           crop: fill the frame, cut the overflow (default);\n"
    "                       pad: the whole picture between bars; stretch: ignore proportions\n"
    "  --gravity WHERE      centre (default), north, east, south, west, north-east,\n"
    "                       south-east, south-west, north-west\n"
    "  --background COLOUR  behind transparent areas and in the bars: #RRGGBB or R,G,B (#ffffff)\n"
    "  --normalize          stretch the picture's own 0.5 % to 99.5 % range to the full range\n"
    "  --contrast C         scale about mid-grey, 0 to 10 (1)\n"
    "  --brightness B       add B of the full range, -1 to 1 (0)\n"
    "  --gamma G            raise to 1/G, 0.1 to 10; above 1 lightens (1)\n"
    "  --max-pixels N       refuse a picture of more than N pixels (100000000)\n"
    "  --help, --version\n";

// Largest picture file read: far above any photo, far below what would
// exhaust memory.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

// Upper end of the range that --max-pixels accepts, 2^40 or 1,099,511,627,776, which needs the
// 64-bit count that the options hold.
constexpr std::uint64_t kMaxPixelLimit = std::uint64_t{1} << 40;

constexpr char kExtension[] = ".ppm";

// What parse_arguments hands to main. The two names point into argv and are not copied; they are
// set only when the result is PARSED_RUN.
struct Arguments {
    PrepOptions options;
    const char* image;
    const char* output;
};

// PARSED_DONE means that --help or --version has been answered, so main ends with status 0 without
// starting the image library; PARSED_FAILED means that the message is already printed and main
// only has to return 1.
enum Parsed { PARSED_RUN, PARSED_DONE, PARSED_FAILED };

// Always returns false, so that take_option can write "parse || bad_value": a good value stops at
// the parse and gives true, a bad one prints the line and gives false.
bool bad_value(const char* option, const char* expected, const char* found) {
    std::fprintf(stderr, "%s: %s: expected %s, found '%s'\n", kProgram, option, expected, found);
    return false;
}

// Takes one option and its value; false, with the message printed, for an
// unknown option or a bad value.
bool take_option(const char* option, const char* value, PrepOptions* options) {
    // Names are compared whole, so neither an abbreviation nor "--fit=crop" is recognised; the
    // value has to be the next argument.
    if (std::strcmp(option, "--pixel-aspect") == 0)
        return parse_aspect(value, &options->aspect_width, &options->aspect_height) ||
               bad_value(option, "W:H with whole numbers 1 to 16", value);
    if (std::strcmp(option, "--fit") == 0)
        return parse_fit(value, &options->fit) || bad_value(option, "crop, pad or stretch", value);
    if (std::strcmp(option, "--gravity") == 0)
        return parse_gravity(value, &options->gravity) || bad_value(option, "centre or a compass direction", value);
    if (std::strcmp(option, "--background") == 0)
        return parse_colour(value, options->background) || bad_value(option, "#RRGGBB or R,G,B", value);
    // The bounds are spelled out again in the message here, as for gamma below, and in kHelp, so a
    // change to kContrastMax, kGammaMin or kGammaMax has to be carried over to those texts.
    if (std::strcmp(option, "--contrast") == 0)
        return parse_number(value, 0.0, kContrastMax, &options->tone.contrast) ||
               bad_value(option, "a number from 0 to 10", value);
    if (std::strcmp(option, "--brightness") == 0)
        return parse_number(value, -1.0, 1.0, &options->tone.brightness) ||
               bad_value(option, "a number from -1 to 1", value);
    if (std::strcmp(option, "--gamma") == 0)
        return parse_number(value, kGammaMin, kGammaMax, &options->tone.gamma) ||
               bad_value(option, "a number from 0.1 to 10", value);
    if (std::strcmp(option, "--max-pixels") == 0)
        return parse_count(value, 1, kMaxPixelLimit, &options->max_pixels) ||
               bad_value(option, "a whole number of pixels above 0", value);
    std::fprintf(stderr, "%s: %s: unknown option\n", kProgram, option);
    return false;
}

bool takes_no_value(const char* option) {
    return std::strcmp(option, "--normalize") == 0 || std::strcmp(option, "--help") == 0 ||
           std::strcmp(option, "--version") == 0;
}

// Walks argv once, from left to right, starting from the default options, so a repeated option
// keeps its last value and the first error ends the run. Options and names may be mixed in any
// order until "--".
Parsed parse_arguments(int argc, char** argv, Arguments* arguments) {
    arguments->options = prep_default_options();
    const char* positional[2];
    int count = 0;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" counts as a name, and so does an empty argument: its first character is the
        // terminator, which differs from '-', so arg[1] is not read.
        if (options_end || arg[0] != '-' || arg[1] == '\0') {
            // Checked before the store below, since a third name would be written past the end of
            // positional.
            if (count == 2) {
                std::fprintf(stderr, "%s\n", kUsage);
                return PARSED_FAILED;
            }
            positional[count++] = arg;
        } else if (std::strcmp(arg, "--") == 0) {
            // From here on each argument is a name, which lets a picture called "-x.png" be given
            // as "-- -x.png out".
            options_end = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            // Answered on the spot: arguments after --help are not looked at, while a mistake
            // before it has already ended the run.
            std::fputs(kHelp, stdout);
            return PARSED_DONE;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s %s\n", kProgram, kVersion);
            return PARSED_DONE;
        } else if (std::strcmp(arg, "--normalize") == 0) {
            arguments->options.tone.normalize = true;
        } else if (i + 1 == argc && !takes_no_value(arg)) {
            std::fprintf(stderr, "%s: %s: value missing\n", kProgram, arg);
            return PARSED_FAILED;
        } else {
            // The next argument is taken as the value whatever it looks like, so "--brightness
            // -0.5" works although the value starts with a dash.
            if (!take_option(arg, argv[i + 1], &arguments->options)) return PARSED_FAILED;
            // Steps over the value; the loop's own increment then steps over the option.
            ++i;
        }
    }
    // More than two names were refused inside the loop, so this catches none or one, and both
    // entries of positional are set beyond it.
    if (count != 2) {
        std::fprintf(stderr, "%s\n", kUsage);
        return PARSED_FAILED;
    }
    arguments->image = positional[0];
    arguments->output = positional[1];
    return PARSED_RUN;
}

// Prints the one line for a picture that prep_picture turned down. The size limit has its own
// wording because the user needs both the picture's size and the limit in force to choose a new
// one.
void report_refusal(const char* name, const PrepReport& report, const PrepOptions& options) {
    if (report.error == PREP_TOO_MANY_PIXELS) {
        std::fprintf(stderr, "%s: %s: picture is %" PRIu32 " × %" PRIu32 ", more than --max-pixels %" PRIu64 "\n",
                     kProgram, name, report.width, report.height, options.max_pixels);
        return;
    }
    std::fprintf(stderr, "%s: %s: %s", kProgram, name, prep_error_text(report.error));
    // Format and detail may each be empty. With "PNG" and "bad data" the line ends in " (PNG: bad
    // data)", with one of them just that one stands in the brackets, and with neither there are no
    // brackets.
    if (report.format[0] || report.detail[0]) {
        std::fprintf(stderr, " (%s%s%s)", report.format, report.format[0] && report.detail[0] ? ": " : "",
                     report.detail);
    }
    std::fputc('\n', stderr);
}

// The whole output file: the header vicline reads as is, then the raster.
bool write_picture(const char* output, const std::uint8_t* pixels) {
    // For 88 x 400 the header is 14 bytes: 3 for "P6", 7 for the size and 4 for "255", line ends
    // included.
    char header[32];
    const int header_bytes = std::snprintf(header, sizeof header, "P6\n%u %u\n255\n", kPictureWidth, kLines);
    // Sized for the largest header, and static to keep a whole picture off the stack. Header and
    // raster are joined here so that write_output gets the file in one call.
    static std::uint8_t file[sizeof header + kPreparedBytes];
    // Copies header_bytes only, without the terminating zero: in a binary PPM the raster starts
    // right after the line end that follows 255, and one more byte would shift every sample.
    std::memcpy(file, header, static_cast<std::size_t>(header_bytes));
    std::memcpy(file + header_bytes, pixels, kPreparedBytes);
    return write_output(kProgram, output, kExtension, file, static_cast<std::size_t>(header_bytes) + kPreparedBytes);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    const Parsed parsed = parse_arguments(argc, argv, &arguments);
    if (parsed != PARSED_RUN) return parsed == PARSED_DONE ? 0 : 1;
    // Comes after the arguments are parsed, so --help and usage errors do not depend on the
    // library, and before prep_picture, which needs it started.
    if (!prep_init(argv[0])) {
        std::fprintf(stderr, "%s: the image library cannot start\n", kProgram);
        return 1;
    }
    FileBytes bytes;
    int error_number = 0;
    if (!file_read(arguments.image, kMaxFileBytes, &bytes, &error_number)) {
        std::fprintf(stderr, "%s: %s: cannot read: %s\n", kProgram, arguments.image, std::strerror(error_number));
        return 1;
    }
    static std::uint8_t pixels[kPreparedBytes];
    PrepReport report;
    const bool prepared = prep_picture(bytes.data, bytes.size, arguments.options, pixels, &report);
    // Released before the result is looked at, so that the refusal and the success path both give
    // the file's memory back.
    file_bytes_release(&bytes);
    if (!prepared) {
        report_refusal(arguments.image, report, arguments.options);
        return 1;
    }
    return write_picture(arguments.output, pixels) ? 0 : 1;
}
