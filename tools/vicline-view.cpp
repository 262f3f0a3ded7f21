// vicline-view: shows what the four data files hold as a PNG at the display's
// proportions.
//
//   vicline-view [options] BITMAP CELLS AUXREG SCREEN OUTPUT
//
// The picture is rebuilt from the data files by the same decoding as
// vicline-decode, so it shows what the data hold, not what the encoder meant.
// The data file names are used unchanged; the PNG is written to OUTPUT +
// ".png", or to OUTPUT when it ends in ".png" already. Any failure prints
// one line on standard error naming the file or option concerned and ends
// with status 1; an earlier output file stays as it was unless the whole PNG
// was written.
#include <cstdint>

#include "common/encoded_data.h"
#include "common/file_io.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/outputs.h"
#include "common/same_file.h"
#include "support/heap.h"
#include "view/view.h"
#include "view/view_options.h"
#include "vips/vips_start.h"

namespace {

constexpr char kName[] = "vicline-view";

constexpr char kDescription[] =
    "Rebuilds the picture from vicline's four data files and writes it to OUTPUT.png\n"
    "(OUTPUT may end in .png already), each pixel repeated to the shape the display\n"
    "gives it. The data files carry no palette: give the same --palette as the\n"
    "conversion.\n"
    "\n";

constexpr char kExtension[] = ".png";

const Program kProgram = {.name = kName,
                          .synopsis = "vicline-view [options] BITMAP CELLS AUXREG SCREEN OUTPUT",
                          .description = kDescription,
                          .help_column = kWideHelpColumn,
                          .quiet_help = nullptr,
                          .style = OPTIONS_ANYWHERE,
                          .files = kDataFiles + 1,
                          .options = kViewOptions,
                          .option_count = kViewOptionCount,
                          .take = take_view_option};

// Rebuilds the picture from the data files and writes it to `output`; gives
// the exit status.
int show(const char* const data_names[kDataFiles], const char* output, const ViewOptions& options,
         const char* program_path) {
    if (input_overwritten(output, data_names, kDataFiles)) {
        report(kName, "%s: the PNG would overwrite a data file it reads", output);
        return 1;
    }
    std::uint8_t* preview = decode_data_files(kName, data_names, output, &options.palette);
    if (!preview) return 1;
    if (!vips_start(program_path)) {
        report(kName, "%s: the image library cannot start", output);
        heap_release(preview);
        return 1;
    }
    PngBytes png;
    const bool encoded = view_png(preview, options, &png);
    heap_release(preview);
    if (!encoded) {
        report(kName, "%s: cannot encode the PNG", output);
        return 1;
    }
    const FileResult written = write_whole_file(output, png.data, png.size);
    png_bytes_release(&png);
    return output_status(kName, output, "the PNG", written);
}

}  // namespace

int main(int argc, char** argv) {
    remove_temporaries_on_signals();
    ViewOptions options = view_default_options();
    CommandLine line;
    const int status = read_command_line(argc, argv, kProgram, &options, &line);
    if (status != kGoOn) return status;
    if (!check_view_options(kName, options)) return 1;
    return with_output_name(kName, line.files[kDataFiles], kExtension, NAME_ENDS_IN_EXTENSION,
                            [&](const char* output) { return show(line.files, output, options, argv[0]); });
}
