// Times the whole encode of each picture of a set with the literal search and
// with the fast one, in the same run, checks that both give the same bytes,
// and prints a table of the ratios, their median and minimum, and the
// process's peak memory.
//
//   bench_search [--fast-only] [--baseline] [--fast-seconds=S] [--threads=N] [--dither=S]
//                [--palette=NAME] [--kernel=BUILD] [--literal-data=FOLDER] [PICTURE_BASE...]
//                [benchmark flags]
//
// Without picture bases it runs the benchmark set: the pictures in
// bench/pictures, the synthetic ones that make_stress_pictures writes into the
// build folder, the chart of the golden tests and the bundled sample. The
// literal search takes about 40 s per picture; --fast-only skips it when only
// the fast one is being tuned. --baseline also times the fast search's
// baseline kernel build (the one that processors without AVX2 run). The fast
// encodes are repeated for S seconds (3 unless given) and the best run counts.
// --threads=N walks each line with N threads, as a library encode with that
// thread count does (1 unless given: the caller's alone). --dither=S encodes
// at the dither strength S (0..16; 16 unless given). --palette=NAME converts
// to that built-in palette (the default unless given), the literal search
// too (bench/palettes.sh compares the palettes' times). --kernel=BUILD times
// the kernel build BUILD (baseline, avx2 or avx512) as the fast search, where
// it runs here, in place of the widest one. --literal-data=FOLDER
// writes the four data files of each picture's literal encode into
// FOLDER/NAME/, as the tests' stored outputs are made.
// Pictures are loaded one at a time, so the peak memory is that of one
// picture's encode.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "encoder/fast_search.h"
#include "encoder/picture.h"
#include "encoder/records.h"
#include "support/image.h"
#include "image/pnm.h"
#include "output/data_files.h"

namespace {

constexpr Search kPaths[] = {SEARCH_LITERAL, SEARCH_FAST, SEARCH_FAST_BASELINE};
constexpr int kPathCount = 3;
constexpr double kDefaultFastSeconds = 3.0;

struct Encoded {
    std::vector<LineRecord> records;
    Image* preview = nullptr;
};

// The picture being timed, shared by its benchmarks.
RowTable picture;
Palette palette;                  // the colours every path converts to
FastSearch* search;               // the fast search's storage, taken once as the program does
int strength = kFullStrength;     // of every encode
Search fast_build = SEARCH_FAST;  // the kernel build the fast search runs
double fastest[kPathCount];       // best seconds per encode, by Search
Encoded outputs[kPathCount];

// Encodes with `run`, its figures and outputs kept as those of `path`.
void encode_with(benchmark::State& state, Search path, Search run) {
    Encoded& out = outputs[path];
    out.records.resize(kLines);
    if (!out.preview) out.preview = image_create(kPreviewWidth, kLines, PIXEL_RGB);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        encode_picture(PictureBuffers{picture, out.records.data(), out.preview, strength, &palette}, search, kLines,
                       run);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (fastest[path] == 0.0 || seconds < fastest[path]) fastest[path] = seconds;
    }
}

void BM_Literal(benchmark::State& state) { encode_with(state, SEARCH_LITERAL, SEARCH_LITERAL); }
void BM_Fast(benchmark::State& state) { encode_with(state, SEARCH_FAST, fast_build); }
void BM_Baseline(benchmark::State& state) { encode_with(state, SEARCH_FAST_BASELINE, SEARCH_FAST_BASELINE); }

bool same_output(Search path, Search reference) {
    const Encoded &a = outputs[path], &b = outputs[reference];
    if (std::memcmp(a.records.data(), b.records.data(), kRecordTableBytes) != 0) return false;
    for (std::uint32_t y = 0; y < kLines; ++y)
        if (std::memcmp(a.preview->rows[y], b.preview->rows[y], kPreviewWidth * kChannels) != 0) return false;
    return true;
}

struct Options {
    bool fast_only = false;
    bool baseline = false;
    double fast_seconds = kDefaultFastSeconds;
    int threads = 1;
    const char* palette = "default";
    int strength = kFullStrength;
    Search kernel = SEARCH_FAST;
    bool kernel_known = true;
    std::string literal_data;
    std::vector<std::string> pictures;
    std::vector<char*> benchmark_args;
};

// The picture bases of a folder's .ppm files, in name order.
std::vector<std::string> pictures_in(const char* folder) {
    std::vector<std::string> bases;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure))
        if (entry.path().extension() == ".ppm")
            bases.push_back((entry.path().parent_path() / entry.path().stem()).string());
    std::sort(bases.begin(), bases.end());
    return bases;
}

std::vector<std::string> picture_set() {
    std::vector<std::string> bases = pictures_in(VICLINE_BENCH_PICTURES);
    for (const std::string& base : pictures_in(VICLINE_STRESS_PICTURES)) bases.push_back(base);
    bases.push_back(VICLINE_CHART);
    bases.push_back(VICLINE_SAMPLE);
    return bases;
}

