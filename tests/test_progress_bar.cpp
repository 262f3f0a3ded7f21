// The progress bar of vicline-photo: its text, the counts the converter's
// callback and the ends of photos give it, and the frames it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "photo/progress_bar.h"
#include "support.h"

namespace {

TEST(ProgressBar, TextShowsTheShareDoneAndTheCounts) {
    struct Case {
        ProgressCounts counts;
        const char* text;
    };
    const Case cases[] = {
        {{0, 4, 0, 1600}, "[                    ] 0/4 photos, 0/1600 lines"},
        {{2, 4, 800, 1600}, "[##########          ] 2/4 photos, 800/1600 lines"},
        {{3, 4, 1599, 1600}, "[################### ] 3/4 photos, 1599/1600 lines"},
        {{4, 4, 1600, 1600}, "[####################] 4/4 photos, 1600/1600 lines"},
        {{0, 0, 0, 0}, "[####################] 0/0 photos, 0/0 lines"},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_text(c.counts), c.text);
}

// The converter is called before each line: line L means L lines done. A
// photo that ends, done or failed, has all its lines counted.
TEST(ProgressBar, CountsLinesAndPhotos) {
    ProgressBar bar;
    progress_start(&bar, nullptr, 2, 400);
    PhotoProgress first{&bar, 0}, second{&bar, 0};
    for (int line = 0; line < 400; ++line) EXPECT_EQ(progress_line(&first, line), 0);
    for (int line = 0; line <= 100; ++line) progress_line(&second, line);
    EXPECT_EQ(bar.lines_done.load(), 399u + 100u);
    progress_photo_done(&first);
    EXPECT_EQ(bar.lines_done.load(), 400u + 100u);
    EXPECT_EQ(bar.photos_done.load(), 1u);
    progress_photo_done(&second);
    EXPECT_EQ(bar.lines_done.load(), 800u);
    EXPECT_EQ(bar.photos_done.load(), 2u);
}

// A photo's lines drawn as the converter reports them: frames begin with a
// carriage return, the lines redraw at most once every kRedrawPause, the
// photo's end draws its frame whatever the time, and the last frame ends its
// line.
TEST(ProgressBar, DrawsFramesInPlaceAndLinesAtMostOncePerPause) {
    test_support::ScratchDir scratch("progress_bar");
    const auto path = scratch.path() / "bar";
    std::FILE* out = std::fopen(path.string().c_str(), "w");
    ASSERT_NE(out, nullptr);
    const auto began = std::chrono::steady_clock::now();
    ProgressBar bar;
    progress_start(&bar, out, 10, 400);
    PhotoProgress photo{&bar, 0};
    for (int line = 0; line < 400; ++line) progress_line(&photo, line);
    const auto took = std::chrono::steady_clock::now() - began;
    progress_photo_done(&photo);
    progress_finish(&bar);
    std::fclose(out);
    const std::string drawn = test_support::read_file(path);
    const std::string first = "\r[                    ] 0/10 photos, 0/4000 lines";
    const std::string done = "\r[##                  ] 1/10 photos, 400/4000 lines";
    ASSERT_GE(drawn.size(), first.size() + 2 * done.size() + 1);
    EXPECT_EQ(drawn.substr(0, first.size()), first);
    EXPECT_EQ(drawn.substr(drawn.size() - 2 * done.size() - 1), done + done + "\n");
    // The frames the lines drew in between: none within one pause.
    const auto line_frames = std::count(drawn.begin(), drawn.end(), '\r') - 3;
    EXPECT_LE(line_frames, took / kRedrawPause) << drawn;
}

}  // namespace
