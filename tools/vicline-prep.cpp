// vicline-prep: makes the converter's 88 x 400 input from any picture.
//
//   vicline-prep [options] IMAGE OUTPUT
//
// IMAGE is used unchanged; the picture is written to OUTPUT + ".ppm", as
// vicline names its preview, so that `vicline-prep photo.jpg photo` is
// followed by `vicline photo ...`; an OUTPUT that ends in ".ppm" already is
// taken as it is. Any failure prints one line on standard error naming the
// file or option concerned and ends with status 1; an earlier output file
// stays as it was unless the whole picture was written.
#include <cstdint>

#include "common/file_io.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/outputs.h"
#include "common/picture_file.h"
#include "common/same_file.h"
#include "support/heap.h"
#include "prep/photo_memory.h"
#include "prep/prep.h"
#include "prep/prep_options.h"
#include "subject/subject.h"
#include "vips/vips_start.h"
#include "vicline.h"

namespace {

constexpr char kName[] = "vicline-prep";

constexpr char kDescription[] =
    "Makes the 88 x 400 binary PPM that vicline reads from a picture and writes it\n"
    "to OUTPUT.ppm (OUTPUT may end in .ppm already).\n"
    "Formats read: " VICLINE_PREP_FORMATS
    ".\n"
    "\n";

constexpr char kExtension[] = ".ppm";

const Program kProgram = {.name = kName,
                          .synopsis = "vicline-prep [options] IMAGE OUTPUT",
                          .description = kDescription,
                          .help_column = kWideHelpColumn,
                          .quiet_help = nullptr,
                          .style = OPTIONS_ANYWHERE,
                          .files = 2,
                          .options = kPrepOptions,
                          .option_count = kPrepOptionCount,
                          .take = take_prep_option};

// Makes the picture from `image` and writes it to `output`, then prints the
// part the frame shows if asked; gives the exit status.
int prepare(const char* image, const char* output, const PrepOptions& options, bool show_crop,
            const char* program_path) {
    if (same_file(output, image)) {
        report(kName, "%s: the picture would overwrite the input picture", output);
        return 1;
    }
    if (!vips_start(program_path)) {
        report(kName, "%s: the image library cannot start", image);
        return 1;
    }
    PrepOptions budgeted = options;
    // Beside the decoding: the image library's thread and the subject
    // gravity's finder.
    settle_memory(&budgeted, kDefaultThreadAddressSpace + kSubjectWorkingBytes);
    FileBytes bytes;
    const PhotoRead read = read_photo_file(image, budgeted.max_memory, &bytes);
    if (read.step != PHOTO_READ_DONE) {
        report_photo_unread(kName, image, read, budgeted);
        file_bytes_release(&bytes);
        return 1;
    }
    auto* pixels = static_cast<std::uint8_t*>(heap_take(kPreparedBytes));
    PrepReport report_of_prep;
    const bool prepared = pixels && prep_picture(bytes.data, bytes.size, budgeted, pixels, &report_of_prep);
    file_bytes_release(&bytes);
    if (!pixels) report(kName, "%s: out of memory for the picture", image);
    if (!prepared) {
        if (pixels) report_prep_refusal(kName, image, report_of_prep, budgeted);
        heap_release(pixels);
        return 1;
    }
    const FileResult written = write_ppm(output, VICLINE_WIDTH, VICLINE_HEIGHT, pixels);
    heap_release(pixels);
    const int status = output_status(kName, output, "the picture", written);
    if (status == 0 && show_crop) print_crop(image, report_of_prep.shown);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    remove_temporaries_on_signals();
    PrepSettings settings = prep_default_settings();
    CommandLine line;
    const int status = read_command_line(argc, argv, kProgram, &settings, &line);
    if (status != kGoOn) return status;
    settle_prep_settings(&settings);
    return with_output_name(kName, line.files[1], kExtension, NAME_ENDS_IN_EXTENSION, [&](const char* output) {
        return prepare(line.files[0], output, settings.options, settings.print_crop, argv[0]);
    });
}
