// vicline-prep: makes the converter's 88 x 400 input from any picture.
//
//   vicline-prep [options] IMAGE OUTPUT
//
// IMAGE is used unchanged; the picture is written to OUTPUT + ".ppm", as
// vicline names its preview, so that `vicline-prep photo.jpg photo` is
// followed by `vicline photo ...`. Any failure prints one line on standard
// error naming the file or option concerned and ends with status 1; an
// earlier output file stays as it was unless the whole picture was written.
#include <cinttypes>
#include <cstdint>
#include <iterator>

#include "common/file_io.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/outputs.h"
#include "common/picture_file.h"
#include "common/same_file.h"
#include "common/values.h"
#include "image/heap.h"
#include "photo/prep.h"
#include "photo/prep_names.h"
#include "photo/vips_start.h"
#include "vicline.h"

namespace {

constexpr char kName[] = "vicline-prep";

constexpr char kDescription[] =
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
    "  --max-pixels N       refuse a picture of more than N pixels (100000000)\n";

// The program's own options, in the order of kOptions.
enum PrepOption : int {
    OPTION_PIXEL_ASPECT,
    OPTION_FIT,
    OPTION_GRAVITY,
    OPTION_BACKGROUND,
    OPTION_NORMALIZE,
    OPTION_CONTRAST,
    OPTION_BRIGHTNESS,
    OPTION_GAMMA,
    OPTION_MAX_PIXELS,
};
constexpr ProgramOption kOptions[] = {
    {"--pixel-aspect", true}, {"--fit", true},        {"--gravity", true},
    {"--background", true},   {"--normalize", false}, {"--contrast", true},
    {"--brightness", true},   {"--gamma", true},      {"--max-pixels", true},
};

// Largest picture file read: far above any photo, far below what would
// exhaust memory.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

constexpr std::uint64_t kMaxPixelLimit = std::uint64_t{1} << 40;

constexpr char kExtension[] = ".ppm";

bool take_option(void* settings, int option, const char* value) {
    auto* options = static_cast<PrepOptions*>(settings);
    const char* word = kOptions[option].word;
    switch (static_cast<PrepOption>(option)) {
        case OPTION_PIXEL_ASPECT:
            if (parse_aspect(value, &options->aspect_width, &options->aspect_height)) return true;
            report_bad_value(kName, word, "W:H with whole numbers 1 to 16", value);
            return false;
        case OPTION_FIT:
            if (parse_fit(value, &options->fit)) return true;
            report_bad_value(kName, word, "crop, pad or stretch", value);
            return false;
        case OPTION_GRAVITY:
            if (parse_gravity(value, &options->gravity)) return true;
            report_bad_value(kName, word, "centre or a compass direction", value);
            return false;
        case OPTION_BACKGROUND:
            if (parse_colour(value, options->background)) return true;
            report_bad_value(kName, word, "#RRGGBB or R,G,B", value);
            return false;
        case OPTION_NORMALIZE: options->tone.normalize = true; return true;
        case OPTION_CONTRAST:
            if (parse_number(value, 0.0, kContrastMax, &options->tone.contrast)) return true;
            report_bad_value(kName, word, "a number from 0 to 10", value);
            return false;
        case OPTION_BRIGHTNESS:
            if (parse_number(value, -1.0, 1.0, &options->tone.brightness)) return true;
            report_bad_value(kName, word, "a number from -1 to 1", value);
            return false;
        case OPTION_GAMMA:
            if (parse_number(value, kGammaMin, kGammaMax, &options->tone.gamma)) return true;
            report_bad_value(kName, word, "a number from 0.1 to 10", value);
            return false;
        case OPTION_MAX_PIXELS:
            if (parse_count(value, 1, kMaxPixelLimit, &options->max_pixels)) return true;
            report_bad_value(kName, word, "a whole number of pixels above 0", value);
            return false;
    }
    return false;
}

constexpr Program kProgram = {.name = kName,
                              .synopsis = "vicline-prep [options] IMAGE OUTPUT",
                              .description = kDescription,
                              .help_column = kWideHelpColumn,
                              .quiet_help = nullptr,
                              .style = OPTIONS_ANYWHERE,
                              .files = 2,
                              .options = kOptions,
                              .option_count = static_cast<int>(std::size(kOptions)),
                              .take = take_option};

void report_refusal(const char* name, const PrepReport& report_of_prep, const PrepOptions& options) {
    if (report_of_prep.error == PREP_TOO_MANY_PIXELS) {
        report(kName, "%s: picture is %" PRIu32 " × %" PRIu32 ", more than --max-pixels %" PRIu64, name,
               report_of_prep.width, report_of_prep.height, options.max_pixels);
        return;
    }
    const char* format = report_of_prep.format;
    const char* detail = report_of_prep.detail;
    if (format[0] || detail[0])
        report(kName, "%s: %s (%s%s%s)", name, prep_error_text(report_of_prep.error), format,
               format[0] && detail[0] ? ": " : "", detail);
    else
        report(kName, "%s: %s", name, prep_error_text(report_of_prep.error));
}

// Makes the picture from `image` and writes it to `output`; gives the exit
// status.
int prepare(const char* image, const char* output, const PrepOptions& options, const char* program_path) {
    if (same_file(output, image)) {
        report(kName, "%s: the picture would overwrite the input picture", output);
        return 1;
    }
    if (!vips_start(program_path)) {
        report(kName, "%s: the image library cannot start", image);
        return 1;
    }
    FileBytes bytes;
    const FileResult read = read_whole_file(image, kMaxFileBytes, &bytes);
    if (read.step != FILE_DONE) {
        report_unread(kName, image, read);
        return 1;
    }
    auto* pixels = static_cast<std::uint8_t*>(heap_alloc(kPreparedBytes));
    PrepReport report_of_prep;
    const bool prepared = pixels && prep_picture(bytes.data, bytes.size, options, pixels, &report_of_prep);
    file_bytes_release(&bytes);
    if (!pixels) report(kName, "%s: out of memory for the picture", image);
    if (!prepared) {
        if (pixels) report_refusal(image, report_of_prep, options);
        heap_release(pixels);
        return 1;
    }
    const FileResult written = write_ppm(output, VICLINE_WIDTH, VICLINE_HEIGHT, pixels);
    heap_release(pixels);
    return output_status(kName, output, "the picture", written);
}

}  // namespace

int main(int argc, char** argv) {
    PrepOptions options = prep_default_options();
    CommandLine line;
    const int status = read_command_line(argc, argv, kProgram, &options, &line);
    if (status != kGoOn) return status;
    return with_output_name(kName, line.files[1], kExtension,
                            [&](const char* output) { return prepare(line.files[0], output, options, argv[0]); });
}
