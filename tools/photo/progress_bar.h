// The progress bar of a run over many photos: photos and lines done, drawn on
// one line of a terminal and redrawn in place (a carriage return, then the
// new text), with a line feed once the run is over. Workers on several
// threads count into it; the drawing is shared under a lock, and between the
// frames a photo's end forces, lines are drawn at most every kRedrawPause.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

constexpr std::chrono::milliseconds kRedrawPause{100};

struct ProgressCounts {
    std::size_t photos_done, photos;
    std::uint64_t lines_done, lines;
};

// The bar's text, e.g. "[##########          ] 2/4 photos, 800/1600 lines".
std::string progress_text(const ProgressCounts& counts);

struct ProgressBar {
    std::FILE* out;  // null for a run that shows no bar
    std::size_t photos;
    std::uint64_t lines_per_photo;
    std::atomic<std::size_t> photos_done{0};
    std::atomic<std::uint64_t> lines_done{0};
    std::mutex drawing;
    std::chrono::steady_clock::time_point drawn{};
    std::size_t drawn_length = 0;
};

// One photo's share of the bar, handed to the library as the progress
// callback's user pointer.
struct PhotoProgress {
    ProgressBar* bar;
    std::uint64_t lines_counted;
};

// Sets up the bar for `photos` photos of `lines_per_photo` lines, drawn on
// `out` (null for none), and draws its first frame.
void progress_start(ProgressBar* bar, std::FILE* out, std::size_t photos, std::uint64_t lines_per_photo);

// The library's progress callback over a PhotoProgress: `line` lines of the
// photo are done. Never stops the encode.
int progress_line(void* photo_progress, int line);

// The photo is over, done or failed: its lines are all counted and the frame
// is drawn.
void progress_photo_done(PhotoProgress* photo);

// Draws the last frame and ends its line.
void progress_finish(ProgressBar* bar);
