/*
 * Carries the program's options from the command line into PrepSettings and words the messages
 * when an option or a picture is refused. Each option is known by its row in kPrepOptions, and
 * take_prep_option stores its value as it comes. settle_prep_settings has to run after the last
 * option and before the settings are used, because the tone choice and a named background depend
 * on options that may come later. report_prep_refusal then explains a failed preparation from its
 * PrepReport and the same options.
 */
#include "prep/prep_options.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "common/messages.h"
#include "common/palette_option.h"
#include "common/values.h"
#include "prep/photo_memory.h"
#include "prep/prep_names.h"

namespace {

// The options, in the order of kPrepOptions.
enum PrepOption : int {
    // take_prep_option casts a row number of kPrepOptions to this enum, so a new option goes at
    // the same place in both lists; otherwise the options after it would be handled as their
    // neighbours.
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
    OPTION_MAX_MEMORY,
    OPTION_PRINT_CROP,
    OPTION_PALETTE,
    OPTION_SATURATION,
};

constexpr std::uint64_t kMaxPixelLimit = std::uint64_t{1} << 40;
// This bound also keeps the later product with kBytesPerMegabyte well within 64 bits.
constexpr std::uint64_t kMaxMemoryMegabytes = std::uint64_t{1} << 24;

}  // namespace

// The second field is true where an option takes a value; the cases for the two rows with false
// never read one. The defaults and ranges in the help are plain text, so a change to
// prep_default_options or to a limit such as kContrastMax has to be repeated here.
const ProgramOption kPrepOptions[] = {
    {"--pixel-aspect", true, "W:H", "shape of a display pixel; the frame is 88 W : 400 H (2:1)"},
    {"--fit", true, "MODE",
     "crop: fill the frame, cut the overflow (default);\npad: the whole picture between bars; stretch: ignore "
     "proportions"},
    {"--gravity", true, "WHERE",
     "what a crop keeps: its subject, faces first, else what stands out\n(subject, the default); centre, north, east, "
     "south, west,\n"
     "north-east, south-east, south-west, north-west; or where the\npicture has most detail (entropy) or draws the eye "
     "(attention)"},
    {"--crop", true, "X,Y,W,H", "use only this rectangle of the upright picture, in its pixels"},
    {"--background", true, "COLOUR",
     "behind transparent areas and in the bars: #RRGGBB, R,G,B or a\npalette colour's name, e.g. black, light-blue "
     "(white)"},
    {"--tone", true, "MODE",
     "auto: lighten as the picture needs to look as light converted\n(default); none: only the controls below, which "
     "turn auto off\nunless --tone auto is given too"},
    {"--normalize", false, nullptr, "stretch the picture's own 0.5 % to 99.5 % range to the full range"},
    {"--contrast", true, "C", "scale about mid-grey, 0 to 10 (1)"},
    {"--brightness", true, "B", "add B of the full range, -1 to 1 (0)"},
    {"--gamma", true, "G", "raise to 1/G, 0.1 to 10; above 1 lightens (1)"},
    {"--max-pixels", true, "N", "refuse a picture of more than N pixels (100000000)"},
    {"--max-memory", true, "MB",
     "refuse a picture whose file and decoding would take more than MB\nmegabytes (160), told from its header"},
    {"--print-crop", false, nullptr,
     "print on standard output, for each picture, NAME: --crop X,Y,W,H,\nthe part of the upright picture the frame "
     "shows"},
    {kPaletteOption, true, "NAME", kPaletteHelp},
    {"--saturation", true, "F", "more or less colour, 0 (grey) to 4 (1); keeps the lightness"},
};
const int kPrepOptionCount = static_cast<int>(std::size(kPrepOptions));

// With no flag set and no background text, settle_prep_settings works out the tone choice itself
// and keeps the default background.
PrepSettings prep_default_settings() { return PrepSettings{prep_default_options(), false, false, false, nullptr}; }

void settle_prep_settings(PrepSettings* settings) {
    // A named --tone wins wherever it stands: --contrast 2 alone passes true to
    // tone_choice_unnamed, while --tone auto --contrast 2 keeps auto in either order.
    if (!settings->tone_named) settings->options.tone_choice = tone_choice_unnamed(settings->manual_tone);
    PrepOptions* options = &settings->options;
    // Read again with the final palette: in --background red --palette NAME, the first reading
    // scaled red by the palette in force before NAME. The result needs no check, as whether a text
    // is accepted does not depend on the palette.
    if (settings->background) parse_background(settings->background, options->palette, options->background);
}

