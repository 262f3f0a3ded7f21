// How much of each photo's subject the crop keeps, per gravity, and what the
// subject gravity costs.
//
//   bench_subject MARKS PHOTO_DIR
//
// MARKS is bench/photos/subjects.txt (each photo's subject, marked by hand,
// or "none"); PHOTO_DIR holds the photos (bench/photos/fetch.sh --all). Each
// photo is prepared as vicline-prep prepares it with its defaults but the
// gravity, and the part of the upright photo its frame shows is measured
// against the subject: the share kept is the subject's area inside the
// frame over the most of it a frame of that size can hold (a subject wider
// than the frame is kept whole when the frame lies within it). Prints, in
// Markdown: a table of the share per photo and gravity; per gravity the
// photos kept (at least kKeptShare), partly kept, lost (at most kLostShare)
// and the mean share; for the photos without a clear subject, where the
// subject gravity put the frame against the centre; and the time the
// subject gravity adds on a 12-megapixel JPEG made from the camera photo
// (kTimedPhoto).
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "prep/prep.h"
#include "prep/prep_names.h"
#include "vips/vips_start.h"

namespace {

constexpr const char* kProgram = "bench_subject";
constexpr double kKeptShare = 0.9, kLostShare = 0.1;
// The gravities measured, by their command-line names.
constexpr const char* kGravities[] = {"centre", "east", "west", "entropy", "attention", "subject"};
constexpr std::size_t kGravityCount = std::size(kGravities);
// The timed photo: a camera's photo of the set at about 12 megapixels.
constexpr const char* kTimedPhoto = "dandelion.jpg";
constexpr int kTimedWidth = 4000, kTimedHeight = 3000, kTimedQuality = 90;
constexpr int kTimedRuns = 9;

struct Mark {
    std::string name;
    bool clear;  // false: no clear subject
    std::uint32_t x, y, width, height;
    std::string what;
};

bool read_marks(const char* path, std::vector<Mark>* marks) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Mark mark{};
        std::string first;
        fields >> mark.name >> first;
        if (first == "none") {
            marks->push_back(mark);
            continue;
        }
        mark.clear = true;
        mark.x = static_cast<std::uint32_t>(std::stoul(first));
        fields >> mark.y >> mark.width >> mark.height >> mark.what;
        if (!fields) return false;
        marks->push_back(mark);
    }
    return true;
}

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The part shown with the gravity, or false after a line on standard error;
// with `milliseconds`, the time it took there and the processor time after.
bool shown_part(const std::vector<char>& bytes, const char* gravity, const std::string& name, CropRect* shown,
                double* milliseconds = nullptr) {
    PrepOptions options = prep_default_options();
    if (!parse_gravity(gravity, &options.gravity)) return false;
    std::vector<std::uint8_t> out(kPreparedBytes);
    PrepReport report{};
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    const bool ok = prep_picture(bytes.data(), bytes.size(), options, out.data(), &report);
    if (milliseconds) {
        milliseconds[0] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        milliseconds[1] = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    }
    if (!ok) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, name.c_str(), prep_error_text(report.error));
        return false;
    }
    *shown = report.shown;
    return true;
}

double overlap(std::uint32_t a, std::uint32_t a_length, std::uint32_t b, std::uint32_t b_length) {
    const double start = std::max(a, b), end = std::min(a + a_length, b + b_length);
    return std::max(0.0, end - start);
}

