// The vicline-prep and vicline-view programs as a user runs them: what they
// write, their help, and every refusal, each with status 1,
// exactly one line on standard error naming the file or option, and nothing
// left under the output name (nor a temporary file beside it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "prep/prep.h"
#include "vips/vips_start.h"
#include "prep_fixtures.h"

namespace fs = std::filesystem;

namespace {

using namespace prep_fixtures;

const bool kStarted = vips_start("test_prep_tools");
const fs::path kChart = fs::path(VICLINE_TEST_DATA) / "golden" / "chart";

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
    int status;
    std::string out, err;
    std::vector<std::string> err_lines() const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < err.size()) {
            const std::size_t end = err.find('\n', start);
            lines.push_back(err.substr(start, end - start));
            start = end == std::string::npos ? err.size() : end + 1;
        }
        return lines;
    }
};

// Runs a shell command line (the program and its arguments, already quoted
// where needed) with standard output and error captured in `scratch_dir`.
Outcome run(const std::string& command, const fs::path& scratch_dir) {
    const fs::path out = scratch_dir / ".stdout", err = scratch_dir / ".stderr";
    const int raw = std::system((command + " >" + out.string() + " 2>" + err.string()).c_str());
    Outcome result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, contents(out), contents(err)};
    fs::remove(out);
    fs::remove(err);
    return result;
}

// A refusal: status 1, exactly one line, starting "PROGRAM: NAMED: " (or
// "usage: PROGRAM" when `named` is "usage") and holding `reason`.
void expect_refusal(const Outcome& r, const std::string& program, const std::string& named, const std::string& reason,
                    const std::string& arguments) {
    EXPECT_EQ(r.status, 1) << arguments;
    const std::vector<std::string> lines = r.err_lines();
    ASSERT_EQ(lines.size(), 1u) << arguments << ":\n" << r.err;
    const std::string prefix = named == "usage" ? "usage: " + program : program + ": " + named + ": ";
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
}

const std::string kPrep = VICLINE_PREP_BINARY;
const std::string kView = VICLINE_VIEW_BINARY;

std::string photo_png() {
    return encode(draw(300, 200, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                       [](int x, int y, double* s) {
                           s[0] = x % 256;
                           s[1] = y;
                           s[2] = 128;
                       }),
                  ".png");
}

// The answers' form is in test_programs; here, that the help lists each
// tool's own options, and the formats this build reads.
TEST(PrepTool, HelpListsTheOptions) {
    Scratch scratch;
    const std::string prep_help = run(kPrep + " --help", scratch.path).out;
    for (const char* option :
         {"--pixel-aspect", "--fit", "--gravity", "--crop", "--background", "--tone", "--normalize", "--contrast",
          "--brightness", "--gamma", "--max-pixels", "--max-memory", "--quiet"})
        EXPECT_NE(prep_help.find(option), std::string::npos) << option;
    EXPECT_NE(prep_help.find("Formats read: " VICLINE_PREP_FORMATS ".\n"), std::string::npos) << prep_help;
#if VICLINE_PREP_HEIF
    EXPECT_NE(prep_help.find("HEIC or AVIF"), std::string::npos) << prep_help;
#endif
    const std::string view_help = run(kView + " --help", scratch.path).out;
    for (const char* option : {"--pixel-aspect", "--scale", "--no-swatches", "--quiet"})
        EXPECT_NE(view_help.find(option), std::string::npos) << option;
}

// The output is OUTPUT.ppm, exactly the header vicline reads and the raster,
// replacing what was there; the input name is used unchanged, whatever its
// extension says.
TEST(PrepTool, WritesTheConverterInputUnderTheOutputName) {
    Scratch scratch;
    put(scratch.path / "photo.dat", photo_png());
    put(scratch.path / "photo.ppm", "old");
    const Outcome r = run(kPrep + " " + (scratch.path / "photo.dat").string() + " " + (scratch.path / "photo").string(),
                          scratch.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const std::string ppm = contents(scratch.path / "photo.ppm");
    ASSERT_EQ(ppm.size(), 14 + kPreparedBytes);
    EXPECT_EQ(ppm.substr(0, 14), "P6\n88 400\n255\n");
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"photo.dat", "photo.ppm"}));
}

