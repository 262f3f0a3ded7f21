// vicline-photo: takes photos the whole way to the converter's data in one
// step.
//
//   vicline-photo [options] PHOTO...
//
// For each photo NAME.EXT it writes, in the output folder, what
// vicline-prep, vicline and vicline-view write by hand with the same
// settings: NAME.ppm, NAME.preview.ppm, NAME.bitmap.bin, NAME.cells.bin,
// NAME.auxreg.bin, NAME.screen.bin and NAME.png. It takes every option of
// vicline-prep and vicline-view (from their own tables, a word both take
// given once for both). Photos that would write the same names, or an
// output that is a photo, are refused before anything is written. The photos
// run side by side; one that fails does not stop the others, and the run
// then ends with status 1 and one line for each that failed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "common/merged_options.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/values.h"
#include "photo/jobs.h"
#include "photo/photo_job.h"
#include "prep/photo_memory.h"
#include "photo/photo_names.h"
#include "prep/prep_options.h"
#include "photo/progress_bar.h"
#include "view/view_options.h"
#include "vips/vips_start.h"
#include "vicline.h"

namespace fs = std::filesystem;

namespace {

constexpr char kName[] = "vicline-photo";

constexpr char kDescription[] =
    "Takes each PHOTO the whole way, as vicline-prep, vicline and vicline-view do by\n"
    "hand, and writes for PHOTO NAME.EXT in the output folder NAME.ppm (the 88 x 400\n"
    "input), NAME.preview.ppm, NAME.bitmap.bin, NAME.cells.bin, NAME.auxreg.bin,\n"
    "NAME.screen.bin and NAME.png (the data at the display's proportions).\n"
    "Formats read: " VICLINE_PREP_FORMATS
    ".\n"
    "Photos run side by side; one that fails does not stop the others (status 1).\n"
    "\n";

struct OwnSettings {
    const char* folder;  // "" for the current one
    unsigned jobs;       // 0 for as many as the cores
    int strength;        // the dither strength, 0..16
};

// The program's own options, in the order of kOwnOptions.
enum OwnOption : int { OPTION_FOLDER, OPTION_JOBS, OPTION_DITHER };
const ProgramOption kOwnOptions[] = {
    {"-o", true, "DIR", "the folder the outputs go to, made if missing (the current one)"},
    {"-j", true, "N", "photos converted at once, 1 to 1024 (the number of cores)"},
    {kDitherOption, true, kDitherValueName, kDitherHelp},
};

bool take_own_option(const char* program, void* settings, int option, const char* value) {
    auto* own = static_cast<OwnSettings*>(settings);
    std::uint64_t jobs;
    switch (static_cast<OwnOption>(option)) {
        case OPTION_FOLDER: own->folder = value; return true;
        case OPTION_JOBS:
            if (!parse_count(value, 1, kMaxJobs, &jobs)) {
                report_bad_value(program, kOwnOptions[option].word, "a whole number 1 to 1024", value);
                return false;
            }
            own->jobs = static_cast<unsigned>(jobs);
            return true;
        case OPTION_DITHER: return take_dither(program, value, &own->strength);
    }
    return false;
}

// Refuses, before anything is written, photos without a name to give their
// outputs, two photos of one NAME, an output folder that is none and an
// output that is a photo; false after reporting each.
bool outputs_are_sound(const std::vector<const char*>& photos, const std::vector<std::string>& names,
                       const std::vector<PhotoOutputs>& outputs, const char* folder) {
    bool sound = true;
    for (std::size_t i = 0; i < photos.size(); ++i)
        if (names[i].empty()) {
            report(kName, "%s: no file name to name the outputs after", photos[i]);
            sound = false;
        }
    for (const NamePair& pair : same_names(names)) {
        report(kName, "%s: same name as %s: both would write %s", photos[pair.second], photos[pair.first],
               outputs[pair.first].names[OUTPUT_INPUT].c_str());
        sound = false;
    }
    std::error_code error;
    if (folder[0] && fs::exists(folder, error) && !fs::is_directory(folder, error)) {
        report(kName, "%s: not a folder to write into", folder);
        sound = false;
    }
    Overwrite overwrite;
    if (sound && output_overwrites_photo(photos, outputs, &overwrite)) {
        report(kName, "%s: the output would overwrite the photo %s",
               outputs[overwrite.photo].names[overwrite.output].c_str(), photos[overwrite.victim]);
        sound = false;
    }
    return sound;
}

// Makes the output folder when it is not there yet, one level as mkdir
// does (its parent must exist), once the run is known to be sound; false
// after reporting why it cannot be made.
bool make_folder(const char* folder) {
    std::error_code error;
    if (!folder[0] || fs::create_directory(folder, error) || !error) return true;
    report(kName, "%s: the folder cannot be made: %s", folder, error.message().c_str());
    return false;
}

// Converts every photo; gives the exit status after one line per failure
// (and, with `show_crop`, one line on standard output per photo done, in
// the order given, with the part its frame shows).
int convert_all(const std::vector<const char*>& photos, const std::vector<PhotoOutputs>& outputs,
                const PhotoSettings& settings, const JobPlan& plan, int strength, bool quiet, bool show_crop) {
    ProgressBar bar;
    progress_start(&bar, !quiet && isatty(STDERR_FILENO) ? stderr : nullptr, photos.size(), VICLINE_HEIGHT);
    std::vector<PhotoResult> results(photos.size());
    std::vector<vicline_ctx*> contexts(plan.workers, nullptr);
    ImageLibraryGuard guard;
    SharedMemory memory;
    memory.total = settings.prep.max_memory;
    run_jobs(plan.workers, photos.size(), [&](unsigned worker, std::size_t index) {
        if (!contexts[worker]) contexts[worker] = vicline_ctx_new(nullptr);
        PhotoProgress progress{&bar, 0};
        const vicline_encode_options options{progress_line, &progress, static_cast<int>(plan.threads_each),
                                             VICLINE_DITHER_FULL - strength, nullptr};
        results[index] =
            convert_photo(photos[index], outputs[index], settings, contexts[worker], &options, &guard, &memory);
        progress_photo_done(&progress);
    });
    for (vicline_ctx* ctx : contexts) vicline_ctx_free(ctx);
    progress_finish(&bar);
    if (!quiet)
        for (std::size_t i = 0; i < photos.size(); ++i) report_replaced_links(kName, outputs[i], results[i]);
    int status = 0;
    if (show_crop)
        for (std::size_t i = 0; i < photos.size(); ++i)
            if (results[i].step == PHOTO_DONE) print_crop(photos[i], results[i].prep.shown);
    for (std::size_t i = 0; i < photos.size(); ++i)
        if (results[i].step != PHOTO_DONE) {
            report_photo_failure(kName, photos[i], outputs[i], settings, results[i]);
            status = 1;
        }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    remove_temporaries_on_signals();
    OwnSettings own{"", 0, VICLINE_DITHER_FULL};
    PrepSettings prep = prep_default_settings();
    PhotoSettings settings{prep.options, view_default_options()};
    MergedOptions merged = merge_options({
        {kOwnOptions, static_cast<int>(std::size(kOwnOptions)), take_own_option, &own},
        {kPrepOptions, kPrepOptionCount, take_prep_option, &prep},
        {kViewOptions, kViewOptionCount, take_view_option, &settings.view},
    });
    const Program program = {.name = kName,
                             .synopsis = "vicline-photo [options] PHOTO...",
                             .description = kDescription,
                             .help_column = kWideHelpColumn,
                             .quiet_help = "no progress bar; failures are still reported",
                             .style = OPTIONS_ANYWHERE,
                             .files = 1,
                             .options = merged.options.data(),
                             .option_count = static_cast<int>(merged.options.size()),
                             .take = take_merged_option,
                             .more_files = true};
    CommandLine line;
    const int status = read_command_line(argc, argv, program, &merged, &line);
    if (status != kGoOn) return status;
    settle_prep_settings(&prep);
    settings.prep = prep.options;
    if (!check_view_options(kName, settings.view)) return 1;

    const std::vector<const char*>& photos = line.all_files;
    std::vector<std::string> names;
    std::vector<PhotoOutputs> outputs;
    for (const char* photo : photos) {
        names.push_back(photo_name(photo));
        outputs.push_back(photo_outputs(own.folder, names.back()));
    }
    if (!outputs_are_sound(photos, names, outputs, own.folder) || !make_folder(own.folder)) return 1;
    if (!vips_start(argv[0])) {
        report(kName, "%s: the image library cannot start", photos[0]);
        return 1;
    }
    // No more workers than the budget holds, with what their threads and
    // own memory take of an address-space limit set aside first.
    const unsigned cores = std::thread::hardware_concurrency();
    const PrepOptions asked = settings.prep;
    JobPlan plan = plan_jobs(cores, own.jobs, photos.size());
    settle_memory(&settings.prep, plan_address_space(plan));
    const JobPlan fitted = fit_to_budget(plan, cores, settings.prep.max_memory);
    if (fitted.workers != plan.workers) {
        plan = fitted;
        settings.prep = asked;
        settle_memory(&settings.prep, plan_address_space(plan));
    }
    return convert_all(photos, outputs, settings, plan, own.strength, line.quiet, prep.print_crop);
}