Options parse(int argc, char** argv) {
    Options options;
    options.benchmark_args.push_back(argv[0]);
    const char* seconds_flag = "--fast-seconds=";
    const char* threads_flag = "--threads=";
    const char* palette_flag = "--palette=";
    const char* dither_flag = "--dither=";
    const char* data_flag = "--literal-data=";
    const char* kernel_flag = "--kernel=";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fast-only") == 0)
            options.fast_only = true;
        else if (std::strcmp(argv[i], "--baseline") == 0)
            options.baseline = true;
        else if (std::strncmp(argv[i], seconds_flag, std::strlen(seconds_flag)) == 0)
            options.fast_seconds = std::atof(argv[i] + std::strlen(seconds_flag));
        else if (std::strncmp(argv[i], threads_flag, std::strlen(threads_flag)) == 0)
            options.threads = std::atoi(argv[i] + std::strlen(threads_flag));
        else if (std::strncmp(argv[i], palette_flag, std::strlen(palette_flag)) == 0)
            options.palette = argv[i] + std::strlen(palette_flag);
        else if (std::strncmp(argv[i], dither_flag, std::strlen(dither_flag)) == 0)
            options.strength = std::atoi(argv[i] + std::strlen(dither_flag));
        else if (std::strncmp(argv[i], kernel_flag, std::strlen(kernel_flag)) == 0) {
            const std::string name = argv[i] + std::strlen(kernel_flag);
            options.kernel = name == "baseline" ? SEARCH_FAST_BASELINE
                             : name == "avx2"   ? SEARCH_FAST_AVX2
                             : name == "avx512" ? SEARCH_FAST_AVX512
                                                : SEARCH_FAST;
            options.kernel_known = options.kernel != SEARCH_FAST || name == "widest";
        } else if (std::strncmp(argv[i], data_flag, std::strlen(data_flag)) == 0)
            options.literal_data = argv[i] + std::strlen(data_flag);
        else if (argv[i][0] != '-')
            options.pictures.push_back(argv[i]);
        else
            options.benchmark_args.push_back(argv[i]);
    }
    if (options.pictures.empty()) options.pictures = picture_set();
    return options;
}

// One picture's figures, by Search; 0 where the path was not run.
struct Row {
    std::string name;
    double seconds[kPathCount];
};

