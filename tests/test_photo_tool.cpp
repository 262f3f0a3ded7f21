// vicline-photo as a user runs it: the same bytes as vicline-prep, vicline
// and vicline-view run by hand with the same settings; the progress bar on a
// terminal (a pseudo-terminal here) and none without one; the refusals
// before anything is written, and a photo that fails among good ones.
// POSIX only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "photo/jobs.h"
#include "photo/progress_bar.h"
#include "prep/photo_memory.h"
#include "prep/prep_options.h"
#include "view/view_options.h"
#include "vips/vips_start.h"
#include "prep_fixtures.h"
#include "subject/subject.h"
#include "process.h"
#include "small_file_system.h"

namespace fs = std::filesystem;

namespace {

using namespace prep_fixtures;
using test_support::write_file;

const bool kStarted = vips_start("test_photo_tool");
const std::string kPhoto = VICLINE_PHOTO_BINARY;
const fs::path kCameraPhoto = fs::path(VICLINE_SOURCE_DIR) / "samples" / "dandelion_photo.jpg";

const char* const kSuffixes[] = {".ppm",        ".preview.ppm", ".bitmap.bin", ".cells.bin",
                                 ".auxreg.bin", ".screen.bin",  ".png"};

// A small photo of its own for each seed, so that photos differ. A JPEG: a
// PNG photo in the output folder is the NAME.png output, and refused.
std::string photo_jpeg(int seed) {
    return encode(draw(120, 90, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                       [seed](int x, int y, double* s) {
                           s[0] = (x * 2 + seed * 40) % 256;
                           s[1] = (y * 3) % 256;
                           s[2] = (x + y + seed * 70) % 256;
                       }),
                  ".jpg");
}

class PhotoTool : public test_support::WorkFolderTest {
  protected:
    PhotoTool() : WorkFolderTest("photo_tool") {}

    test_support::ProcessRun run(const std::string& binary, const std::vector<std::string>& args) {
        return test_support::run_process(binary, args, dir_, root_, test_support::kConversionTimeout);
    }

    // The photo's seven outputs in `folder` (under the work folder) are all
    // there, or none is.
    int outputs_there(const std::string& folder, const std::string& name) {
        int there = 0;
        for (const char* suffix : kSuffixes) there += fs::exists(dir_ / folder / (name + suffix));
        return there;
    }

