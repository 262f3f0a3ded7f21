// vicline: converts an 88 x 400 picture into VIC-20 per-line colour data.
//
//   vicline [-q | --quiet] [--threads N] [--dither S] [--palette NAME] [--] INPUT PREVIEW BITMAP CELLS AUX SCREEN
#include <cstdint>

#include "common/file_io.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/palette_option.h"
#include "common/values.h"
#include "convert/convert.h"

namespace {

// More threads than this are never asked for; the library uses what a line
// can take.
constexpr std::uint64_t kMaxThreads = 1024;

enum ViclineOption { OPTION_THREADS, OPTION_DITHER, OPTION_PALETTE };

constexpr ProgramOption kOptions[] = {
    {"--threads", true, "N", "threads that search each line: 1 to 1024 (the machine's processors)"},
    {kDitherOption, true, kDitherValueName, kDitherHelp},
    {kPaletteOption, true, "NAME", kPaletteHelp},
};

// The conversion's settings, and the palette they point to once one is given.
struct Settings {
    ConvertSettings convert;  // the machine's processors, full strength, the default palette
    vicline_palette palette;
};

bool take_option(const char* program, void* settings, int option, const char* value) {
    auto* chosen = static_cast<Settings*>(settings);
    ConvertSettings* convert = &chosen->convert;
    if (option == OPTION_DITHER) return take_dither(program, value, &convert->strength);
    if (option == OPTION_PALETTE) {
        if (!take_palette(program, value, &chosen->palette)) return false;
        convert->palette = &chosen->palette;
        return true;
    }
    std::uint64_t threads;
    if (parse_count(value, 1, kMaxThreads, &threads)) {
        convert->threads = static_cast<int>(threads);
        return true;
    }
    report_bad_value(program, kOptions[OPTION_THREADS].word, "a whole number from 1 to 1024", value);
    return false;
}

constexpr char kDescription[] =
    "Converts the 88 × 400 RGB picture INPUT.ppm into VIC-20 per-line colour data:\n"
    "the 120 × 400 preview PREVIEW.ppm and the raw data files BITMAP (bitmap bytes),\n"
    "CELLS (cell codes), AUX (auxiliary-register bytes) and SCREEN (screen-register\n"
    "bytes). Exit status 0 after a complete run, 1 after any failure.\n"
    "\n"
    "Options, before the arguments:\n";

constexpr Program kProgram = {.name = kViclineName,
                              .synopsis = "vicline INPUT PREVIEW BITMAP CELLS AUX SCREEN",
                              .description = kDescription,
                              .help_column = kHelpColumn,
                              .quiet_help = "no progress lines; failures are still reported",
                              .style = OPTIONS_LEADING_WORDS,
                              .files = kViclineFiles,
                              .options = kOptions,
                              .option_count = 3,
                              .take = take_option};

}  // namespace

int main(int argc, char** argv) {
    remove_temporaries_on_signals();
    Settings settings;
    CommandLine line;
    const int status = read_command_line(argc, argv, kProgram, &settings, &line);
    if (status != kGoOn) return status;
    return vicline_convert(line.files, line.quiet, settings.convert);
}
