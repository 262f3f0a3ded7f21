// vicline: converts an 88 x 400 picture into VIC-20 per-line colour data.
//
//   vicline [-q | --quiet] [--] INPUT PREVIEW BITMAP CELLS AUX SCREEN
#include "common/options.h"
#include "convert/convert.h"

namespace {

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
                              .files = kViclineFiles};

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    const int status = read_command_line(argc, argv, kProgram, nullptr, &line);
    if (status != kGoOn) return status;
    return vicline_convert(line.files, line.quiet);
}