// --print-crop prints, as well as writing the picture, the rectangle of the
// upright photo that the frame shows: placed by the gravity, the frame's
// shape (176 : 400 at the default pixel aspect), the whole photo or the crop
// given for pad and stretch, on what stands out for the subject gravity;
// the name as given, escaped as messages escape it.
TEST(PrepTool, PrintsTheCropTheFrameShows) {
    Scratch scratch;
    // 300 x 200: grey, a red square near the right edge.
    put(scratch.path / "photo.png", encode(draw(300, 200, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                                [](int x, int y, double* s) {
                                                    const bool red = x >= 250 && x < 280 && y >= 80 && y < 120;
                                                    s[0] = red ? 220 : 120;
                                                    s[1] = s[2] = red ? 30 : 120;
                                                }),
                                           ".png"));
    const std::string photo = (scratch.path / "photo.png").string(), out = (scratch.path / "out").string();
    struct Crop {
        long x, y, width, height;
    };
    struct Case {
        const char* options;
        bool (*holds)(const Crop&);
    };
    const Case cases[] = {
        {"--gravity centre",
         [](const Crop& c) { return c.y == 0 && c.height == 200 && std::labs(c.x - (300 - c.x - c.width)) <= 1; }},
        {"--gravity west", [](const Crop& c) { return c.x == 0 && c.y == 0 && c.height == 200; }},
        {"--gravity east", [](const Crop& c) { return c.x + c.width == 300 && c.height == 200; }},
        {"--gravity subject", [](const Crop& c) { return c.x <= 250 && c.x + c.width >= 280 && c.height == 200; }},
        {"--fit pad", [](const Crop& c) { return c.x == 0 && c.y == 0 && c.width == 300 && c.height == 200; }},
        {"--fit stretch --crop 10,20,30,40",
         [](const Crop& c) { return c.x == 10 && c.y == 20 && c.width == 30 && c.height == 40; }},
        {"--crop 10,20,200,100 --gravity west",
         [](const Crop& c) { return c.x == 10 && c.y == 20 && c.height == 100; }},
    };
    for (const Case& c : cases) {
        const Outcome plain = run(kPrep + " " + c.options + " " + photo + " " + out, scratch.path);
        const std::string written = contents(scratch.path / "out.ppm");
        const Outcome r = run(kPrep + " --print-crop " + c.options + " " + photo + " " + out, scratch.path);
        EXPECT_EQ(plain.status, 0) << c.options << ": " << plain.err;
        EXPECT_EQ(r.status, 0) << c.options << ": " << r.err;
        EXPECT_EQ(plain.out, "") << c.options;
        EXPECT_EQ(contents(scratch.path / "out.ppm"), written) << c.options;
        Crop crop{-1, -1, -1, -1};
        const std::string prefix = photo + ": --crop ";
        ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << c.options << ": " << r.out;
        ASSERT_EQ(
            std::sscanf(r.out.c_str() + prefix.size(), "%ld,%ld,%ld,%ld", &crop.x, &crop.y, &crop.width, &crop.height),
            4)
            << r.out;
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_TRUE(c.holds(crop)) << c.options << ": " << r.out;
        // A crop fills the frame: 176 : 400 to within a pixel's rounding.
        if (std::string(c.options).find("--fit") == std::string::npos) {
            EXPECT_LE(std::labs(crop.width * 400 - crop.height * 176), 400) << c.options << ": " << r.out;
        }
    }
    // A name with a line feed and a backslash is printed escaped.
    put(scratch.path / "a\nb\\c.png", contents(scratch.path / "photo.png"));
    const Outcome named =
        run(kPrep + " --print-crop '" + (scratch.path / "a\nb\\c.png").string() + "' " + out, scratch.path);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out.rfind((scratch.path / "a\\x0Ab\\\\c.png").string() + ": --crop ", 0), 0u) << named.out;
}