std::string short_name(const std::string& base) {
    const std::filesystem::path path(base);
    // The golden cases are all called input: name them by their folder.
    return path.filename() == "input" ? path.parent_path().filename().string() : path.filename().string();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Loads a picture into `picture`; false, with a message, when it is not an
// 88 x 400 RGB picture.
bool load_picture(const std::string& base) {
    Image* input = image_load(base.c_str(), nullptr);
    const bool fits = input && input->width == kPictureWidth && input->height == kLines && input->kind == PIXEL_RGB;
    picture = fits ? linear_image_create() : nullptr;
    if (picture) {
        picture_to_linear(input, picture, palette);
    } else {
        std::fprintf(stderr, "bench_search: %s: %s\n", base.c_str(),
                     fits ? "out of memory" : "no 88 x 400 RGB picture");
    }
    image_destroy(input);
    return picture != nullptr;
}

// Times the loaded picture; false when a path gives other bytes.
bool time_picture(const Options& options, const std::string& base, Row* row) {
    for (double& f : fastest) f = 0.0;
    row->name = short_name(base);
    if (!options.fast_only)
        benchmark::RegisterBenchmark(("literal/" + row->name).c_str(), BM_Literal)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(("fast/" + row->name).c_str(), BM_Fast)
        ->MinTime(options.fast_seconds)
        ->Unit(benchmark::kMillisecond);
    if (options.baseline)
        benchmark::RegisterBenchmark(("baseline/" + row->name).c_str(), BM_Baseline)
            ->MinTime(options.fast_seconds)
            ->Unit(benchmark::kMillisecond);
    // A reporter of our own: the library's default one does not survive a
    // second run.
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    rows_destroy(picture);

    bool same = true;
    // Each path is held to the literal one, or to the fast one without it.
    const Search reference = options.fast_only ? SEARCH_FAST : SEARCH_LITERAL;
    for (Search path : kPaths) {
        row->seconds[path] = fastest[path];
        if (fastest[path] != 0.0 && path != reference && !same_output(path, reference)) {
            std::printf("MISMATCH on %s: the %s search gave other bytes than the %s one\n", row->name.c_str(),
                        path == SEARCH_FAST_BASELINE ? "baseline" : "fast",
                        reference == SEARCH_LITERAL ? "literal" : "fast");
            same = false;
        }
    }
    return same;
}

// Writes the data files of the literal encode of the picture `name` into
// folder/name/; false, with a message, when they cannot be written.
bool write_literal_data(const std::string& folder, const std::string& name) {
    vicline_data data;
    pack_data(outputs[SEARCH_LITERAL].records.data(), &data);
    const std::filesystem::path place = std::filesystem::path(folder) / name;
    std::error_code failure;
    std::filesystem::create_directories(place, failure);
    const struct {
        const char* file;
        const void* bytes;
        std::size_t size;
    } files[] = {{"bitmap.bin", data.bitmap, sizeof data.bitmap},
                 {"cells.bin", data.cells, sizeof data.cells},
                 {"auxreg.bin", data.aux, sizeof data.aux},
                 {"screen.bin", data.screen, sizeof data.screen}};
    for (const auto& f : files) {
        const std::string path = (place / f.file).string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        bool written = out && std::fwrite(f.bytes, 1, f.size, out) == f.size;
        if (out) written = std::fclose(out) == 0 && written;
        if (!written) {
            std::fprintf(stderr, "bench_search: %s: cannot be written\n", path.c_str());
            return false;
        }
    }
    return true;
}

void print_table(const Options& options, const std::vector<Row>& rows) {
    const bool literal = !options.fast_only;
    std::printf("\n| picture |%s fast (s) |%s%s%s\n|---|%s---|%s%s%s\n", literal ? " literal (s) |" : "",
                literal ? " ratio |" : "", options.baseline ? " baseline (s) |" : "",
                options.baseline && literal ? " baseline ratio |" : "", literal ? "---|" : "", literal ? "---|" : "",
                options.baseline ? "---|" : "", options.baseline && literal ? "---|" : "");
    std::vector<double> ratios, baseline_ratios, fast_times;
    for (const Row& row : rows) {
        const double* s = row.seconds;
        std::printf("| %s |", row.name.c_str());
        if (literal) std::printf(" %.1f |", s[SEARCH_LITERAL]);
        std::printf(" %.3f |", s[SEARCH_FAST]);
        fast_times.push_back(s[SEARCH_FAST]);
        if (literal) {
            ratios.push_back(s[SEARCH_LITERAL] / s[SEARCH_FAST]);
            std::printf(" %.0fx |", ratios.back());
        }
        if (options.baseline) std::printf(" %.3f |", s[SEARCH_FAST_BASELINE]);
        if (options.baseline && literal) {
            baseline_ratios.push_back(s[SEARCH_LITERAL] / s[SEARCH_FAST_BASELINE]);
            std::printf(" %.0fx |", baseline_ratios.back());
        }
        std::printf("\n");
    }
    std::printf("\nfast encode: median %.3f s, slowest %.3f s\n", median(fast_times),
                *std::max_element(fast_times.begin(), fast_times.end()));
    if (literal)
        std::printf("ratio to the literal search: median %.0fx, minimum %.0fx\n", median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()));
    if (!baseline_ratios.empty())
        std::printf("baseline build, ratio to the literal search: median %.0fx, minimum %.0fx\n",
                    median(baseline_ratios), *std::min_element(baseline_ratios.begin(), baseline_ratios.end()));
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (options.strength < 0 || options.strength > kFullStrength ||
        (!options.literal_data.empty() && options.fast_only)) {
        std::fprintf(stderr, "bench_search: --dither takes 0 to 16, and --literal-data needs the literal search\n");
        return 1;
    }
    if (!options.kernel_known || !fast_search_runs_build(options.kernel)) {
        std::fprintf(stderr, "bench_search: --kernel takes baseline, avx2, avx512 or widest, of those that run here\n");
        return 1;
    }
    strength = options.strength;
    fast_build = options.kernel;
    int count = static_cast<int>(options.benchmark_args.size());
    benchmark::Initialize(&count, options.benchmark_args.data());
    const vicline_palette* named = vicline_palette_named(options.palette);
    if (!named) {
        std::fprintf(stderr, "bench_search: no built-in palette is called %s\n", options.palette);
        return 2;
    }
    palette = make_palette(named->colour);
    search = fast_search_create();
    if (!search || !fast_search_use_threads(search, options.threads)) {
        std::fprintf(stderr, "bench_search: out of memory\n");
        fast_search_destroy(search);
        return 1;
    }
    if (fast_search_threads(search) != options.threads)
        std::printf("bench_search: %d threads asked for, %d walk each line\n", options.threads,
                    fast_search_threads(search));

    std::vector<Row> rows;
    bool all_loaded = true, all_same = true;
    for (const std::string& base : options.pictures) {
        if (!load_picture(base)) {
            all_loaded = false;
            continue;
        }
        Row row{};
        all_same &= time_picture(options, base, &row);
        if (!options.literal_data.empty()) all_loaded &= write_literal_data(options.literal_data, row.name);
        rows.push_back(row);
    }
    for (Encoded& out : outputs) image_destroy(out.preview);
    fast_search_destroy(search);
    if (rows.empty()) return 1;
    if (strength != kFullStrength) std::printf("\ndither strength %d\n", strength);
    print_table(options, rows);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (!all_same)
        std::printf("MISMATCH: see above\n");
    else if (!options.fast_only)
        std::printf("same output as the literal search on every picture\n");
    else if (options.baseline)
        std::printf("same output from both kernel builds on every picture\n");
    std::printf("peak RSS of this process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return all_loaded && all_same ? 0 : 1;
}