    std::vector<std::string> files(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// What each of the three programs takes of one vicline-photo run's settings.
struct HandRun {
    const char* what;
    std::vector<std::string> photo, prep, convert, view;
    int png_width, png_height;  // the view's
};

// The camera photo the way the demo takes it, at a pixel aspect that both
// the preparation (the frame) and the view (the PNG) must see, at the full
// dither strength and at a weaker one that the converter must see too; and
// in a palette of a file, which the preparation (its white, the
// background's name), the conversion and the view must all see, more
// saturated.
TEST_F(PhotoTool, WritesTheBytesOfTheThreeProgramsRunByHand) {
    ASSERT_TRUE(kStarted);
    std::string gpl = "GIMP Palette\nName: mike-pal\n";
    const vicline_palette* mike = vicline_palette_named("mike-pal");
    for (const auto& colour : mike->colour)
        gpl += std::to_string(colour[0]) + " " + std::to_string(colour[1]) + " " + std::to_string(colour[2]) + " c\n";
    write_file(dir_ / "mike.gpl", gpl);
    const HandRun runs[] = {
        {"aspect and tone",
         {"--normalize", "--gamma", "1.8", "--pixel-aspect", "3:2", "--no-swatches"},
         {"--normalize", "--gamma", "1.8", "--pixel-aspect", "3:2"},
         {},
         {"--pixel-aspect", "3:2", "--no-swatches"},
         88 * 3,
         400 * 2},
        {"--dither 8",
         {"--normalize", "--gamma", "1.8", "--pixel-aspect", "3:2", "--no-swatches", "--dither", "8"},
         {"--normalize", "--gamma", "1.8", "--pixel-aspect", "3:2"},
         {"--dither", "8"},
         {"--pixel-aspect", "3:2", "--no-swatches"},
         88 * 3,
         400 * 2},
        {"palette and saturation",
         {"--palette", "mike.gpl", "--saturation", "2.5", "--fit", "pad", "--background", "light-blue"},
         {"--background", "light-blue", "--saturation", "2.5", "--fit", "pad", "--palette", "mike.gpl"},
         {"--palette", "mike.gpl"},
         {"--palette", "mike.gpl"},
         120 * 2,
         400},
    };
    std::string previews[3];
    for (const HandRun& hand : runs) {
        SCOPED_TRACE(hand.what);
        fs::remove_all(dir_ / "out");
        fs::remove_all(dir_ / "hand");
        fs::create_directory(dir_ / "out");
        fs::create_directory(dir_ / "hand");
        std::vector<std::string> args = hand.photo;
        args.insert(args.end(), {"-o", "out", kCameraPhoto.string()});
        const test_support::ProcessRun photo = run(kPhoto, args);
        ASSERT_EQ(photo.status, 0) << photo.errors;
        EXPECT_EQ(photo.errors, "");

        std::vector<std::string> prep = hand.prep;
        prep.insert(prep.end(), {kCameraPhoto.string(), "hand/photo"});
        ASSERT_EQ(run(VICLINE_PREP_BINARY, prep).status, 0);
        std::vector<std::string> convert = hand.convert;
        convert.insert(convert.end(), {"-q", "hand/photo", "hand/photo.preview", "hand/photo.bitmap.bin",
                                       "hand/photo.cells.bin", "hand/photo.auxreg.bin", "hand/photo.screen.bin"});
        ASSERT_EQ(run(VICLINE_BINARY, convert).status, 0);
        std::vector<std::string> view = hand.view;
        view.insert(view.end(), {"hand/photo.bitmap.bin", "hand/photo.cells.bin", "hand/photo.auxreg.bin",
                                 "hand/photo.screen.bin", "hand/photo"});
        ASSERT_EQ(run(VICLINE_VIEW_BINARY, view).status, 0);
        for (const char* suffix : kSuffixes) {
            const std::string made = contents(dir_ / "out" / (std::string("dandelion_photo") + suffix));
            EXPECT_FALSE(made.empty()) << suffix;
            EXPECT_EQ(made, contents(dir_ / "hand" / (std::string("photo") + suffix))) << suffix;
        }
        previews[&hand - runs] = contents(dir_ / "out" / "dandelion_photo.preview.ppm");
        VipsImage* png = vips_image_new_from_file((dir_ / "out" / "dandelion_photo.png").c_str(), nullptr);
        ASSERT_NE(png, nullptr);
        EXPECT_EQ(vips_image_get_width(png), hand.png_width);
        EXPECT_EQ(vips_image_get_height(png), hand.png_height);
        g_object_unref(png);
    }
    // The palette's colours are what the preview shows.
    const std::string& preview = previews[2];
    const std::size_t header = preview.size() - 120 * 400 * 3;
    std::size_t in_palette = 0;
    for (std::size_t i = header; i < preview.size(); i += 3)
        for (const auto& colour : mike->colour)
            in_palette += preview.compare(i, 3, reinterpret_cast<const char*>(colour), 3) == 0;
    EXPECT_EQ(in_palette, std::size_t{120 * 400});
}

// The tone is settled as vicline-prep settles it: automatic by default, off
// when a control is given by hand, on again with --tone auto.
TEST_F(PhotoTool, SettlesTheToneAsPrepDoes) {
    ASSERT_TRUE(kStarted);
    write_file(dir_ / "p.jpg", photo_jpeg(5));
    const struct {
        std::vector<std::string> options;
    } cases[] = {{{}}, {{"--gamma", "1"}}, {{"--gamma", "1", "--tone", "auto"}}, {{"--tone", "none"}}};
    for (const auto& c : cases) {
        std::string described;
        for (const std::string& word : c.options) described += word + " ";
        fs::remove_all(dir_ / "out");
        fs::create_directory(dir_ / "out");
        std::vector<std::string> photo_args = c.options, prep_args = c.options;
        photo_args.insert(photo_args.end(), {"-q", "-o", "out", "p.jpg"});
        prep_args.insert(prep_args.end(), {"p.jpg", "hand.ppm"});
        ASSERT_EQ(run(kPhoto, photo_args).status, 0) << described;
        ASSERT_EQ(run(VICLINE_PREP_BINARY, prep_args).status, 0) << described;
        EXPECT_EQ(contents(dir_ / "out" / "p.ppm"), contents(dir_ / "hand.ppm")) << described;
    }
    EXPECT_NE(contents(dir_ / "out" / "p.ppm"), std::string());
}

// Every option of the two programs' tables is there, once, in --help: an
// option added to either reaches this program without a word changed here.
TEST_F(PhotoTool, TakesEveryOptionOfPrepAndView) {
    const test_support::ProcessRun help = run(kPhoto, {"--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.output.find(VICLINE_PREP_FORMATS), std::string::npos) << help.output;
    std::vector<const ProgramOption*> options;
    for (int i = 0; i < kPrepOptionCount; ++i) options.push_back(&kPrepOptions[i]);
    for (int i = 0; i < kViewOptionCount; ++i) options.push_back(&kViewOptions[i]);
    for (const ProgramOption* option : options) {
        const std::string row = std::string("\n  ") + option->word + (option->takes_value ? " " : "");
        const std::size_t at = help.output.find(row);
        EXPECT_NE(at, std::string::npos) << option->word;
        EXPECT_EQ(help.output.find(row, at + 1), std::string::npos) << option->word << " twice";
    }
}

// Photos that would write the same names, an output that is a photo, and an
// output folder that is none are refused before anything is written, one
// line each, status 1.
TEST_F(PhotoTool, RefusesBeforeWritingAnything) {
    fs::create_directory(dir_ / "a");
    fs::create_directory(dir_ / "b");
    const std::string png = photo_jpeg(1);
    write_file(dir_ / "a" / "x.png", png);
    write_file(dir_ / "b" / "x.jpg", png);
    write_file(dir_ / "y.png", png);
    write_file(dir_ / "y.ppm", contents(fs::path(VICLINE_TEST_DATA) / "golden" / "chart" / "input.ppm"));
    fs::create_directory(dir_ / "out");
    struct Case {
        std::vector<std::string> args;
        std::string errors;
    };
    const Case cases[] = {
        {{"a/x.png", "y.png", "b/x.jpg"}, "vicline-photo: b/x.jpg: same name as a/x.png: both would write x.ppm\n"},
        {{"-o", "out", "b/x.jpg", "a/x.png"},
         "vicline-photo: a/x.png: same name as b/x.jpg: both would write out/x.ppm\n"},
        {{"y.ppm"}, "vicline-photo: y.ppm: the output would overwrite the photo y.ppm\n"},
        {{"-o", "a", "a/x.png"}, "vicline-photo: a/x.png: the output would overwrite the photo a/x.png\n"},
        // A PNG photo is its own NAME.png in its folder.
        {{"y.png"}, "vicline-photo: y.png: the output would overwrite the photo y.png\n"},
        {{"-o", "y.png", "a/x.png"}, "vicline-photo: y.png: not a folder to write into\n"},
        // A missing folder is made, but one level only, as mkdir makes it.
        {{"-o", "none/out", "a/x.png"},
         "vicline-photo: none/out: the folder cannot be made: No such file or directory\n"},
        {{"-o", "fresh", "a/x.png", "b/x.jpg"},
         "vicline-photo: b/x.jpg: same name as a/x.png: both would write fresh/x.ppm\n"},
        {{"-j", "0", "y.png"}, "vicline-photo: -j: expected a whole number 1 to 1024, found '0'\n"},
        {{"--dither", "17", "y.png"}, "vicline-photo: --dither: expected a whole number from 0 to 16, found '17'\n"},
        {{"y.png", "--dither", "-1"}, "vicline-photo: --dither: expected a whole number from 0 to 16, found '-1'\n"},
        {{"--dither", "x", "y.png"}, "vicline-photo: --dither: expected a whole number from 0 to 16, found 'x'\n"},
        {{"--pixel-aspect", "0:1", "y.png"},
         "vicline-photo: --pixel-aspect: expected W:H with whole numbers 1 to 16, found '0:1'\n"},
        {{"--pixel-aspect", "16:1", "--scale", "3", "y.png"},
         "vicline-photo: --scale: pixel aspect times scale above 32\n"},
    };
    const std::vector<std::string> before = files(dir_);
    for (const Case& c : cases) {
        const test_support::ProcessRun refused = run(kPhoto, c.args);
        EXPECT_EQ(refused.status, 1) << c.args[0];
        EXPECT_EQ(refused.errors, c.errors);
        EXPECT_EQ(files(dir_), before) << c.args[0];
        EXPECT_EQ(files(dir_ / "a"), std::vector<std::string>{"x.png"});
        EXPECT_EQ(files(dir_ / "b"), std::vector<std::string>{"x.jpg"});
        EXPECT_EQ(files(dir_ / "out"), std::vector<std::string>{});
    }
}

// An output folder that is not there yet is made, and then written into as
// one that was; a second run into it finds it there.
TEST_F(PhotoTool, MakesTheOutputFolderWhenMissing) {
    ASSERT_TRUE(kStarted);
    write_file(dir_ / "p.jpg", photo_jpeg(2));
    for (int run_number = 0; run_number < 2; ++run_number) {
        const test_support::ProcessRun made = run(kPhoto, {"-q", "-o", "fresh", "p.jpg"});
        ASSERT_EQ(made.status, 0) << made.errors;
        EXPECT_EQ(outputs_there("fresh", "p"), 7) << "run " << run_number;
    }
}

// One photo that fails does not stop the others: theirs are all written,
// and the run ends with status 1 and one line for each failure, in the
// order of the photos.
TEST_F(PhotoTool, APhotoThatFailsLeavesTheOthersWritten) {
    write_file(dir_ / "good1.jpg", photo_jpeg(1));
    write_file(dir_ / "text.png", "not a picture\n");
    write_file(dir_ / "good2.jpg", photo_jpeg(2));
    fs::create_directory(dir_ / "out");
    const test_support::ProcessRun r =
        run(kPhoto, {"-o", "out", "-j", "2", "good1.jpg", "text.png", "missing.jpg", "good2.jpg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "vicline-photo: text.png: not a picture in a format read here: " VICLINE_PREP_FORMATS
                        "\n"
                        "vicline-photo: missing.jpg: cannot open: No such file or directory\n");
    EXPECT_EQ(outputs_there("out", "good1"), 7);
    EXPECT_EQ(outputs_there("out", "good2"), 7);
    EXPECT_EQ(files(dir_ / "out").size(), 14u);
    EXPECT_NE(contents(dir_ / "out" / "good1.bitmap.bin"), contents(dir_ / "out" / "good2.bitmap.bin"));
}

// --print-crop: one line per photo converted, in the order given, each what
// vicline-prep prints for that photo alone; a photo that fails has none, and
// the outputs are written as without it.
TEST_F(PhotoTool, PrintsEachPhotosCropInTheOrderGiven) {
    write_file(dir_ / "wide.jpg", photo_jpeg(1));
    write_file(dir_ / "text.jpg", "not a picture\n");
    write_file(dir_ / "tall.jpg", encode(draw(60, 300, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                              [](int x, int y, double* s) { s[0] = s[1] = s[2] = (x + y) % 256; }),
                                         ".jpg"));
    const test_support::ProcessRun r =
        run(kPhoto, {"-j", "3", "--print-crop", "--gravity", "subject", "wide.jpg", "text.jpg", "tall.jpg"});
    EXPECT_EQ(r.status, 1);
    std::string expected;
    for (const char* photo : {"wide.jpg", "tall.jpg"}) {
        const test_support::ProcessRun alone =
            run(std::string(VICLINE_PREP_BINARY), {"--print-crop", "--gravity", "subject", photo, "alone"});
        EXPECT_EQ(alone.status, 0) << alone.errors;
        EXPECT_EQ(contents(dir_ / "alone.ppm"), contents(dir_ / (std::string(photo).substr(0, 4) + ".ppm"))) << photo;
        expected += alone.output;
    }
    EXPECT_EQ(r.output, expected);
    EXPECT_NE(r.output.find("wide.jpg: --crop "), std::string::npos) << r.output;
    EXPECT_EQ(outputs_there("", "wide"), 7);
    EXPECT_EQ(outputs_there("", "tall"), 7);
}

// Photos refused with the image library's reason, among good photos, all at
// once: each line gives the reason vicline-prep gives for that photo alone,
// whatever the other threads were doing.
TEST_F(PhotoTool, EachFailureGivesItsOwnReasonAmongManyAtOnce) {
    const std::string good = photo_jpeg(3);
    constexpr int kCut = 8;
    std::vector<std::string> args = {"-o", "out", "-j", "16"};
    std::string expected;
    for (int i = 0; i < kCut; ++i) {
        const std::string cut = "cut" + std::to_string(i) + ".jpg", whole = "good" + std::to_string(i) + ".jpg";
        write_file(dir_ / cut, good.substr(0, good.size() * (i + 2) / (kCut + 4)));
        write_file(dir_ / whole, good);
        args.insert(args.end(), {cut, whole});
        const test_support::ProcessRun alone = run(VICLINE_PREP_BINARY, {cut, "alone"});
        ASSERT_EQ(alone.status, 1);
        ASSERT_EQ(alone.errors.rfind("vicline-prep: ", 0), 0u) << alone.errors;
        expected += "vicline-photo: " + alone.errors.substr(std::string("vicline-prep: ").size());
    }
    fs::create_directory(dir_ / "out");
    const test_support::ProcessRun r = run(kPhoto, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, expected);
    for (int i = 0; i < kCut; ++i) EXPECT_EQ(outputs_there("out", "good" + std::to_string(i)), 7) << i;
}

// The jobs share one memory budget: with room for one good photo at a time
// (about 1.7 MB each, 2 MB in all) eight at once all convert, waiting their
// turn rather than being refused; hostile photos among them are refused
// with the line vicline-prep gives each alone.
TEST_F(PhotoTool, SharesOneMemoryBudgetAmongItsJobs) {
    VipsImage* black = nullptr;
    ASSERT_EQ(vips_black(&black, 64, 64, "bands", 3, nullptr), 0);
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"bomb.gif", gif_bomb(10000, 10000)},
        {"scans.jpg", many_scans(encode(black, ".jpg[interlace]"), 200)},
        {"tall.png", png_bomb(1, 200000)},
        {"large.jpg", std::string(3'000'000, 'x')},
    };
    const std::vector<std::string> budget = {"--max-memory", "2"};
    std::vector<std::string> args = {"-o", "out", "-j", "8", budget[0], budget[1]};
    std::string expected;
    for (const auto& [name, bytes] : hostile) {
        write_file(dir_ / name, bytes);
        args.push_back(name);
        const test_support::ProcessRun alone = run(VICLINE_PREP_BINARY, {budget[0], budget[1], name, "alone"});
        ASSERT_EQ(alone.status, 1) << name;
        expected += "vicline-photo: " + alone.errors.substr(std::string("vicline-prep: ").size());
    }
    constexpr int kGood = 8;
    for (int i = 0; i < kGood; ++i) {
        const std::string name = "good" + std::to_string(i) + ".jpg";
        write_file(dir_ / name, photo_jpeg(i));
        args.push_back(name);
    }
    fs::create_directory(dir_ / "out");
    const test_support::ProcessRun r = run(kPhoto, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, expected);
    for (int i = 0; i < kGood; ++i) EXPECT_EQ(outputs_there("out", "good" + std::to_string(i)), 7) << i;
    EXPECT_EQ(files(dir_ / "out").size(), 7u * kGood);
}

// An output that cannot be written is that photo's failure, named by the
// output's name; the photos after it still run.
TEST_F(PhotoTool, AnOutputThatCannotBeWrittenIsItsPhotosFailure) {
    write_file(dir_ / "a.jpg", photo_jpeg(1));
    write_file(dir_ / "b.jpg", photo_jpeg(2));
    const struct {
        const char* output;
        const char* what;
    } cases[] = {
        {"a.ppm", "the picture"}, {"a.preview.ppm", "the preview"}, {"a.cells.bin", "the data"}, {"a.png", "the PNG"}};
    for (const auto& c : cases) {
        fs::create_directory(dir_ / c.output);
        const test_support::ProcessRun r = run(kPhoto, {"-j", "1", "a.jpg", "b.jpg"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors,
                  std::string("vicline-photo: ") + c.output + ": cannot write " + c.what + ": Is a directory\n");
        EXPECT_EQ(outputs_there("", "b"), 7) << c.output;
        EXPECT_TRUE(fs::is_directory(dir_ / c.output));
        fs::remove(dir_ / c.output);
    }
}

// A photo whose file alone is the whole budget, to the byte, is read and
// then refused for its decoding, as a file a byte smaller is, and one a byte
// larger is refused unread: each with vicline-prep's line.
TEST_F(PhotoTool, APhotoOfExactlyTheBudgetIsReadAndRefusedForItsDecoding) {
    const std::string jpeg = photo_jpeg(1);
    const struct {
        std::size_t size;
        const char* reason;
    } cases[] = {
        {999'999, "decoding the jpeg picture of 120 × 90"},
        {1'000'000, "decoding the jpeg picture of 120 × 90"},
        {1'000'001, "file holds 1000001 bytes, more than --max-memory 1 MB allows"},
    };
    const std::vector<std::string> budget = {"--max-memory", "1"};
    for (const auto& c : cases) {
        write_file(dir_ / "padded.jpg", jpeg + std::string(c.size - jpeg.size(), '\0'));
        const test_support::ProcessRun alone = run(VICLINE_PREP_BINARY, {budget[0], budget[1], "padded.jpg", "alone"});
        ASSERT_EQ(alone.status, 1) << c.size << " bytes";
        EXPECT_NE(alone.errors.find(c.reason), std::string::npos) << alone.errors;
        const test_support::ProcessRun r = test_support::run_process(kPhoto, {budget[0], budget[1], "padded.jpg"}, dir_,
                                                                     root_, test_support::kRefusalTimeout);
        EXPECT_EQ(r.status, 1) << c.size << " bytes";
        EXPECT_EQ(r.errors, "vicline-photo: " + alone.errors.substr(std::string("vicline-prep: ").size()))
            << c.size << " bytes";
    }
}

// The budget a refusal names where an address-space limit lowered it, in
// MB; -1 where it names none.
long lowered_budget(const std::string& errors) {
    const std::string after = " MB the address-space limit leaves";
    const std::size_t end = errors.find(after);
    if (end == std::string::npos) return -1;
    const std::size_t begin = errors.rfind("the ", end);
    return begin == std::string::npos ? -1 : std::stol(errors.substr(begin + 4, end - begin - 4));
}

// Under an address-space limit vicline-photo leaves room for what its own
// threads and workers take: beside vicline-prep, which converts on its own
// thread of the system's default stack, it sets aside the stacks of the
// conversion's threads at the size the library states and the worker's own
// memory (one worker, on the calling thread, for a single photo). A
// progressive JPEG too large to decode tells each program's budget; the
// limit is brought down until vicline-prep's is lowered too.
TEST_F(PhotoTool, LeavesRoomForEveryThreadsStackUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory fills the address space";
#endif
    VipsImage* black = nullptr;
    ASSERT_EQ(vips_black(&black, 8000, 3500, "bands", 3, nullptr), 0);
    write_file(dir_ / "large.jpg", encode(black, ".jpg[interlace,Q=20]"));
    const JobPlan plan = plan_jobs(std::thread::hardware_concurrency(), 0, 1);
    // vicline-prep sets aside the library's thread and the subject finder's
    // memory, vicline-photo its plan's threads and workers.
    const double expected_mb = (static_cast<double>(kDefaultThreadAddressSpace + kSubjectWorkingBytes) -
                                static_cast<double>(plan_address_space(plan))) /
                               1e6;
    long prep_budget = -1, photo_budget = -1;
    for (long limit = 400000; limit > 100000 && prep_budget < 0; limit -= 20000) {
        const std::string under = "ulimit -v " + std::to_string(limit) + "; exec ";
        prep_budget = lowered_budget(run("/bin/sh", {"-c", under + VICLINE_PREP_BINARY + " large.jpg out"}).errors);
        photo_budget = lowered_budget(run("/bin/sh", {"-c", under + kPhoto + " large.jpg"}).errors);
    }
    ASSERT_GT(prep_budget, 0) << "no limit lowered vicline-prep's budget";
    ASSERT_GT(photo_budget, 0) << "vicline-photo is left no budget";
    EXPECT_NEAR(static_cast<double>(photo_budget - prep_budget), expected_mb, 2.0)
        << "vicline-prep's " << prep_budget << " MB, vicline-photo's " << photo_budget << " MB";
}

// Under a 300 MB address-space limit vicline-photo converts, all in one
// run, every photo that vicline-prep converts under it alone.
TEST_F(PhotoTool, ConvertsUnderAnAddressSpaceLimitEveryPhotoPrepConvertsThere) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory fills the address space";
#endif
    std::vector<std::string> photos = {kCameraPhoto.string()};
    for (int i = 0; i < 6; ++i) {
        photos.push_back("p" + std::to_string(i) + ".jpg");
        write_file(dir_ / photos.back(), photo_jpeg(i));
    }
    const std::string under = "ulimit -v 300000; exec ";
    std::vector<std::string> converted;
    for (const std::string& photo : photos)
        if (run("/bin/sh", {"-c", under + VICLINE_PREP_BINARY + " -q " + photo + " alone"}).status == 0)
            converted.push_back(photo);
    ASSERT_FALSE(converted.empty()) << "vicline-prep converts nothing under the limit";
    std::string command = under + kPhoto + " -q -o out";
    for (const std::string& photo : converted) command += " " + photo;
    fs::create_directory(dir_ / "out");
    const test_support::ProcessRun r = run("/bin/sh", {"-c", command});
    EXPECT_EQ(r.status, 0) << r.errors;
    for (const std::string& photo : converted)
        EXPECT_EQ(outputs_there("out", fs::path(photo).stem().string()), 7) << photo;
}

// With as many jobs asked as photos, the run stays within the budget and a
// fixed overhead: -j starts no more workers than the budget holds.
TEST_F(PhotoTool, ManyJobsStayWithinTheBudgetAndAFixedOverhead) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own memory is no measure";
#endif
    constexpr int kPhotos = 160;
    constexpr long kBudgetMB = 40, kOverheadMB = 40;
    std::vector<std::string> args = {"-q", "-j", std::to_string(kPhotos), "--max-memory", std::to_string(kBudgetMB),
                                     "-o", "out"};
    for (int i = 0; i < kPhotos; ++i) {
        args.push_back("p" + std::to_string(i) + ".jpg");
        write_file(dir_ / args.back(), photo_jpeg(i));
    }
    fs::create_directory(dir_ / "out");
    const test_support::ProcessRun r = run(kPhoto, args);
    ASSERT_EQ(r.status, 0) << r.errors;
    RecordProperty("peak_kilobytes", std::to_string(r.peak_kilobytes));
    EXPECT_LE(r.peak_kilobytes / 1000, kBudgetMB + kOverheadMB) << "peak " << r.peak_kilobytes << " kB";
    for (int i = 0; i < kPhotos; ++i) EXPECT_EQ(outputs_there("out", "p" + std::to_string(i)), 7) << i;
}

// What a run under a pseudo-terminal shows on it, standard error and output
// both, and its exit status.
struct TerminalRun {
    int status = -1;
    std::string shown;
};

TerminalRun run_on_terminal(const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<char*> argv{const_cast<char*>(kPhoto.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execv(kPhoto.c_str(), argv.data());
        _exit(127);
    }
    TerminalRun result;
    if (child < 0) return result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got > 0) {
            result.shown.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // the end (EIO once the child has closed the terminal)
    }
    close(terminal);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    return result;
}

struct Frame {
    std::string bar;
    unsigned long photos_done, photos, lines_done, lines;
};

// The frames drawn, each after a carriage return; the terminal turns the
// last line feed into a carriage return and a line feed.
std::vector<Frame> frames_of(const std::string& shown) {
    std::vector<Frame> frames;
    std::size_t at = 0;
    while ((at = shown.find('\r', at)) != std::string::npos) {
        ++at;
        const std::size_t end = shown.find_first_of("\r\n", at);
        const std::string text = shown.substr(at, end == std::string::npos ? std::string::npos : end - at);
        Frame frame{};
        char bar[64] = "";
        if (std::sscanf(text.c_str(), "[%63[# ]] %lu/%lu photos, %lu/%lu lines", bar, &frame.photos_done, &frame.photos,
                        &frame.lines_done, &frame.lines) == 5) {
            frame.bar = bar;
            frames.push_back(frame);
        }
    }
    return frames;
}

// Three photos one after another: the bar starts at nothing, only grows,
// shows photos part done on the way and ends with all of them done, on a
// line of its own.
TEST_F(PhotoTool, ShowsProgressOnATerminal) {
    for (int seed = 1; seed <= 3; ++seed) write_file(dir_ / ("p" + std::to_string(seed) + ".jpg"), photo_jpeg(seed));
    const auto began = std::chrono::steady_clock::now();
    const TerminalRun r = run_on_terminal({"-j", "1", "p1.jpg", "p2.jpg", "p3.jpg"}, dir_);
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(r.status, 0) << r.shown;
    const std::vector<Frame> frames = frames_of(r.shown);
    // The first frame, one at each photo's end and the last, and between
    // them lines drawn at most once every kRedrawPause.
    ASSERT_GE(frames.size(), 5u) << r.shown;
    EXPECT_LE(frames.size(), 5u + static_cast<std::size_t>(took / kRedrawPause)) << r.shown;
    EXPECT_EQ(frames.front().photos_done, 0u);
    EXPECT_EQ(frames.front().lines_done, 0u);
    bool part_done = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].photos, 3u);
        EXPECT_EQ(frames[i].lines, 1200u);
        EXPECT_LE(frames[i].lines_done, frames[i].lines);
        part_done |= frames[i].photos_done > 0 && frames[i].photos_done < 3;
        if (i == 0) continue;
        EXPECT_GE(frames[i].photos_done, frames[i - 1].photos_done) << i;
        EXPECT_GE(frames[i].lines_done, frames[i - 1].lines_done) << i;
    }
    EXPECT_TRUE(part_done) << r.shown;
    EXPECT_EQ(frames.back().photos_done, 3u);
    EXPECT_EQ(frames.back().lines_done, 1200u);
    EXPECT_EQ(frames.back().bar, std::string(20, '#'));
    ASSERT_GE(r.shown.size(), 2u);
    EXPECT_EQ(r.shown.substr(r.shown.size() - 2), "\r\n");
    EXPECT_EQ(r.shown.find('\n'), r.shown.size() - 1) << "one line only";
    for (int seed = 1; seed <= 3; ++seed) EXPECT_EQ(outputs_there("", "p" + std::to_string(seed)), 7);
}

// -q on a terminal, and any run whose standard error is not one, show
// nothing at all.
TEST_F(PhotoTool, ShowsNoBarWithQuietOrWithoutATerminal) {
    write_file(dir_ / "p.jpg", photo_jpeg(1));
    const TerminalRun quiet = run_on_terminal({"-q", "p.jpg"}, dir_);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.shown, "");
    const test_support::ProcessRun piped = run(kPhoto, {"p.jpg"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.errors, "");
    EXPECT_EQ(piped.output, "");
    EXPECT_EQ(outputs_there("", "p"), 7);
}

// The seven outputs of the photo NAME in `folder`, in the order of kSuffixes.
std::vector<std::string> output_set(const fs::path& folder, const std::string& name) {
    std::vector<std::string> set;
    for (const char* suffix : kSuffixes) set.push_back(contents(folder / (name + suffix)));
    return set;
}

// The names in `folder` that are temporary files of the programs.
std::vector<std::string> temporaries(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".vicline-", 0) == 0) found.push_back(entry.path().filename());
    return found;
}