// The automatic tone is the default; a tone control given by hand turns it
// off unless --tone auto is given too, wherever the options stand. The
// control here is gamma 1, which changes nothing itself, so that each output
// is either the automatic tone's or the untouched picture.
TEST(PrepTool, AToneControlTurnsTheAutomaticToneOffUnlessAsked) {
    Scratch scratch;
    put(scratch.path / "photo.png", photo_png());
    const std::string photo = (scratch.path / "photo.png").string();
    auto prepared = [&](const std::string& options) {
        const fs::path out = scratch.path / "out";
        const Outcome r = run(kPrep + " " + options + " " + photo + " " + out.string(), scratch.path);
        EXPECT_EQ(r.status, 0) << options << ": " << r.err;
        return contents(scratch.path / "out.ppm");
    };
    const std::string automatic = prepared(""), untouched = prepared("--tone none");
    EXPECT_NE(automatic, untouched);
    struct Case {
        const char* options;
        bool automatic;
    };
    const Case cases[] = {
        {"--tone auto", true},
        {"--gamma 1", false},
        {"--gamma 1 --tone auto", true},
        {"--tone auto --gamma 1", true},
        {"--gamma 1 --tone none", false},
        {"--tone none --tone auto", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prepared(c.options), c.automatic ? automatic : untouched) << c.options;
    }
    // Stretching the range is a tone control too.
    const std::string normalized = prepared("--tone none --normalize");
    EXPECT_EQ(prepared("--normalize"), normalized);
    EXPECT_NE(prepared("--normalize --tone auto"), normalized);
}

// Each end of each tone control's range is taken; contrast 0 flattens every
// sample to mid-grey.
TEST(PrepTool, TakesTheEndsOfEachToneRange) {
    Scratch scratch;
    put(scratch.path / "photo.png", photo_png());
    const std::string photo = (scratch.path / "photo.png").string(), out = (scratch.path / "out").string();
    for (const char* options :
         {"--contrast 0", "--contrast 10", "--gamma 0.1", "--gamma 10", "--brightness -1", "--brightness 1"}) {
        const Outcome r = run(kPrep + " " + options + " " + photo + " " + out, scratch.path);
        EXPECT_EQ(r.status, 0) << options << ": " << r.err;
        EXPECT_EQ(r.err, "") << options;
        const std::string ppm = contents(scratch.path / "out.ppm");
        ASSERT_EQ(ppm.size(), 14 + kPreparedBytes) << options;
        if (std::string(options) == "--contrast 0") {
            EXPECT_EQ(ppm.substr(14), std::string(kPreparedBytes, '\x80')) << "contrast 0 gives mid-grey";
        }
        fs::remove(scratch.path / "out.ppm");
    }
}

