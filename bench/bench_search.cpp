// Times the whole encode of one picture with the literal search and with the
// fast one, in the same run, checks that both give the same bytes, and prints
// the ratio and the process's peak memory.
//
//   bench_search [--fast-only] [PICTURE_BASE] [benchmark flags]
//
// PICTURE_BASE defaults to the bundled sample; --fast-only skips the literal
// path, which takes some 130 times as long as the fast one (about 40 s on the
// bundled sample), when only the fast one is being tuned.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "colour/palette.h"
#include "encoder/fast_search.h"
#include "encoder/picture.h"
#include "encoder/records.h"
#include "image/image.h"
#include "image/pnm.h"

namespace {

struct Encoded {
    std::vector<LineRecord> records;
    Image* preview;
};

RowTable picture;  // the linear-light input, shared by both benchmarks
FastSearch* search;  // the fast search's storage, taken once as the program does
double fastest[3] = {};  // best seconds per encode, by Search
Encoded outputs[3];

void encode_with(benchmark::State& state, Search path) {
    Encoded& out = outputs[path];
    out.records.resize(kLines);
    if (!out.preview) out.preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        encode_picture(PictureBuffers{picture, out.records.data(), out.preview}, search, kLines, path, nullptr);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (fastest[path] == 0.0 || seconds < fastest[path]) fastest[path] = seconds;
    }
}

void BM_LiteralPicture(benchmark::State& state) { encode_with(state, SEARCH_LITERAL); }
void BM_FastPicture(benchmark::State& state) { encode_with(state, SEARCH_FAST); }

bool same_output() {
    const Encoded &a = outputs[SEARCH_FAST], &b = outputs[SEARCH_LITERAL];
    if (std::memcmp(a.records.data(), b.records.data(), kRecordTableBytes) != 0) return false;
    for (std::uint32_t y = 0; y < kLines; ++y)
        if (std::memcmp(a.preview->rows[y], b.preview->rows[y], kPreviewWidth * kChannels) != 0) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool fast_only = false;
    const char* base = VICLINE_SAMPLE;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fast-only") == 0) fast_only = true;
        else if (argv[i][0] != '-') base = argv[i];
        else rest.push_back(argv[i]);
    }
    Image* input = image_load(base, nullptr);
    if (!input || input->width != kPictureWidth || input->height != kLines || input->kind != PIXEL_RGB) {
        std::fprintf(stderr, "bench_search: %s: no 88 x 400 RGB picture\n", base);
        return 1;
    }
    build_linear_palette();
    picture = linear_image_create();
    search = fast_search_create();
    if (!picture || !search) {
        std::fprintf(stderr, "bench_search: out of memory\n");
        return 1;
    }
    linearise_picture(input, picture);
    scale_to_white(picture);

    if (!fast_only) benchmark::RegisterBenchmark("literal_picture", BM_LiteralPicture)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("fast_picture", BM_FastPicture)->MinTime(3.0)->Unit(benchmark::kMillisecond);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("fast encode: %.3f s (best run)\n", fastest[SEARCH_FAST]);
    if (!fast_only) {
        if (!same_output()) {
            std::printf("MISMATCH: the fast search gave other bytes than the literal one\n");
            return 1;
        }
        std::printf("literal encode: %.1f s\nratio: %.0fx, same output\n", fastest[SEARCH_LITERAL],
                    fastest[SEARCH_LITERAL] / fastest[SEARCH_FAST]);
    }
    std::printf("peak RSS of this process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    image_destroy(input);
    rows_destroy(picture);
    fast_search_destroy(search);
    for (Encoded& out : outputs) image_destroy(out.preview);
    return 0;
}