// The user "nobody", who owns no file here.
constexpr uid_t kOtherUser = 65534;

// A link at an output name, symbolic (to a file or to nothing) or hard, is
// replaced by the output and said so unless quiet; the files outside the
// folder keep their bytes, mode and owner, and nothing is made there.
TEST_F(PhotoTool, ReplacesALinkAtAnOutputNameAndLeavesWhatItLedToAlone) {
    write_file(dir_ / "a.jpg", photo_jpeg(1));
    fs::create_directory(dir_ / "ref");
    ASSERT_EQ(run(kPhoto, {"-o", "ref", "a.jpg"}).status, 0);
    const fs::path outside = root_ / "outside";
    fs::create_directory(outside);
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        fs::remove_all(dir_ / "out");
        fs::create_directory(dir_ / "out");
        for (const char* name : {"precious", "shared"}) {
            write_file(outside / name, std::string("outside file ") + name);
            ASSERT_EQ(chmod((outside / name).c_str(), 0640), 0);
            if (geteuid() == 0) {
                ASSERT_EQ(chown((outside / name).c_str(), kOtherUser, kOtherUser), 0);
            }
        }
        fs::create_symlink(outside / "ghost", dir_ / "out" / "a.ppm");
        fs::create_symlink(outside / "precious", dir_ / "out" / "a.png");
        fs::create_hard_link(outside / "shared", dir_ / "out" / "a.bitmap.bin");
        struct stat before[2];
        ASSERT_EQ(stat((outside / "precious").c_str(), &before[0]), 0);
        ASSERT_EQ(stat((outside / "shared").c_str(), &before[1]), 0);

        std::vector<std::string> args = {"-o", "out", "a.jpg"};
        if (quiet) args.insert(args.begin(), "-q");
        const test_support::ProcessRun r = run(kPhoto, args);
        EXPECT_EQ(r.status, 0) << r.errors;
        const std::string said =
            ": a link stood at this output name; the output replaced it, and what it led to is "
            "unchanged\n";
        EXPECT_EQ(r.errors, quiet ? ""
                                  : "vicline-photo: out/a.ppm" + said + "vicline-photo: out/a.bitmap.bin" + said +
                                        "vicline-photo: out/a.png" + said);

        EXPECT_EQ(output_set(dir_ / "out", "a"), output_set(dir_ / "ref", "a"));
        for (const char* suffix : kSuffixes) {
            struct stat info {};
            ASSERT_EQ(lstat((dir_ / "out" / (std::string("a") + suffix)).c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode)) << suffix;
            EXPECT_EQ(info.st_nlink, 1u) << suffix;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "ghost"))) << "a dangling link's target was made";
        const char* const names[] = {"precious", "shared"};
        for (int i = 0; i < 2; ++i) {
            struct stat after {};
            ASSERT_EQ(stat((outside / names[i]).c_str(), &after), 0);
            EXPECT_EQ(contents(outside / names[i]), std::string("outside file ") + names[i]);
            EXPECT_EQ(after.st_ino, before[i].st_ino) << names[i];
            EXPECT_EQ(after.st_mode, before[i].st_mode) << names[i];
            EXPECT_EQ(after.st_uid, before[i].st_uid) << names[i];
            EXPECT_EQ(after.st_gid, before[i].st_gid) << names[i];
            EXPECT_EQ(after.st_nlink, 1u) << names[i];
        }
        EXPECT_EQ(files(outside), (std::vector<std::string>{"precious", "shared"}));
    }
}