// An output name given with its extension (in any case) is taken as it is,
// never doubled; without it, the extension is appended.
TEST(PrepTool, AnOutputNameIsNeverGivenItsExtensionTwice) {
    Scratch scratch;
    put(scratch.path / "photo.png", photo_png());
    const std::string data = (kChart / "bitmap.bin").string() + " " + (kChart / "cells.bin").string() + " " +
                             (kChart / "auxreg.bin").string() + " " + (kChart / "screen.bin").string();
    struct Case {
        std::string command, written;
    };
    const Case cases[] = {
        {kPrep + " photo.png photo.ppm", "photo.ppm"},
        {kPrep + " photo.png photo", "photo.ppm"},
        {kPrep + " photo.png PHOTO.PPM", "PHOTO.PPM"},
        {kPrep + " photo.png photo.ppm.x", "photo.ppm.x.ppm"},
        {kView + " " + data + " view.png", "view.png"},
        {kView + " " + data + " view", "view.png"},
        {kView + " " + data + " x.png", "x.png"},
        // A name that is only the extension is a base name.
        {kView + " " + data + " .png", ".png.png"},
        {kPrep + " photo.png .ppm", ".ppm.ppm"},
    };
    for (const Case& c : cases) {
        const Outcome r = run("cd " + scratch.path.string() + " && " + c.command, scratch.path);
        EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
        std::vector<std::string> expected{c.written, "photo.png"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(scratch.files(), expected) << c.command;
        fs::remove(scratch.path / c.written);
    }
}

// Every refusal: status 1, one line "vicline-prep: NAME: ..." naming the file
// or option, the earlier output untouched and no other file made.
TEST(PrepTool, RefusesWithOneLineAndLeavesNoOutput) {
    Scratch scratch;
    const fs::path dir = scratch.path;
    const std::string png = photo_png();
    put(dir / "good.png", png);
    put(dir / "empty.png", "");
    put(dir / "text.png", "not a picture\n");
    put(dir / "cut.png", png.substr(0, png.size() / 2));
    put(dir / "bomb.png", png_bomb(60000, 60000));
    fs::create_directory(dir / "folder.png");
    put(dir / "out.ppm", "earlier output");
    const std::string out = (dir / "out").string();
    auto in = [&](const char* name) { return (dir / name).string(); };
    struct Case {
        std::string arguments;
        std::string named;   // what the message line must name after "vicline-prep: "
        std::string reason;  // a part of the message
    };
    const Case cases[] = {
        {in("missing.png") + " " + out, in("missing.png"), "No such file"},
        {in("folder.png") + " " + out, in("folder.png"), "Is a directory"},
        {in("empty.png") + " " + out, in("empty.png"), "empty"},
        {in("text.png") + " " + out, in("text.png"), "not a picture in a format read here: " VICLINE_PREP_FORMATS},
        {in("cut.png") + " " + out, in("cut.png"), "corrupt or truncated"},
        {in("bomb.png") + " " + out, in("bomb.png"), "60000 × 60000, more than --max-pixels 100000000"},
        {"--max-pixels 59999 " + in("good.png") + " " + out, in("good.png"), "300 × 200"},
        {"--fit squash " + in("good.png") + " " + out, "--fit", "crop, pad or stretch"},
        {"--pixel-aspect 0:1 " + in("good.png") + " " + out, "--pixel-aspect", "W:H"},
        {"--gamma 0 " + in("good.png") + " " + out, "--gamma", "0.1 to 10"},
        {"--gamma 0x1p+1 " + in("good.png") + " " + out, "--gamma", "0.1 to 10"},
        {"--background rouge " + in("good.png") + " " + out, "--background", "#RRGGBB, R,G,B or a palette colour"},
        {"--background Light-Blue " + in("good.png") + " " + out, "--background", "palette colour's name"},
        {"--gravity smart " + in("good.png") + " " + out, "--gravity", "entropy, attention or subject"},
        {"--tone bright " + in("good.png") + " " + out, "--tone", "auto or none"},
        {"--crop 0,0,0,10 " + in("good.png") + " " + out, "--crop", "X,Y,W,H"},
        {"--crop 1,2,3 " + in("good.png") + " " + out, "--crop", "X,Y,W,H"},
        {"--crop 250,0,100,100 " + in("good.png") + " " + out, in("good.png"),
         "--crop 250,0,100,100 reaches beyond the picture, which is 300 × 200 upright"},
        {"--sharpen " + in("good.png") + " " + out, "--sharpen", "unknown option"},
        {in("good.png") + " " + out + " --gamma", "--gamma", "value missing"},
        {in("good.png"), "usage", ""},
        {in("good.png") + " " + out + " extra", "usage", ""},
    };
    for (const Case& c : cases) {
        expect_refusal(run(kPrep + " " + c.arguments, dir), "vicline-prep", c.named, c.reason, c.arguments);
        EXPECT_EQ(contents(dir / "out.ppm"), "earlier output") << c.arguments;
        EXPECT_EQ(scratch.files(), (std::vector<std::string>{"bomb.png", "cut.png", "empty.png", "folder.png",
                                                             "good.png", "out.ppm", "text.png"}))
            << c.arguments;
    }
}

// Hostile photos: bombs, files the budget cannot hold, devices, damage and
// shapes no crop can fill are refused with one line that says which and
// gives the figure or the limit, from the header or the file's size, and
// under an address-space limit the budget shrinks to fit it: the run fails
// cleanly (status 1), never from an allocation that aborts.
TEST(PrepTool, RefusesHostilePhotosWithTheReasonAndTheFigure) {
    Scratch scratch;
    const fs::path dir = scratch.path;
    const std::string png = photo_png();
    put(dir / "good.png", png);
    put(dir / "gif.gif", gif_bomb(10000, 10000));
    put(dir / "webp.webp",
        webp_lossless_with_size(
            encode(draw(8, 8, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, flat(1, 2, 3)), ".webp[lossless]"), 9000,
            9000));
    const std::string tiff = encode(draw(300, 200, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                         [](int x, int y, double* s) {
                                             s[0] = (x * y) % 256;
                                             s[1] = x % 256;
                                             s[2] = y;
                                         }),
                                    ".tif[compression=deflate]");
    put(dir / "cut.tif", tiff.substr(0, tiff.size() / 2));
    put(dir / "tall.png", png_bomb(1, 200000));
    put(dir / "maxval0.pgm", std::string("P5\n4 4\n0\n") + std::string(16, 'x'));
    put(dir / "float.pfm", std::string("Pf\n1 1\n-1.0\n") + std::string("\0\0\xC0\x7F", 4));
    put(dir / "short.pgm", std::string("P5\n4 4\n255\n012345"));
    // One byte short, the blank after the header not counted as raster.
    put(dir / "byte_short.pgm", std::string("P5\n10 10\n255\n") + std::string(99, 'x'));
    { std::ofstream sparse(dir / "sparse.jpg", std::ios::binary); }
    fs::resize_file(dir / "sparse.jpg", std::uint64_t{2} << 30);
    const std::string out = (dir / "out").string();
    auto in = [&](const char* name) { return (dir / name).string(); };
    struct Case {
        std::string command;  // a shell command line
        std::string named;
        std::string reason;
    };
    const std::string gif_line = "decoding the gif picture of 10000 × 10000 would take about ";
    const Case cases[] = {
        {kPrep + " " + in("gif.gif") + " " + out, in("gif.gif"), gif_line},
        {kPrep + " " + in("gif.gif") + " " + out, in("gif.gif"), "MB, more than --max-memory 160 MB"},
        {kPrep + " --max-memory 1 " + in("good.png") + " " + out, in("good.png"),
         "decoding the png picture of 300 × 200 would take about "},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their shadow memory needs the address space
        {"sh -c 'ulimit -v 250000; exec " + kPrep + " " + in("gif.gif") + " " + out + "'", in("gif.gif"),
         "MB the address-space limit leaves"},
        // The library's WebP reader would set aside the canvas while reading
        // the header, and fail for memory.
        {"sh -c 'ulimit -v 250000; exec " + kPrep + " " + in("webp.webp") + " " + out + "'", in("webp.webp"),
         "decoding the webp picture of 9000 × 9000 would take at least"},
#endif
        {kPrep + " /dev/zero " + out, "/dev/zero", "a device, not a picture file"},
        {kPrep + " " + in("sparse.jpg") + " " + out, in("sparse.jpg"),
         "file holds 2147483648 bytes, more than --max-memory 160 MB allows"},
        {"head -c 2000000 /dev/zero | " + kPrep + " --max-memory 1 /dev/stdin " + out, "/dev/stdin",
         "holds more than --max-memory 1 MB allows"},
        {kPrep + " " + in("cut.tif") + " " + out, in("cut.tif"), "corrupt or truncated (tiff: "},
        {kPrep + " " + in("tall.png") + " " + out, in("tall.png"),
         "picture is 1 × 200000, too far from the frame's shape for a crop to fill it (at most 100 times"},
        {kPrep + " " + in("maxval0.pgm") + " " + out, in("maxval0.pgm"), "maximum value not 1 to 65535"},
        {kPrep + " " + in("float.pfm") + " " + out, in("float.pfm"), "floating-point maps (PF, Pf) are not read"},
        {kPrep + " " + in("short.pgm") + " " + out, in("short.pgm"),
         "corrupt or truncated (netpbm: netpbm check: data cut short)"},
        {kPrep + " " + in("byte_short.pgm") + " " + out, in("byte_short.pgm"),
         "corrupt or truncated (netpbm: netpbm check: data cut short)"},
        {kPrep + " --max-memory 0 " + in("good.png") + " " + out, "--max-memory",
         "a whole number of megabytes above 0"},
        {kPrep + " --max-memory 1e3 " + in("good.png") + " " + out, "--max-memory", "a whole number of megabytes"},
        {kPrep + " --brightness 0x.8p-1 " + in("good.png") + " " + out, "--brightness", "-1 to 1"},
        {kPrep + " --contrast inf " + in("good.png") + " " + out, "--contrast", "0 to 10"},
    };
    for (const Case& c : cases) {
        expect_refusal(run(c.command, dir), "vicline-prep", c.named, c.reason, c.command);
        EXPECT_FALSE(fs::exists(dir / "out.ppm")) << c.command;
    }
}

// An output that cannot be written: a missing directory, and a device that
// fills up (a file size limit stands in for it): status 1, the reason, no
// file left behind.
TEST(PrepTool, ReportsAnOutputThatCannotBeWritten) {
    Scratch scratch;
    put(scratch.path / "good.png", photo_png());
    const std::string in = (scratch.path / "good.png").string();
    const Outcome missing = run(kPrep + " " + in + " " + (scratch.path / "no" / "out").string(), scratch.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vicline-prep: " + (scratch.path / "no" / "out.ppm").string() +
                               ": cannot write the picture: No such file or directory\n");
    const Outcome full = run(
        "sh -c 'trap \"\" XFSZ; ulimit -f 50; exec " + kPrep + " " + in + " " + (scratch.path / "out").string() + "'",
        scratch.path);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err,
              "vicline-prep: " + (scratch.path / "out.ppm").string() + ": cannot write the picture: File too large\n");
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"good.png"});
}