// `data` must point to a PrepSettings and `option` must be a row of kPrepOptions, as neither is
// checked here. False means the value was refused. A repeated option overwrites the earlier value.
bool take_prep_option(const char* program, void* data, int option, const char* value) {
    auto* settings = static_cast<PrepSettings*>(data);
    PrepOptions* options = &settings->options;
    const char* word = kPrepOptions[option].word;
    const auto id = static_cast<PrepOption>(option);
    // Giving the option is what counts, not its value: --contrast 1, which is the default, still
    // marks the tone as manual.
    if (id == OPTION_NORMALIZE || id == OPTION_CONTRAST || id == OPTION_BRIGHTNESS || id == OPTION_GAMMA)
        settings->manual_tone = true;
    switch (id) {
        case OPTION_PIXEL_ASPECT:
            return take_aspect(program, word, value, &options->aspect_width, &options->aspect_height);
        case OPTION_FIT:
            if (parse_fit(value, &options->fit)) return true;
            report_bad_value(program, word, "crop, pad or stretch", value);
            return false;
        case OPTION_GRAVITY:
            if (parse_gravity(value, &options->gravity)) return true;
            report_bad_value(program, word, "centre, a compass direction, entropy, attention or subject", value);
            return false;
        case OPTION_CROP:
            if (parse_crop(value, &options->crop)) return true;
            report_bad_value(program, word, "X,Y,W,H with whole numbers, W and H above 0", value);
            return false;
        case OPTION_BACKGROUND:
            // Only the pointer is kept, so the argument text must live until settle_prep_settings.
            // Parsing it here as well lets a bad colour be refused at once, under its option's
            // name.
            settings->background = value;
            if (parse_background(value, options->palette, options->background)) return true;
            report_bad_value(program, word, "#RRGGBB, R,G,B or a palette colour's name", value);
            return false;
        case OPTION_TONE:
            settings->tone_named = true;
            if (parse_tone_choice(value, &options->tone_choice)) return true;
            report_bad_value(program, word, "auto or none", value);
            return false;
        case OPTION_NORMALIZE: options->tone.normalize = true; return true;
        case OPTION_CONTRAST:
            if (parse_number(value, 0.0, kContrastMax, &options->tone.contrast)) return true;
            report_bad_value(program, word, "a number from 0 to 10", value);
            return false;
        case OPTION_BRIGHTNESS:
            if (parse_number(value, -1.0, 1.0, &options->tone.brightness)) return true;
            report_bad_value(program, word, "a number from -1 to 1", value);
            return false;
        case OPTION_GAMMA:
            if (parse_number(value, kGammaMin, kGammaMax, &options->tone.gamma)) return true;
            report_bad_value(program, word, "a number from 0.1 to 10", value);
            return false;
        case OPTION_MAX_PIXELS:
            if (parse_count(value, 1, kMaxPixelLimit, &options->max_pixels)) return true;
            report_bad_value(program, word, "a whole number of pixels above 0", value);
            return false;
        case OPTION_PRINT_CROP: settings->print_crop = true; return true;
        case OPTION_MAX_MEMORY: {
            std::uint64_t megabytes;
            // Parsed into a local because the option counts megabytes while max_memory is in
            // bytes; a refused value leaves the limit as it was.
            if (parse_count(value, 1, kMaxMemoryMegabytes, &megabytes)) {
                options->max_memory = megabytes * kBytesPerMegabyte;
                return true;
            }
            report_bad_value(program, word, "a whole number of megabytes above 0", value);
            return false;
        }
        case OPTION_PALETTE: return take_palette(program, value, &options->palette);
        case OPTION_SATURATION:
            if (parse_number(value, kSaturationMin, kSaturationMax, &options->saturation)) return true;
            report_bad_value(program, word, "a number from 0 to 4", value);
            return false;
    }
    // Reached only for a number outside the enum, since each case returns. Leaving out a default
    // lets a compiler that checks enum switches point out an option without a case.
    return false;
}

// A rectangle at 10,20 of 300 by 400 prints as "NAME: --crop 10,20,300,400", the form parse_crop
// reads, so the part after the name can be given back as an option.
void print_crop(const char* name, const CropRect& shown) {
    const std::string line = shown_text(name) + ": --crop " + std::to_string(shown.x) + "," + std::to_string(shown.y) +
                             "," + std::to_string(shown.width) + "," + std::to_string(shown.height) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// `options` must be those the picture was refused with, since the limits and the crop are quoted
// from them. Errors with figures worth showing get their own sentence and return; the rest share
// the phrase at the end.
void report_prep_refusal(const char* program, const char* name, const PrepReport& refusal, const PrepOptions& options) {
    if (refusal.error == PREP_TOO_MANY_PIXELS) {
        report(program, "%s: picture is %" PRIu32 " × %" PRIu32 ", more than --max-pixels %" PRIu64, name,
               refusal.width, refusal.height, options.max_pixels);
        return;
    }
    if (refusal.error == PREP_TOO_MUCH_MEMORY) {
        report_memory_refusal(program, name, refusal, options);
        return;
    }
    if (refusal.error == PREP_TOO_MANY_SCANS) {
        // The limit is named rather than refusal.scans, because counting stops at kMaxJpegScans +
        // 1 and the true number may be higher.
        report(program, "%s: progressive JPEG of more than %" PRIu32 " scans, which are not read", name, kMaxJpegScans);
        return;
    }
    if (refusal.error == PREP_UNUSABLE_SHAPE) {
        report(program,
               "%s: picture is %" PRIu32 " × %" PRIu32
               ", too far from the frame's shape for a crop to fill it (at most %g times longer or narrower; "
               "--fit pad shows all of it)",
               name, refusal.width, refusal.height, kMaxShapeRatio);
        return;
    }
    if (refusal.error == PREP_CROP_OUTSIDE) {
        const CropRect& crop = options.crop;
        // For this error the report holds the upright size, the same coordinates as the crop: a
        // 4000 × 3000 file stored on its side is shown as 3000 × 4000.
        report(program,
               "%s: --crop %" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32
               " reaches beyond the picture, which is %" PRIu32 " × %" PRIu32 " upright",
               name, crop.x, crop.y, crop.width, crop.height, refusal.width, refusal.height);
        return;
    }
    const char* format = refusal.format;
    const char* detail = refusal.detail;
    // Either text may be empty: both give "(jpeg: detail)", one alone stands without the colon,
    // and with neither the brackets are dropped.
    if (format[0] || detail[0])
        report(program, "%s: %s (%s%s%s)", name, prep_error_text(refusal.error), format,
               format[0] && detail[0] ? ": " : "", detail);
    else
        report(program, "%s: %s", name, prep_error_text(refusal.error));
}