// Two runs at once with different settings over the same photos and folder:
// each photo's seven outputs all come from one run or all from the other.
TEST_F(PhotoTool, TwoRunsAtOnceOverOneFolderEachWriteWholeSets) {
    constexpr int kPhotos = 12;
    constexpr int kRounds = 3;
    const std::vector<std::string> settings[2] = {{"-q", "-j", "4", "--gamma", "1.4"},
                                                  {"-q", "-j", "3", "--gamma", "2.2", "--no-swatches"}};
    std::vector<std::string> photos;
    for (int i = 0; i < kPhotos; ++i) {
        photos.push_back("p" + std::to_string(i) + ".jpg");
        write_file(dir_ / photos.back(), photo_jpeg(i));
    }
    std::vector<std::vector<std::string>> expected[2];
    for (int run_number = 0; run_number < 2; ++run_number) {
        const std::string folder = "ref" + std::to_string(run_number);
        fs::create_directory(dir_ / folder);
        std::vector<std::string> args = settings[run_number];
        args.insert(args.end(), {"-o", folder});
        args.insert(args.end(), photos.begin(), photos.end());
        ASSERT_EQ(run(kPhoto, args).status, 0);
        for (int i = 0; i < kPhotos; ++i)
            expected[run_number].push_back(output_set(dir_ / folder, "p" + std::to_string(i)));
    }
    fs::create_directory(dir_ / "out");
    fs::create_directory(root_ / "second");
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> args[2];
        for (int run_number = 0; run_number < 2; ++run_number) {
            args[run_number] = settings[run_number];
            args[run_number].insert(args[run_number].end(), {"-o", "out"});
            args[run_number].insert(args[run_number].end(), photos.begin(), photos.end());
        }
        test_support::ProcessRun second;
        const test_support::ProcessRun first = test_support::run_process(
            kPhoto, args[0], dir_, root_, test_support::kConversionTimeout, test_support::OUTPUT_CAUGHT, [&](pid_t) {
                second = test_support::run_process(kPhoto, args[1], dir_, root_ / "second",
                                                   test_support::kConversionTimeout);
            });
        EXPECT_EQ(first.status, 0) << first.errors;
        EXPECT_EQ(second.status, 0) << second.errors;
        for (int i = 0; i < kPhotos; ++i) {
            const std::vector<std::string> found = output_set(dir_ / "out", "p" + std::to_string(i));
            EXPECT_TRUE(found == expected[0][i] || found == expected[1][i])
                << "round " << round << ": photo " << i << " has outputs of both runs";
        }
    }
}