// The PNG holds the preview that the data files decode to, each pixel
// repeated W times across and H times down, times the scale; without the
// swatches it is the picture alone.
TEST(ViewTool, ShowsTheDataAtThePixelAspect) {
    Scratch scratch;
    ASSERT_TRUE(kStarted);
    const std::string data = (kChart / "bitmap.bin").string() + " " + (kChart / "cells.bin").string() + " " +
                             (kChart / "auxreg.bin").string() + " " + (kChart / "screen.bin").string();
    const std::string preview = contents(kChart / "preview.ppm");
    ASSERT_EQ(preview.size(), 15 + 120 * 400 * 3u);
    struct Case {
        std::string options;
        int width_factor, height_factor, columns;
    };
    for (const Case& c : {Case{"", 2, 1, 120}, Case{"--no-swatches", 2, 1, 88},
                          Case{"--pixel-aspect 3:2 --scale 2", 6, 4, 120}, Case{"--pixel-aspect 1:1", 1, 1, 120}}) {
        const Outcome r =
            run(kView + " " + c.options + " " + data + " " + (scratch.path / "view").string(), scratch.path);
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
        const std::string png = contents(scratch.path / "view.png");
        VipsImage* image = vips_image_new_from_buffer(png.data(), png.size(), "", nullptr);
        ASSERT_NE(image, nullptr) << c.options;
        EXPECT_EQ(vips_image_get_width(image), c.columns * c.width_factor) << c.options;
        EXPECT_EQ(vips_image_get_height(image), 400 * c.height_factor) << c.options;
        EXPECT_EQ(vips_image_get_bands(image), 3) << c.options;
        std::size_t size = 0;
        auto* pixels = static_cast<std::uint8_t*>(vips_image_write_to_memory(image, &size));
        ASSERT_EQ(size, std::size_t(c.columns * c.width_factor) * 400 * c.height_factor * 3);
        int mismatches = 0;
        for (int y = 0; y < 400 * c.height_factor; ++y)
            for (int x = 0; x < c.columns * c.width_factor; ++x)
                for (int b = 0; b < 3; ++b) {
                    const std::size_t at = (std::size_t(y) * c.columns * c.width_factor + x) * 3 + b;
                    const std::size_t from = 15 + (std::size_t(y / c.height_factor) * 120 + x / c.width_factor) * 3 + b;
                    mismatches += pixels[at] != static_cast<std::uint8_t>(preview[from]);
                }
        EXPECT_EQ(mismatches, 0) << c.options;
        g_free(pixels);
        g_object_unref(image);
    }
}

