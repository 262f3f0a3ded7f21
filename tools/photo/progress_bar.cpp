/*
 * Counts finished lines and photos from several workers and redraws one text line from the totals.
 * The counters are atomic and are added to without the lock, while the last frame's length and
 * time are touched only under `drawing`. progress_start comes before the workers and
 * progress_finish after them; a null stream keeps the counting but draws nothing.
 */
#include "photo/progress_bar.h"

namespace {

constexpr std::size_t kBarCells = 20;

ProgressCounts counts_of(const ProgressBar& bar) {
    return ProgressCounts{bar.photos_done.load(), bar.photos, bar.lines_done.load(), bar.photos * bar.lines_per_photo};
}

// Redraws the whole line; spaces cover what a longer frame left.
void draw(ProgressBar* bar) {
    const std::string text = progress_text(counts_of(*bar));
    const int cover = bar->drawn_length > text.size() ? static_cast<int>(bar->drawn_length - text.size()) : 0;
    std::fprintf(bar->out, "\r%s%*s", text.c_str(), cover, "");
    std::fflush(bar->out);
    bar->drawn_length = text.size();
    bar->drawn = std::chrono::steady_clock::now();
}

}  // namespace

std::string progress_text(const ProgressCounts& counts) {
    // 800 of 1600 lines fill 800 * 20 / 1600 = 10 cells; dividing first would give 0. lines_done
    // must not exceed lines, or kBarCells - filled would wrap.
    const std::size_t filled =
        counts.lines == 0 ? kBarCells : static_cast<std::size_t>(counts.lines_done * kBarCells / counts.lines);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "] %zu/%zu photos, %llu/%llu lines", counts.photos_done, counts.photos,
                  static_cast<unsigned long long>(counts.lines_done), static_cast<unsigned long long>(counts.lines));
    return "[" + std::string(filled, '#') + std::string(kBarCells - filled, ' ') + numbers;
}

void progress_start(ProgressBar* bar, std::FILE* out, std::size_t photos, std::uint64_t lines_per_photo) {
    bar->out = out;
    bar->photos = photos;
    bar->lines_per_photo = lines_per_photo;
    if (!out) return;
    const std::lock_guard<std::mutex> lock(bar->drawing);
    draw(bar);
}

int progress_line(void* photo_progress, int line) {
    auto* photo = static_cast<PhotoProgress*>(photo_progress);
    ProgressBar* bar = photo->bar;
    const auto done = static_cast<std::uint64_t>(line);
    // `line` is a running total for the photo, so only the increase is added: 30 after 20 adds 10.
    bar->lines_done += done - photo->lines_counted;
    photo->lines_counted = done;
    if (!bar->out) return 0;
    // A worker that finds another drawing goes on with its photo.
    std::unique_lock<std::mutex> lock(bar->drawing, std::try_to_lock);
    // Ownership is tested first because `drawn` may be read only under the lock.
    if (lock.owns_lock() && std::chrono::steady_clock::now() - bar->drawn >= kRedrawPause) draw(bar);
    return 0;
}

void progress_photo_done(PhotoProgress* photo) {
    ProgressBar* bar = photo->bar;
    bar->lines_done += bar->lines_per_photo - photo->lines_counted;
    photo->lines_counted = bar->lines_per_photo;
    ++bar->photos_done;
    if (!bar->out) return;
    const std::lock_guard<std::mutex> lock(bar->drawing);
    draw(bar);
}

void progress_finish(ProgressBar* bar) {
    if (!bar->out) return;
    const std::lock_guard<std::mutex> lock(bar->drawing);
    draw(bar);
    std::fputc('\n', bar->out);
    std::fflush(bar->out);
}