// Whether some thread of the process waits in flock now.
bool waits_in_flock(pid_t process) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        std::ifstream call(task.path() / "syscall");
        long number = -1;
        if (call >> number && number == SYS_flock) return true;
    }
    return false;
}

// Whether the process has ended (and not yet been waited for).
bool ended(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || line.compare(name_end, 3, ") Z") == 0;
}

// While another holds the output folder's lock, a run converts but writes
// nothing; once the lock is let go it writes every output.
TEST_F(PhotoTool, WaitsForTheOutputFoldersLockBeforeWritingAPhotosOutputs) {
    write_file(dir_ / "a.jpg", photo_jpeg(1));
    fs::create_directory(dir_ / "out");
    // Not handed down to the run, which would then hold the lock itself.
    const int lock = open((dir_ / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    bool waited = false;
    int written_while_held = -1;
    const test_support::ProcessRun r = test_support::run_process(
        kPhoto, {"-o", "out", "a.jpg"}, dir_, root_, test_support::kConversionTimeout, test_support::OUTPUT_CAUGHT,
        [&](pid_t child) {
            // Until it waits, or has ended without waiting.
            while (!waited && !ended(child)) {
                waited = waits_in_flock(child);
                if (!waited) usleep(100);
            }
            written_while_held = outputs_there("out", "a") + static_cast<int>(temporaries(dir_ / "out").size());
            close(lock);
        });
    EXPECT_TRUE(waited) << "the run never waited for the lock";
    EXPECT_EQ(written_while_held, 0);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(outputs_there("out", "a"), 7);
}

// A full output folder, out of blocks or out of inodes: the photo fails,
// and every output an earlier run left there stays as it was, with no partial
// file under its name and nothing beside.
TEST_F(PhotoTool, AFullDiskOrNoFreeInodeLeavesTheEarlierOutputsWhole) {
    write_file(dir_ / "a.jpg", photo_jpeg(1));
    for (const bool inodes : {false, true}) {
        SCOPED_TRACE(inodes ? "no inode" : "no space");
        test_support::SmallFileSystem small(dir_ / (inodes ? "inodes" : "space"), inodes ? "nr_inodes=16" : "size=1m");
        if (!small.mounted()) GTEST_SKIP() << small.reason();
        const std::string folder = small.path().filename();
        ASSERT_EQ(run(kPhoto, {"-o", folder, "a.jpg"}).status, 0);
        const std::vector<std::string> earlier = output_set(small.path(), "a");
        test_support::fill_up(small.path(), inodes);
        const std::vector<std::string> before = files(small.path());
        const test_support::ProcessRun r = run(kPhoto, {"-o", folder, "--gamma", "2.5", "a.jpg"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("No space left on device"), std::string::npos) << r.errors;
        EXPECT_TRUE(output_set(small.path(), "a") == earlier) << "an earlier output was changed";
        EXPECT_EQ(files(small.path()), before);
    }
}

// Runs killed by SIGKILL at random moments of their work, many times: the
// next run into the folder leaves no temporary file behind.
TEST_F(PhotoTool, AfterRunsKilledMidWriteTheNextLeavesNoTemporaryFile) {
    constexpr int kTrials = 24;
    std::vector<std::string> args = {"-q", "-j", "4", "-o", "out"};
    for (int i = 0; i < 6; ++i) {
        args.push_back("p" + std::to_string(i) + ".jpg");
        write_file(dir_ / args.back(), photo_jpeg(i));
    }
    fs::create_directory(dir_ / "out");
    // How long a whole run takes here, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(kPhoto, args).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(2027);
    int killed = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto delay = std::chrono::microseconds(random() % static_cast<unsigned>(whole.count() + 1));
        const test_support::ProcessRun r = test_support::run_process(
            kPhoto, args, dir_, root_, test_support::kConversionTimeout, test_support::OUTPUT_CAUGHT, [&](pid_t child) {
                std::this_thread::sleep_for(delay);
                kill(child, SIGKILL);
            });
        killed += r.signal == SIGKILL;
    }
    EXPECT_GT(killed, 0);
    ASSERT_EQ(run(kPhoto, args).status, 0);
    EXPECT_EQ(temporaries(dir_ / "out"), std::vector<std::string>{});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(outputs_there("out", "p" + std::to_string(i)), 7) << i;
}

}  // namespace