TEST(ViewTool, RefusesBadDataWithOneLineAndLeavesNoOutput) {
    Scratch scratch;
    const fs::path dir = scratch.path;
    put(dir / "short.bin", std::string(4399, '\0'));
    std::string cells = contents(kChart / "cells.bin");
    cells[25] = 16;
    put(dir / "cells.bin", cells);
    std::string aux_bytes = contents(kChart / "auxreg.bin");
    aux_bytes[7] = 0x12;
    put(dir / "aux.bin", aux_bytes);
    std::string screen_bytes = contents(kChart / "screen.bin");
    screen_bytes[9] = 0x70;
    put(dir / "screen.bin", screen_bytes);
    const std::string bitmap = (kChart / "bitmap.bin").string(), good_cells = (kChart / "cells.bin").string(),
                      aux = (kChart / "auxreg.bin").string(), screen = (kChart / "screen.bin").string();
    const std::string out = (dir / "view").string();
    struct Case {
        std::string arguments, named, reason;
    };
    const Case cases[] = {
        {(dir / "short.bin").string() + " " + good_cells + " " + aux + " " + screen + " " + out,
         (dir / "short.bin").string(), "4399 bytes, expected 4400"},
        {bitmap + " " + good_cells + " " + bitmap + " " + screen + " " + out, bitmap,
         "file holds 4400 bytes, expected 400"},
        {bitmap + " " + (dir / "cells.bin").string() + " " + aux + " " + screen + " " + out,
         (dir / "cells.bin").string(), "cell code 16 at byte 25 (line 2, cell 3), expected 0..15"},
        {bitmap + " " + good_cells + " " + (dir / "aux.bin").string() + " " + screen + " " + out,
         (dir / "aux.bin").string(), "byte 0x12 at line 7 has low bits set"},
        {bitmap + " " + good_cells + " " + aux + " " + (dir / "screen.bin").string() + " " + out,
         (dir / "screen.bin").string(), "byte 0x70 at line 9 lacks bit 3"},
        {bitmap + " " + good_cells + " " + aux + " " + (dir / "missing").string() + " " + out,
         (dir / "missing").string(), "No such file"},
        {bitmap + " " + good_cells + " " + aux + " " + screen + " " + (dir / "no" / "view").string(),
         (dir / "no" / "view.png").string(), "cannot write"},
        {"--pixel-aspect 3:1 --scale 11 " + bitmap + " " + good_cells + " " + aux + " " + screen + " " + out, "--scale",
         "above 32"},
        {"--pixel-aspect 1:3 --scale 11 " + bitmap + " " + good_cells + " " + aux + " " + screen + " " + out, "--scale",
         "above 32"},
        {"--scale 17 " + bitmap + " " + good_cells + " " + aux + " " + screen + " " + out, "--scale", "1 to 16"},
        {bitmap + " " + good_cells + " " + aux + " " + screen, "usage", ""},
    };
    for (const Case& c : cases) {
        expect_refusal(run(kView + " " + c.arguments, dir), "vicline-view", c.named, c.reason, c.arguments);
        EXPECT_EQ(scratch.files(), (std::vector<std::string>{"aux.bin", "cells.bin", "screen.bin", "short.bin"}))
            << c.arguments;
    }
}

}  // namespace
