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
    "  --gravity WHERE      what a crop keeps: centre (default), north, east, south, west,\n"
    "                       north-east, south-east, south-west, north-west, or where the\n"
    "                       picture has most detail (entropy) or draws the eye (attention)\n"
    "  --crop X,Y,W,H       use only this rectangle of the upright picture, in its pixels\n"
    "  --background COLOUR  behind transparent areas and in the bars: #RRGGBB, R,G,B or a\n"
    "                       palette colour's name, e.g. black, light-blue (white)\n"
    "  --tone MODE          auto: lighten as the picture needs to look as light converted\n"
    "                       (default); none: only the controls below, which turn auto off\n"
    "                       unless --tone auto is given too\n"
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
    OPTION_CROP,
    OPTION_BACKGROUND,
    OPTION_TONE,
    OPTION_NORMALIZE,
    OPTION_CONTRAST,
    OPTION_BRIGHTNESS,
    OPTION_GAMMA,
    OPTION_MAX_PIXELS,
};
constexpr ProgramOption kOptions[] = {
    {"--pixel-aspect", true}, {"--fit", true},   {"--gravity", true},    {"--crop", true},
    {"--background", true},   {"--tone", true},  {"--normalize", false}, {"--contrast", true},
    {"--brightness", true},   {"--gamma", true}, {"--max-pixels", true},
};

// What the command line asks for. A tone control given by hand turns the
// automatic tone off, unless --tone is given too: settle_tone decides once
// all the options are read.
struct PrepSettings {
    PrepOptions options;
    bool tone_named;   // --tone given
    bool manual_tone;  // one of the tone controls given
};

void settle_tone(PrepSettings* settings) {
    if (settings->manual_tone && !settings->tone_named) settings->options.tone_choice = TONE_NONE;
}

// Largest picture file read: far above any photo, far below what would
// exhaust memory.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

constexpr std::uint64_t kMaxPixelLimit = std::uint64_t{1} << 40;

constexpr char kExtension[] = ".ppm";

bool take_option(void* data, int option, const char* value) {
    auto* settings = static_cast<PrepSettings*>(data);
    PrepOptions* options = &settings->options;
    const char* word = kOptions[option].word;
    const auto id = static_cast<PrepOption>(option);
    if (id == OPTION_NORMALIZE || id == OPTION_CONTRAST || id == OPTION_BRIGHTNESS || id == OPTION_GAMMA)
        settings->manual_tone = true;
    switch (id) {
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
            report_bad_value(kName, word, "centre, a compass direction, entropy or attention", value);
            return false;
        case OPTION_CROP:
            if (parse_crop(value, &options->crop)) return true;
            report_bad_value(kName, word, "X,Y,W,H with whole numbers, W and H above 0", value);
            return false;
        case OPTION_BACKGROUND:
            if (parse_background(value, options->background)) return true;
            report_bad_value(kName, word, "#RRGGBB, R,G,B or a palette colour's name", value);
            return false;
        case OPTION_TONE:
            settings->tone_named = true;
            if (parse_tone_choice(value, &options->tone_choice)) return true;
            report_bad_value(kName, word, "auto or none", value);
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
    if (report_of_prep.error == PREP_CROP_OUTSIDE) {
        const CropRect& crop = options.crop;
        report(kName,
               "%s: --crop %" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32 " reaches beyond the picture, which is %" PRIu32
               " × %" PRIu32 " upright",
               name, crop.x, crop.y, crop.width, crop.height, report_of_prep.width, report_of_prep.height);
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
    PrepSettings settings{prep_default_options(), false, false};
    CommandLine line;
    const int status = read_command_line(argc, argv, kProgram, &settings, &line);
    if (status != kGoOn) return status;
    settle_tone(&settings);
    return with_output_name(kName, line.files[1], kExtension, [&](const char* output) {
        return prepare(line.files[0], output, settings.options, argv[0]);
    });
}
