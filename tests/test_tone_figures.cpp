// The tone_figures program on the golden pictures and their previews: one
// line per pair holding the measure's own figures for those files, and each
// refusal with status 1 and one line naming the file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/image.h"
#include "image/pnm.h"
#include "tone/lightness.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDir;

// Runs the real tone_figures binary through a shell and compares its text with lines built in this
// process from the linked measure. One helper turns an argument list into an exit status and the
// split lines of both streams; another pair loads a golden picture, measures its blocks and
// formats the expected line. The tests therefore check pairing, order, formatting and refusals,
// while the figures themselves come from the measure. Pictures are named without their extension,
// and each test keeps the caught streams in its own scratch folder.
const fs::path kGolden = fs::path(VICLINE_TEST_DATA) / "golden";

struct Outcome {
    int status;
    std::vector<std::string> out, err;
};

// The line feeds are dropped, so "a\nb" and "a\nb\n" both give two lines and an empty text gives
// none. A blank line still counts as an entry, which lets the size checks notice stray ones.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Outcome run(const std::vector<std::string>& arguments, const fs::path& scratch) {
    std::string command = VICLINE_TONE_FIGURES_BINARY;
    // Single quotes stop the shell from splitting or expanding an argument, so an argument must
    // not hold a single quote itself.
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    const fs::path out = scratch / "stdout", err = scratch / "stderr";
    // The redirections truncate both files, so runs that share a scratch folder, as the refusal
    // cases do, each read back only their own text.
    const int raw = std::system((command + " >" + out.string() + " 2>" + err.string()).c_str());
    // system() returns a wait status, not the exit code. A shell that did not exit normally gives
    // -1, which matches neither the 0 nor the 1 the tests expect.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, lines_of(read_file(out)), lines_of(read_file(err))};
}

// The picture is released here once measured, and callers keep only the block figures. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
BlockLightness blocks_of(const fs::path& base) {
    BlockLightness blocks{};
    Image* picture = image_load(base.c_str(), nullptr);
    EXPECT_NE(picture, nullptr) << base;
    EXPECT_EQ(measure_blocks(picture, &blocks), LIGHTNESS_OK) << base;
    image_destroy(picture);
    return blocks;
}

// The line the program should print for a golden case, from the measure.
std::string expected_line(const fs::path& golden_case) {
    const BlockLightness photo = blocks_of(golden_case / "input"), result = blocks_of(golden_case / "preview");
    const double photo_lightness = mean_lightness(photo), result_lightness = mean_lightness(result);
    char line[128];
    // The difference is taken before rounding, so it need not equal the difference of the two
    // printed figures: 50.004 and 52.006 print as "50.00 52.01 +2.00". The target depends on the
    // photo's lightness alone.
    std::snprintf(line, sizeof line, "%.2f %.2f %+.2f %d %.2f", photo_lightness, result_lightness,
                  result_lightness - photo_lightness, crushed_blocks(photo, result), target_lightness(photo_lightness));
    return line;
}

TEST(ToneFigures, PrintsTheMeasureOfEachPairInOrder) {
    ScratchDir scratch("tone-figures");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path chart = kGolden / "chart", photo = kGolden / "photo_dandelion";
    const Outcome r = run({(photo / "input").string(), (photo / "preview").string(), (chart / "input").string(),
                           (chart / "preview").string()},
                          scratch.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty());
    // Stops here on a wrong count, since the next lines index both entries.
    ASSERT_EQ(r.out.size(), 2u);
    EXPECT_EQ(r.out[0], expected_line(photo));
    EXPECT_EQ(r.out[1], expected_line(chart));
    // The two pictures differ, so a program that measured one file twice
    // would not pass the lines above.
    EXPECT_NE(r.out[0], r.out[1]);
}

TEST(ToneFigures, RefusesWhatItCannotMeasureNamingTheFile) {
    ScratchDir scratch("tone-figures");
    ASSERT_FALSE(scratch.path().empty());
    const std::string input = (kGolden / "chart" / "input").string(),
                      preview = (kGolden / "chart" / "preview").string();
    const std::string missing = (scratch.path() / "missing").string();
    test_support::write_file(scratch.path() / "grey.pgm", "P5\n88 400\n255\n" + std::string(88 * 400, '\x80'));
    const std::string grey = (scratch.path() / "grey").string();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string named, reason;
    };
    const Case cases[] = {
        {"a missing photo", {missing, preview}, missing + ".ppm", "cannot open: No such file or directory"},
        {"a missing preview after a good pair",
         {input, preview, input, missing},
         missing + ".ppm",
         "cannot open: No such file or directory"},
        {"photo and preview the wrong way round",
         {preview, input},
         preview + ".ppm",
         "picture is 120 x 400, expected 88 x 400"},
        {"a grey picture", {grey, preview}, grey + ".pgm", "not an RGB picture"},
        {"a photo without its preview", {input}, "usage", "usage: tone_figures"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments, scratch.path());
        EXPECT_EQ(r.status, 1) << c.what;
        ASSERT_EQ(r.err.size(), 1u) << c.what;
        const std::string prefix = c.named == "usage" ? "usage: " : "tone_figures: " + c.named + ": ";
        EXPECT_EQ(r.err[0].rfind(prefix, 0), 0u) << c.what << ": " << r.err[0];
        EXPECT_NE(r.err[0].find(c.reason), std::string::npos) << c.what << ": " << r.err[0];
        // Only pairs before the failing one are printed.
        EXPECT_EQ(r.out.size(), c.arguments.size() == 4 ? 1u : 0u) << c.what;
    }
}

}  // namespace