double share_kept(const Mark& mark, const CropRect& shown) {
    const double inside =
        overlap(mark.x, mark.width, shown.x, shown.width) * overlap(mark.y, mark.height, shown.y, shown.height);
    const double most = static_cast<double>(std::min(mark.width, shown.width)) * std::min(mark.height, shown.height);
    return inside / most;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The photo at kTimedWidth x kTimedHeight as a JPEG, made by the image
// library.
std::vector<char> timed_photo(const std::vector<char>& photo) {
    VipsImage* image = vips_image_new_from_buffer(photo.data(), photo.size(), "", nullptr);
    VipsImage* sized = nullptr;
    void* jpeg = nullptr;
    std::size_t size = 0;
    std::vector<char> out;
    if (image &&
        vips_resize(image, &sized, double{kTimedWidth} / vips_image_get_width(image), "vscale",
                    double{kTimedHeight} / vips_image_get_height(image), nullptr) == 0 &&
        vips_jpegsave_buffer(sized, &jpeg, &size, "Q", kTimedQuality, nullptr) == 0)
        out.assign(static_cast<char*>(jpeg), static_cast<char*>(jpeg) + size);
    g_free(jpeg);
    if (sized) g_object_unref(sized);
    if (image) g_object_unref(image);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MARKS PHOTO_DIR\n", kProgram);
        return 1;
    }
    if (!vips_start(argv[0])) {
        std::fprintf(stderr, "%s: the image library cannot start\n", kProgram);
        return 1;
    }
    std::vector<Mark> marks;
    if (!read_marks(argv[1], &marks) || marks.empty()) {
        std::fprintf(stderr, "%s: %s: cannot read the marks\n", kProgram, argv[1]);
        return 1;
    }
    std::printf("| photo | subject |");
    for (const char* gravity : kGravities) std::printf(" %s |", gravity);
    std::printf("\n|---|---|");
    for (std::size_t g = 0; g < kGravityCount; ++g) std::printf("---:|");
    std::printf("\n");
    int kept[kGravityCount] = {}, partly[kGravityCount] = {}, lost[kGravityCount] = {};
    double total[kGravityCount] = {};
    int measured = 0;
    std::vector<std::string> unclear;
    for (const Mark& mark : marks) {
        const std::vector<char> bytes = file_bytes(std::string(argv[2]) + "/" + mark.name);
        if (bytes.empty()) {
            std::fprintf(stderr, "%s: %s: cannot read the photo\n", kProgram, mark.name.c_str());
            return 1;
        }
        if (!mark.clear) {
            CropRect centre{}, subject{};
            if (!shown_part(bytes, "centre", mark.name, &centre) || !shown_part(bytes, "subject", mark.name, &subject))
                return 1;
            char line[160];
            std::snprintf(line, sizeof line, "| %s | %u,%u,%u,%u | %u,%u,%u,%u | %s |", mark.name.c_str(), centre.x,
                          centre.y, centre.width, centre.height, subject.x, subject.y, subject.width, subject.height,
                          std::memcmp(&centre, &subject, sizeof centre) == 0 ? "centre" : "moved");
            unclear.push_back(line);
            continue;
        }
        ++measured;
        std::printf("| %s | %s |", mark.name.c_str(), mark.what.c_str());
        for (std::size_t g = 0; g < kGravityCount; ++g) {
            CropRect shown{};
            if (!shown_part(bytes, kGravities[g], mark.name, &shown)) return 1;
            const double share = share_kept(mark, shown);
            total[g] += share;
            if (share >= kKeptShare)
                ++kept[g];
            else if (share <= kLostShare)
                ++lost[g];
            else
                ++partly[g];
            std::printf(" %.0f%% |", 100 * share);
        }
        std::printf("\n");
    }
    std::printf(
        "\n| gravity | kept (>= %.0f%%) | partly | lost (<= %.0f%%) | mean share kept |\n|---|---:|---:|---:|---:|\n",
        100 * kKeptShare, 100 * kLostShare);
    for (std::size_t g = 0; g < kGravityCount; ++g)
        std::printf("| %s | %d | %d | %d | %.0f%% |\n", kGravities[g], kept[g], partly[g], lost[g],
                    measured ? 100 * total[g] / measured : 0.0);
    std::printf(
        "\n| photo without a clear subject | centre's crop | subject's crop | subject's frame |\n|---|---|---|---|\n");
    for (const std::string& line : unclear) std::printf("%s\n", line.c_str());

    const std::vector<char> timed = timed_photo(file_bytes(std::string(argv[2]) + "/" + kTimedPhoto));
    if (timed.empty()) {
        std::fprintf(stderr, "%s: cannot make the timed photo\n", kProgram);
        return 1;
    }
    std::vector<double> centre_ms, subject_ms, centre_cpu, subject_cpu;
    for (int run = 0; run < kTimedRuns; ++run) {
        CropRect shown{};
        double ms[2] = {0, 0};
        if (!shown_part(timed, "centre", "timed", &shown, ms)) return 1;
        centre_ms.push_back(ms[0]);
        centre_cpu.push_back(ms[1]);
        if (!shown_part(timed, "subject", "timed", &shown, ms)) return 1;
        subject_ms.push_back(ms[0]);
        subject_cpu.push_back(ms[1]);
    }
    std::printf(
        "\n%s at %d x %d (JPEG, %zu bytes), median of %d runs: centre %.1f ms, subject %.1f ms, added %.1f ms "
        "(processor time, all threads: centre %.1f ms, subject %.1f ms, added %.1f ms)\n",
        kTimedPhoto, kTimedWidth, kTimedHeight, timed.size(), kTimedRuns, median(centre_ms), median(subject_ms),
        median(subject_ms) - median(centre_ms), median(centre_cpu), median(subject_cpu),
        median(subject_cpu) - median(centre_cpu));
    return 0;
}
