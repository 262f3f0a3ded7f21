// vicline-decode: rebuilds the 120 x 400 preview picture from the four data
// files alone, so that a user can see what the files really hold.
//
//   vicline-decode [-q | --quiet] [--palette NAME] [--] BITMAP CELLS AUX SCREEN PREVIEW
//
// The data file names are used unchanged; the preview is written to
// PREVIEW + ".ppm", as vicline names its own. Any failure prints one line on
// standard error naming the file concerned and ends with status 1.
#include "common/encoded_data.h"
#include "common/file_io.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/outputs.h"
#include "common/palette_option.h"
#include "common/picture_file.h"
#include "common/same_file.h"
#include "support/heap.h"

namespace {

constexpr char kName[] = "vicline-decode";

constexpr char kDescription[] =
    "Rebuilds the 120 × 400 preview picture PREVIEW.ppm from the four data files\n"
    "that vicline writes (BITMAP, CELLS, AUX and SCREEN, names used unchanged),\n"
    "reading them as the display does. Exit status 0 when the preview is written,\n"
    "1 after any failure. The data files carry no palette: give the same --palette\n"
    "as the conversion.\n"
    "\n"
    "Options, before the arguments:\n";

constexpr ProgramOption kOptions[] = {{kPaletteOption, true, "NAME", kPaletteHelp}};

// The palette asked for, if one was.
struct Settings {
    vicline_palette palette;
    bool given = false;
};

bool take_option(const char* program, void* settings, int, const char* value) {
    auto* chosen = static_cast<Settings*>(settings);
    return chosen->given = take_palette(program, value, &chosen->palette);
}

constexpr Program kProgram = {.name = kName,
                              .synopsis = "vicline-decode BITMAP CELLS AUX SCREEN PREVIEW",
                              .description = kDescription,
                              .help_column = kHelpColumn,
                              .quiet_help = nullptr,
                              .style = OPTIONS_LEADING_WORDS,
                              .files = kDataFiles + 1,
                              .options = kOptions,
                              .option_count = 1,
                              .take = take_option};

int rebuild(const char* const data_names[kDataFiles], const char* preview_name, const vicline_palette* palette) {
    if (input_overwritten(preview_name, data_names, kDataFiles)) {
        report(kName, "%s: the preview would overwrite a data file it reads", preview_name);
        return 1;
    }
    std::uint8_t* preview = decode_data_files(kName, data_names, preview_name, palette);
    if (!preview) return 1;
    const FileResult written = write_ppm(preview_name, VICLINE_PREVIEW_WIDTH, VICLINE_HEIGHT, preview);
    heap_release(preview);
    return output_status(kName, preview_name, "the preview", written);
}

}  // namespace

int main(int argc, char** argv) {
    remove_temporaries_on_signals();
    Settings settings;
    CommandLine line;
    const int status = read_command_line(argc, argv, kProgram, &settings, &line);
    if (status != kGoOn) return status;
    return with_output_name(kName, line.files[kDataFiles], vicline_kind_extension(VICLINE_RGB), NAME_APPENDS_EXTENSION,
                            [&](const char* preview_name) {
                                return rebuild(line.files, preview_name, settings.given ? &settings.palette : nullptr);
                            });
}
