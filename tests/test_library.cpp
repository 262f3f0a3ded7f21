// Tests of libvicline through its public header alone, as a program that
// embeds it sees it: the golden pictures converted memory to memory, the
// data decoded back, pictures read and written in memory and on disk, every
// error code, progress and cancelling, an allocator that fails on request,
// every thread count, and two conversions at once.
#include "vicline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// The order is part of the two-thread tests: they load chart at index 0 and photo_dandelion at
// index 1, then check out[i] against kGoldenCases[i]. A case added here also needs its own folder
// under golden, with an input.ppm and the five expected files.
const char* const kGoldenCases[] = {"chart", "photo_dandelion"};

// VICLINE_TEST_DATA comes from the build as a string literal. The result is the case's folder, to
// which callers append a file name.
fs::path golden(const std::string& name) { return fs::path(VICLINE_TEST_DATA) / "golden" / name; }

// Copies the bytes with their count, so zeros inside are kept and a comparison with a file's
// contents covers the length as well as the values.
std::string bytes_of(const void* data, std::size_t size) { return {static_cast<const char*>(data), size}; }

// A context released at the end of the test.
struct Context {
    // NULL when the library refuses to make a context, so a test that depends on it asserts that
    // first.
    vicline_ctx* ctx;
    explicit Context(const vicline_allocator* allocator = nullptr) : ctx(vicline_ctx_new(allocator)) {}
    ~Context() { vicline_ctx_free(ctx); }
    // Copying is deleted because two holders of one ctx would both free it.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// What a conversion gives.
struct Converted {
    // The library writes into the caller's memory and is given no size for it, so the preview has
    // its full size before any call. The data record starts zeroed.
    std::vector<std::uint8_t> preview = std::vector<std::uint8_t>(VICLINE_PREVIEW_BYTES);
    vicline_data data{};
};

// The golden input's pixels: the raster after the 14-byte header.
std::string golden_rgb(const std::string& name) {
    // Takes the last VICLINE_INPUT_BYTES bytes of the file, so the header is dropped without being
    // parsed. A file with fewer bytes than that gives an empty string instead of a wrapped-around
    // offset.
    const std::string file = read_file(golden(name) / "input.ppm");
    return file.size() >= VICLINE_INPUT_BYTES ? file.substr(file.size() - VICLINE_INPUT_BYTES) : std::string();
}

// Compares all five outputs of a conversion with the files of one golden case. The ASSERT keeps
// the subtraction below it from wrapping on a short preview file; it leaves only this helper, so
// the calling test goes on after it.
void expect_golden(const std::string& name, const Converted& out) {
    const std::string preview = read_file(golden(name) / "preview.ppm");
    ASSERT_GE(preview.size(), VICLINE_PREVIEW_BYTES);
    EXPECT_EQ(bytes_of(out.preview.data(), out.preview.size()), preview.substr(preview.size() - VICLINE_PREVIEW_BYTES))
        << name;
    // The four data blocks are stored without a header, so each whole array must equal its whole
    // file, length included.
    EXPECT_EQ(bytes_of(out.data.bitmap, sizeof out.data.bitmap), read_file(golden(name) / "bitmap.bin")) << name;
    EXPECT_EQ(bytes_of(out.data.cells, sizeof out.data.cells), read_file(golden(name) / "cells.bin")) << name;
    EXPECT_EQ(bytes_of(out.data.aux, sizeof out.data.aux), read_file(golden(name) / "auxreg.bin")) << name;
    EXPECT_EQ(bytes_of(out.data.screen, sizeof out.data.screen), read_file(golden(name) / "screen.bin")) << name;
}

TEST(LibraryEncode, GoldenPicturesConvertToTheirExpectedBytesFromAPictureAndFromRawSamples) {
    Context context;
    ASSERT_NE(context.ctx, nullptr);
    for (const char* name : kGoldenCases) {
        const std::string file = read_file(golden(name) / "input.ppm");
        vicline_picture* picture = nullptr;
        // The limits passed are exactly the picture's own size, so this also shows that a picture
        // as large as the limits is accepted.
        ASSERT_EQ(vicline_picture_read(context.ctx, file.data(), file.size(), VICLINE_WIDTH, VICLINE_HEIGHT, &picture,
                                       nullptr),
                  VICLINE_OK);
        Converted from_picture;
        EXPECT_EQ(vicline_encode(context.ctx, picture, nullptr, from_picture.preview.data(), &from_picture.data),
                  VICLINE_OK);
        // The picture goes before the results are looked at: they lie in from_picture and need
        // nothing of it any more.
        vicline_picture_free(context.ctx, picture);
        expect_golden(name, from_picture);

        // The same context again, now with its storage kept from the first.
        const std::string rgb = golden_rgb(name);
        Converted from_rgb;
        EXPECT_EQ(vicline_encode_rgb(context.ctx, reinterpret_cast<const std::uint8_t*>(rgb.data()), nullptr,
                                     from_rgb.preview.data(), &from_rgb.data),
                  VICLINE_OK);
        expect_golden(name, from_rgb);
    }
}

TEST(LibraryEncode, PicturesOfAnotherShapeOrKindAndNullArgumentsAreRefused) {
    Context context;
    Converted out;
    // Room for the widest case at four bytes a pixel, the size of a VICLINE_WORD, so each
    // described picture that has pixels fits in the buffer. The std::size_t in front makes the
    // whole product be computed in that type.
    std::vector<std::uint8_t> pixels(std::size_t{VICLINE_WIDTH + 1} * VICLINE_HEIGHT * 4);
    // Each row departs from an acceptable picture in one respect only: a column too many, a line
    // too few, another kind, or no pixels. So the code that comes back can be tied to that one
    // departure.
    const struct {
        vicline_picture picture;
        vicline_error error;
    } cases[] = {
        {{VICLINE_WIDTH + 1, VICLINE_HEIGHT, VICLINE_RGB, pixels.data()}, VICLINE_EPICTURE_SIZE},
        {{VICLINE_WIDTH, VICLINE_HEIGHT - 1, VICLINE_RGB, pixels.data()}, VICLINE_EPICTURE_SIZE},
        {{VICLINE_WIDTH, VICLINE_HEIGHT, VICLINE_GREY, pixels.data()}, VICLINE_EPICTURE_KIND},
        {{VICLINE_WIDTH, VICLINE_HEIGHT, VICLINE_WORD, pixels.data()}, VICLINE_EPICTURE_KIND},
        {{VICLINE_WIDTH, VICLINE_HEIGHT, VICLINE_RGB, nullptr}, VICLINE_EINVAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vicline_encode(context.ctx, &c.picture, nullptr, out.preview.data(), &out.data), c.error)
            << c.picture.width << " x " << c.picture.height << " kind " << c.picture.kind;
    // cases[0] is also of the wrong size, yet the answer is VICLINE_EINVAL: a missing context is
    // reported ahead of a wrong shape.
    EXPECT_EQ(vicline_encode(nullptr, &cases[0].picture, nullptr, out.preview.data(), &out.data), VICLINE_EINVAL);
    EXPECT_EQ(vicline_encode_rgb(context.ctx, nullptr, nullptr, out.preview.data(), &out.data), VICLINE_EINVAL);
    // One NULL at a time, with the other arguments valid: the samples above, the preview here, the
    // data record below.
    EXPECT_EQ(vicline_encode_rgb(context.ctx, pixels.data(), nullptr, nullptr, &out.data), VICLINE_EINVAL);
    EXPECT_EQ(vicline_encode_rgb(context.ctx, pixels.data(), nullptr, out.preview.data(), nullptr), VICLINE_EINVAL);
}

// Records the lines it is told of and stops before `stop_at` (never for -1).
struct Listener {
    // Includes the line at which the conversion was stopped, because tell records before it
    // compares.
    std::vector<int> lines;
    int stop_at = -1;
    static int tell(void* user, int line) {
        auto* listener = static_cast<Listener*>(user);
        listener->lines.push_back(line);
        return line == listener->stop_at;
    }
};

TEST(LibraryEncode, ProgressIsToldOfEveryLineInOrderBeforeItIsEncoded) {
    Context context;
    const std::string rgb = golden_rgb("photo_dandelion");
    Listener listener;
    // The fields are filled by position here and in the tests below: progress function, its user
    // pointer, thread count, dither reduction, palette. Zeros and a null palette ask for the
    // defaults.
    const vicline_encode_options options{Listener::tell, &listener, 0, 0, nullptr};
    Converted out;
    ASSERT_EQ(vicline_encode_rgb(context.ctx, reinterpret_cast<const std::uint8_t*>(rgb.data()), &options,
                                 out.preview.data(), &out.data),
              VICLINE_OK);
    // An ASSERT, since the loop below indexes lines up to VICLINE_HEIGHT - 1 and would read past
    // the end of a shorter list.
    ASSERT_EQ(listener.lines.size(), std::size_t{VICLINE_HEIGHT});
    for (int y = 0; y < VICLINE_HEIGHT; ++y) EXPECT_EQ(listener.lines[static_cast<std::size_t>(y)], y);
    expect_golden("photo_dandelion", out);
}

TEST(LibraryEncode, ACancelStopsBeforeTheLineAndTheContextConvertsAgainAfterIt) {
    Context context;
    const std::string rgb = golden_rgb("chart");
    const auto* samples = reinterpret_cast<const std::uint8_t*>(rgb.data());
    // The edges and a line between them: before anything is encoded, after a single line, part of
    // the way, and with only the last line left. All four use one context, so each also starts
    // from what a cancelled run left behind.
    for (const int stop : {0, 1, 217, VICLINE_HEIGHT - 1}) {
        Listener listener;
        listener.stop_at = stop;
        const vicline_encode_options options{Listener::tell, &listener, 0, 0, nullptr};
        Converted out;
        EXPECT_EQ(vicline_encode_rgb(context.ctx, samples, &options, out.preview.data(), &out.data), VICLINE_ECANCELED);
        EXPECT_EQ(listener.lines.size(), static_cast<std::size_t>(stop) + 1) << "stopped at " << stop;
    }
    // Golden bytes after four cancelled runs show that nothing of a half-done conversion carries
    // over into the next one.
    Converted again;
    ASSERT_EQ(vicline_encode_rgb(context.ctx, samples, nullptr, again.preview.data(), &again.data), VICLINE_OK);
    expect_golden("chart", again);
}

TEST(LibraryEncode, TwoConversionsAtOnceInTwoThreadsGiveTheBytesOfOne) {
    const std::string rgb[2] = {golden_rgb("chart"), golden_rgb("photo_dandelion")};
    Converted out[2];
    // Starts as an error, so that a thread that never stored its result cannot pass for a success.
    vicline_error errors[2] = {VICLINE_EINVAL, VICLINE_EINVAL};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            // Each thread makes a context of its own, because one context refuses a second
            // conversion while the first runs. The lambda takes i by value, as the loop changes
            // it, and writes only to slot i, so the threads need no lock.
            vicline_ctx* ctx = vicline_ctx_new(nullptr);
            errors[i] = vicline_encode_rgb(ctx, reinterpret_cast<const std::uint8_t*>(rgb[i].data()), nullptr,
                                           out[i].preview.data(), &out[i].data);
            vicline_ctx_free(ctx);
        });
    // Both threads are joined before any result is read: the join makes their writes visible here
    // and keeps the captured arrays alive while they are in use.
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errors[i], VICLINE_OK);
        expect_golden(kGoldenCases[i], out[i]);
    }
}

TEST(LibraryEncode, EveryThreadCountGivesTheSameBytesAndANegativeOneIsRefused) {
    Context context;
    ASSERT_NE(context.ctx, nullptr);
    const std::string rgb = golden_rgb("photo_dandelion");
    const auto* samples = reinterpret_cast<const std::uint8_t*>(rgb.data());
    // One context through every count, as a program that changes its mind
    // meets it: far more threads than are used, the machine's, the caller's
    // alone, a few.
    for (const int threads : {3, 1000, 0, 1, 2, 2}) {
        const vicline_encode_options options{nullptr, nullptr, threads, 0, nullptr};
        Converted out;
        EXPECT_EQ(vicline_encode_rgb(context.ctx, samples, &options, out.preview.data(), &out.data), VICLINE_OK)
            << threads << " threads";
        expect_golden("photo_dandelion", out);
    }
    const vicline_encode_options negative{nullptr, nullptr, -1, 0, nullptr};
    Converted out;
    EXPECT_EQ(vicline_encode_rgb(context.ctx, samples, &negative, out.preview.data(), &out.data), VICLINE_EINVAL);
}

// The data files that the literal search made at dither strength `strength`.
void expect_dithered(const std::string& name, int strength, const Converted& out) {
    // For strength 12 and chart the folder is dither/strength12/chart. It is read for the four
    // data blocks only, so the caller has to check the preview in another way.
    const fs::path folder = fs::path(VICLINE_TEST_DATA) / "dither" / ("strength" + std::to_string(strength)) / name;
    EXPECT_EQ(bytes_of(out.data.bitmap, sizeof out.data.bitmap), read_file(folder / "bitmap.bin")) << name;
    EXPECT_EQ(bytes_of(out.data.cells, sizeof out.data.cells), read_file(folder / "cells.bin")) << name;
    EXPECT_EQ(bytes_of(out.data.aux, sizeof out.data.aux), read_file(folder / "auxreg.bin")) << name;
    EXPECT_EQ(bytes_of(out.data.screen, sizeof out.data.screen), read_file(folder / "screen.bin")) << name;
}

// The reduction is what a zero-initialised record leaves at full strength;
// each strength gives the literal search's bytes at it (the preview is the
// decoder's of those), whatever the one before on the same context, and a
// reduction outside 0..16 is refused.
TEST(LibraryEncode, TheDitherReductionSetsTheStrengthAndOneOutOfRangeIsRefused) {
    Context context;
    ASSERT_NE(context.ctx, nullptr);
    const std::string rgb = golden_rgb("chart");
    const auto* samples = reinterpret_cast<const std::uint8_t*>(rgb.data());
    // Full strength comes twice, each time between weaker ones, and the values go both up and
    // down, so a table kept from the strength before would show in the bytes.
    for (const int strength : {12, 16, 0, 4, 16, 8}) {
        SCOPED_TRACE("strength " + std::to_string(strength));
        // The interface takes how much to remove, not the strength itself: with full strength at
        // 16, strength 12 is passed as 4, strength 0 as 16 and full strength as 0.
        const vicline_encode_options options{nullptr, nullptr, 2, VICLINE_DITHER_FULL - strength, nullptr};
        Converted out;
        ASSERT_EQ(vicline_encode_rgb(context.ctx, samples, &options, out.preview.data(), &out.data), VICLINE_OK);
        // Full strength has a complete golden case, preview included, so it needs no decoding and
        // the rest of the loop is skipped.
        if (strength == VICLINE_DITHER_FULL) {
            expect_golden("chart", out);
            continue;
        }
        expect_dithered("chart", strength, out);
        // With no preview file for these strengths, the check goes in two steps: the data match
        // the stored files, then the decoder's picture of those data must equal the preview that
        // the converter wrote.
        Converted decoded;
        ASSERT_EQ(vicline_decode(&out.data, decoded.preview.data(), nullptr), VICLINE_OK);
        EXPECT_EQ(decoded.preview, out.preview);
    }
    // The nearest values on either side of the permitted range.
    for (const int reduction : {-1, VICLINE_DITHER_FULL + 1}) {
        const vicline_encode_options options{nullptr, nullptr, 1, reduction, nullptr};
        Converted out;
        EXPECT_EQ(vicline_encode_rgb(context.ctx, samples, &options, out.preview.data(), &out.data), VICLINE_EINVAL)
            << reduction;
    }
}

#if defined(__linux__)
// The threads of this process, as the system counts them.
long process_threads() {
    // The directory holds one entry for each thread, and the iterator leaves out the dot entries,
    // so the number of steps is the number of threads.
    long threads = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++threads;
    return threads;
}

// The threads a context keeps between conversions are the search's: a count
// of 0 asks for the machine's processors, at most 15 of them, the caller's
// among them.
TEST(LibraryEncode, ThreadCountZeroSearchesOnTheMachinesProcessorsUpToTheCap) {
    // The standard lets hardware_concurrency return 0 when the number is not known; that is taken
    // as one processor.
    const long processors = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    const long cap = 15;
    const std::string rgb = golden_rgb("chart");
    const auto* samples = reinterpret_cast<const std::uint8_t*>(rgb.data());
    // used counts the caller's thread too. On 8 processors a request for 0 gives 8, on 64 it gives
    // 15. The request for 3 must stay first: it is the one that tells a build without threads,
    // before the other counts are checked.
    const struct {
        int asked;
        long used;
    } cases[] = {{3, 3}, {0, std::min(processors, cap)}, {1, 1}, {1000, cap}};
    for (const auto& c : cases) {
        // Counted before the context exists. The context lives to the end of this round, so the
        // threads it keeps are in the second count, and its destructor ends the round before the
        // next one takes its own starting count.
        const long before = process_threads();
        Context context;
        const vicline_encode_options options{nullptr, nullptr, c.asked, 0, nullptr};
        Converted out;
        ASSERT_EQ(vicline_encode_rgb(context.ctx, samples, &options, out.preview.data(), &out.data), VICLINE_OK);
        // The caller searches as well, so a context starts one thread fewer than it uses: 2 for a
        // request of 3, none for 1, and 14 for 1000.
        const long started = process_threads() - before;
        if (c.asked == 3 && started == 0) GTEST_SKIP() << "a build without threads searches on the caller's alone";
        EXPECT_EQ(started, c.used - 1) << c.asked << " threads asked for";
        expect_golden("chart", out);
    }
}
#endif

TEST(LibraryEncode, TwoContextsWithThreadsOfTheirOwnConvertAtOnceToTheBytesOfOne) {
    const std::string rgb[2] = {golden_rgb("chart"), golden_rgb("photo_dandelion")};
    Converted out[2];
    vicline_error errors[2] = {VICLINE_EINVAL, VICLINE_EINVAL};
    // One listener for each conversion, so each list is filled by its own conversion alone and
    // needs no lock.
    Listener listeners[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            Context context;
            // The two contexts get different thread counts, 4 and 5. The context is local to the
            // lambda, so its own threads are gone before the outer thread can be joined.
            const vicline_encode_options options{Listener::tell, &listeners[i], 4 + i, 0, nullptr};
            errors[i] = vicline_encode_rgb(context.ctx, reinterpret_cast<const std::uint8_t*>(rgb[i].data()), &options,
                                           out[i].preview.data(), &out[i].data);
        });
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errors[i], VICLINE_OK);
        // Each listener must hear of its own picture's lines only: calls that went to the other
        // conversion's listener would leave one list too long and the other too short.
        EXPECT_EQ(listeners[i].lines.size(), std::size_t{VICLINE_HEIGHT});
        expect_golden(kGoldenCases[i], out[i]);
    }
}

// Calls every entry point of the public face on its context from the
// progress callback, once, at line `at`, and keeps what each gave.
struct Reentry {
    // ctx and samples are borrowed from the test and must outlive this record. The test sets them,
    // along with folder and inner_data, before the encode that calls back.
    vicline_ctx* ctx;
    const std::uint8_t* samples;
    fs::path folder;
    int at = 100;
    std::vector<std::pair<std::string, vicline_error>> results;
    // NULL from the start, so that after a refused call a pointer found here can only have come
    // from that call. After calls that succeed the test has to free them.
    vicline_picture* made[3] = {nullptr, nullptr, nullptr};  // by new, read and load
    vicline_data inner_data{};
    std::vector<std::uint8_t> inner_preview = std::vector<std::uint8_t>(VICLINE_PREVIEW_BYTES, 0xA5);

    // Returns 0 even when the calls inside were refused, so the encode goes on to its end and its
    // bytes can be checked.
    static int tell(void* user, int line) {
        auto* self = static_cast<Reentry*>(user);
        if (line == self->at) self->call_everything();
        return 0;
    }

    void call_everything() {
        // A whole one-pixel picture: an 11-byte header and the three samples abc. The call below
        // passes sizeof minus one, to leave out the literal's closing zero.
        static const char kPortableMap[] = "P6\n1 1\n255\nabc";
        // The record's pixel pointer is not const while the samples are, hence the cast. Both
        // pictures lie over the same samples, one as a single pixel and the other at full size.
        vicline_picture one_pixel{1, 1, VICLINE_RGB, const_cast<std::uint8_t*>(samples)};
        vicline_picture whole{VICLINE_WIDTH, VICLINE_HEIGHT, VICLINE_RGB, const_cast<std::uint8_t*>(samples)};
        // Ample for the picture written into it, which takes 14 bytes: 11 of header and 3 of
        // samples.
        std::uint8_t written_bytes[64];
        std::size_t written = 0;
        const std::string base = (folder / "saved").string();
        vicline_decode_report report{};
        // A braced list is evaluated from left to right, and the order is used: the load comes
        // before the save, so it finds no file the first time the context is free, and the encodes
        // come before the decode, which reads the data they leave. The assignment replaces the
        // results of an earlier call.
        results = {
            {"vicline_encode_rgb", vicline_encode_rgb(ctx, samples, nullptr, inner_preview.data(), &inner_data)},
            {"vicline_encode", vicline_encode(ctx, &whole, nullptr, inner_preview.data(), &inner_data)},
            {"vicline_picture_new", vicline_picture_new(ctx, 2, 2, VICLINE_GREY, &made[0])},
            {"vicline_picture_read",
             vicline_picture_read(ctx, kPortableMap, sizeof kPortableMap - 1, 8, 8, &made[1], nullptr)},
            {"vicline_picture_load", vicline_picture_load(ctx, base.c_str(), 8, 8, &made[2], nullptr)},
            {"vicline_picture_write",
             vicline_picture_write(ctx, &one_pixel, written_bytes, sizeof written_bytes, &written)},
            {"vicline_picture_save", vicline_picture_save(ctx, &one_pixel, base.c_str(), nullptr)},
            // The one that takes no context is not held up by it.
            {"vicline_decode (no context)", vicline_decode(&inner_data, inner_preview.data(), &report)},
        };
    }
};

TEST(LibraryBusy, EveryEntryPointCalledBackDuringAnEncodeIsRefusedAndTheEncodeStillGivesItsBytes) {
    Context context;
    ScratchDir scratch("busy");
    ASSERT_FALSE(scratch.path().empty());
    const std::string rgb = golden_rgb("chart");
    const auto* samples = reinterpret_cast<const std::uint8_t*>(rgb.data());
    // A valid data set for the decode, so that its answer is OK.
    Converted first;
    ASSERT_EQ(vicline_encode_rgb(context.ctx, samples, nullptr, first.preview.data(), &first.data), VICLINE_OK);

    // Filled in before the encode starts, as the callback runs inside it. inner_data gets valid
    // data because the refused encodes give the decode nothing new to read.
    Reentry reentry;
    reentry.ctx = context.ctx;
    reentry.samples = samples;
    reentry.folder = scratch.path();
    reentry.inner_data = first.data;
    const vicline_encode_options options{Reentry::tell, &reentry, 0, 0, nullptr};
    Converted out;
    ASSERT_EQ(vicline_encode_rgb(context.ctx, samples, &options, out.preview.data(), &out.data), VICLINE_OK);
    expect_golden("chart", out);

    ASSERT_EQ(reentry.results.size(), 8u);
    for (const auto& [name, error] : reentry.results)
        EXPECT_EQ(error, name.find("no context") == std::string::npos ? VICLINE_EBUSY : VICLINE_OK) << name;
    for (const vicline_picture* made : reentry.made) EXPECT_EQ(made, nullptr) << "a refused call handed out a picture";
    EXPECT_FALSE(fs::exists(scratch.path() / "saved.ppm")) << "a refused save wrote its file";

    // Once the encode has returned, the context takes calls again (the
    // load finds the file the save writes only on the second round).
    for (int round = 0; round < 2; ++round) {
        reentry.call_everything();
        for (const auto& [name, error] : reentry.results) {
            // The save is the last call but one in a round, so the first round's load finds
            // nothing and gives VICLINE_EOPEN, while the second round's load reads the file that
            // the first round saved.
            const bool nothing_to_load = name == "vicline_picture_load" && round == 0;
            EXPECT_EQ(error, nothing_to_load ? VICLINE_EOPEN : VICLINE_OK) << name << " after the encode";
        }
        // Freed and cleared after each round, since the next round would overwrite the pointers
        // and lose the pictures. After the first round the loader's slot is still NULL and is
        // handed to the free call like that.
        for (vicline_picture*& made : reentry.made) {
            vicline_picture_free(context.ctx, made);
            made = nullptr;
        }
    }
}

TEST(LibraryBusy, AnEncodeFromAnotherThreadWhileOneIsUnderWayIsRefused) {
    Context context;
    const std::string rgb = golden_rgb("photo_dandelion");
    const auto* samples = reinterpret_cast<const std::uint8_t*>(rgb.data());
    struct Intruder {
        vicline_ctx* ctx;
        const std::uint8_t* samples;
        // Starts as VICLINE_OK, so the VICLINE_EBUSY expected at the end can only have come from
        // the call inside the callback.
        vicline_error found;
        Converted out;
        // Runs a whole call on another thread while the first stands at line 200.
        static int tell(void* user, int line) {
            auto* self = static_cast<Intruder*>(user);
            if (line == 200)
                std::thread([self] {
                    self->found = vicline_encode_rgb(self->ctx, self->samples, nullptr, self->out.preview.data(),
                                                     &self->out.data);
                }).join();
            return 0;
        }
    } intruder{context.ctx, samples, VICLINE_OK, Converted{}};
    const vicline_encode_options options{Intruder::tell, &intruder, 2, 0, nullptr};
    Converted out;
    ASSERT_EQ(vicline_encode_rgb(context.ctx, samples, &options, out.preview.data(), &out.data), VICLINE_OK);
    EXPECT_EQ(intruder.found, VICLINE_EBUSY);
    expect_golden("photo_dandelion", out);
    // And the context is free again for that other thread.
    std::thread([&] {
        // Writes into intruder.out, whose conversion was refused before, so the golden bytes found
        // in it below must come from this call.
        EXPECT_EQ(vicline_encode_rgb(context.ctx, samples, nullptr, intruder.out.preview.data(), &intruder.out.data),
                  VICLINE_OK);
    }).join();
    expect_golden("photo_dandelion", intruder.out);
}

// The preview painted from the data by the header's description alone: its
// constants must be the ones the converter writes by.
std::vector<std::uint8_t> paint_from_header(const vicline_data& data) {
    static const std::uint8_t palette[VICLINE_COLOURS][VICLINE_CHANNELS] = VICLINE_PALETTE;
    std::vector<std::uint8_t> preview(VICLINE_PREVIEW_BYTES);
    for (int y = 0; y < VICLINE_HEIGHT; ++y) {
        const std::uint8_t screen = data.screen[y];
        const std::uint8_t aux = data.aux[y];
        EXPECT_EQ(screen & VICLINE_SCREEN_FIXED, VICLINE_SCREEN_FIXED) << "line " << y;
        EXPECT_EQ(aux & VICLINE_AUX_LOW_BITS, 0) << "line " << y;
        // A screen byte carries the background in its upper bits, the fixed bit, and the border in
        // its lowest bits. An aux byte carries the auxiliary colour in its upper bits and zeros
        // below them.
        const int background = screen >> VICLINE_REGISTER_SHIFT;
        const int border = screen & VICLINE_SCREEN_BORDER;
        const int auxiliary = aux >> VICLINE_REGISTER_SHIFT;
        EXPECT_LT(background, VICLINE_BACKGROUNDS);
        EXPECT_LT(border, VICLINE_BORDERS);
        EXPECT_LT(auxiliary, VICLINE_AUXILIARIES);
        // Rows are as wide as the preview, swatches included, and not as wide as the picture
        // alone.
        std::uint8_t* row = preview.data() + std::size_t{VICLINE_PREVIEW_WIDTH} * VICLINE_CHANNELS * y;
        for (int k = 0; k < VICLINE_CELLS; ++k) {
            const int code = data.cells[VICLINE_CELLS * y + k];
            const int bits = data.bitmap[VICLINE_CELLS * y + k];
            // A cell code is two values in one: the colour in the bits of VICLINE_CELL_COLOUR, and
            // the VICLINE_MULTICOLOUR bit, which selects how the cell's bitmap byte is read.
            const int cell_colour = code & VICLINE_CELL_COLOUR;
            for (int i = 0; i < VICLINE_CELL_WIDTH; ++i) {
                int colour;
                if (code & VICLINE_MULTICOLOUR) {
                    // Two neighbouring pixels share two bits, highest first. For i of 4 or 5, i &
                    // ~1 is 4 and the shift is 2, so both take bits 3 and 2. With bits 0x1B the
                    // four pairs are 0, 1, 2 and 3 from left to right.
                    const int pair = bits >> (6 - (i & ~1)) & 3;
                    // The position in this table is the meaning of the bit pair, so its order must
                    // not change: 0 background, 1 border, 2 the cell's own colour, 3 auxiliary.
                    const int by_pair[4] = {background, border, cell_colour, auxiliary};
                    colour = by_pair[pair];
                } else {
                    // One bit for each pixel, the leftmost in bit 7: a set bit shows the cell's
                    // colour, a clear one the background.
                    colour = (bits >> (7 - i) & 1) ? cell_colour : background;
                }
                std::memcpy(row + VICLINE_CHANNELS * (VICLINE_CELL_WIDTH * k + i), palette[colour], VICLINE_CHANNELS);
            }
        }
        // The strip to the right of the picture shows colour 0 and then the line's three shared
        // colours, each VICLINE_SWATCH_WIDTH pixels wide, from column VICLINE_WIDTH on.
        const int swatches[VICLINE_SWATCHES] = {0, background, border, auxiliary};
        for (int s = 0; s < VICLINE_SWATCHES; ++s)
            for (int i = 0; i < VICLINE_SWATCH_WIDTH; ++i)
                std::memcpy(row + VICLINE_CHANNELS * (VICLINE_WIDTH + VICLINE_SWATCH_WIDTH * s + i),
                            palette[swatches[s]], VICLINE_CHANNELS);
    }
    return preview;
}

TEST(LibraryDecode, TheConvertedDataDecodeToTheConvertersOwnPreviewByTheLibraryAndByTheHeader) {
    Context context;
    for (const char* name : kGoldenCases) {
        const std::string rgb = golden_rgb(name);
        Converted out;
        ASSERT_EQ(vicline_encode_rgb(context.ctx, reinterpret_cast<const std::uint8_t*>(rgb.data()), nullptr,
                                     out.preview.data(), &out.data),
                  VICLINE_OK);
        // Filled with a value other than zero, so that a part the decoder left unwritten would not
        // pass for black.
        std::vector<std::uint8_t> decoded(VICLINE_PREVIEW_BYTES, 0x5A);
        EXPECT_EQ(vicline_decode(&out.data, decoded.data(), nullptr), VICLINE_OK);
        EXPECT_EQ(decoded, out.preview) << name;
        // Two independent readings of the same data, the library's and the one above, must both
        // arrive at the converter's own preview.
        EXPECT_EQ(paint_from_header(out.data), out.preview) << name << ", painted from the header";
    }
}

// A palette changes the colours and nothing else of the interface: the
// default one named or left NULL gives the golden bytes, another paints
// only its own colours, its data decode to its preview in its colours and
// not in the default's, and one context changes palette between encodes.
TEST(LibraryPalettes, APaletteGivesItsColoursAndTheDefaultOneTheGoldenBytes) {
    Context context;
    const std::string rgb = golden_rgb("photo_dandelion");
    const auto* samples = reinterpret_cast<const std::uint8_t*>(rgb.data());
    // The default stands between the two others, so the one context changes away from another
    // palette to it and then away from it again.
    for (const char* name : {"mike-pal", "default", "colodore"}) {
        SCOPED_TRACE(name);
        const vicline_palette* palette = vicline_palette_named(name);
        ASSERT_NE(palette, nullptr);
        const vicline_encode_options options{nullptr, nullptr, 2, 0, palette};
        Converted out;
        ASSERT_EQ(vicline_encode_rgb(context.ctx, samples, &options, out.preview.data(), &out.data), VICLINE_OK);
        if (std::string(name) == "default") {
            expect_golden("photo_dandelion", out);
            continue;
        }
        // The preview's distinct colours, each kept as a string of its channel bytes, so that the
        // search below runs once for a colour and not once for a pixel.
        std::set<std::string> colours;
        for (std::size_t i = 0; i < VICLINE_PREVIEW_BYTES; i += VICLINE_CHANNELS)
            colours.insert(bytes_of(&out.preview[i], VICLINE_CHANNELS));
        for (const std::string& colour : colours) {
            bool found = false;
            // Each colour used must be one of the palette's own. A colour mixed from two of them,
            // or left over from the palette before, is found nowhere and fails.
            for (const auto& own : palette->colour) found |= colour == bytes_of(own, VICLINE_CHANNELS);
            EXPECT_TRUE(found);
        }
        // Without this a preview in one or two colours would pass the check above just as well.
        EXPECT_GT(colours.size(), 8u);
        std::vector<std::uint8_t> decoded(VICLINE_PREVIEW_BYTES);
        ASSERT_EQ(vicline_decode_palette(&out.data, palette, decoded.data(), nullptr), VICLINE_OK);
        EXPECT_EQ(decoded, out.preview);
        // Decoding without a palette and decoding with a NULL one both mean the default, so each
        // must give a picture that differs from a preview painted in another palette.
        ASSERT_EQ(vicline_decode(&out.data, decoded.data(), nullptr), VICLINE_OK);
        EXPECT_NE(decoded, out.preview);
        ASSERT_EQ(vicline_decode_palette(&out.data, nullptr, decoded.data(), nullptr), VICLINE_OK);
        EXPECT_NE(decoded, out.preview);
    }
}

TEST(LibraryDecode, EachKindOfBadByteIsNamedWithItsPlaceAndThePreviewLeftAlone) {
    // An otherwise valid data set gets one bad byte at a time. The decoder must give the code for
    // that block and report the byte's offset and value.
    vicline_data good{};
    // All zeros will do for the other blocks, but a screen byte is valid only with its fixed bit
    // set, so a wholly zeroed record would be refused for its first line.
    std::memset(good.screen, VICLINE_SCREEN_FIXED, sizeof good.screen);
    struct Case {
        const char* what;
        // Indexes the blocks array in the loop below, so the two must keep the same order.
        std::size_t block;  // 0 cells, 1 aux, 2 screen
        std::size_t offset;
        std::uint8_t value;
        vicline_error error;
    };
    // The values lie just outside what is allowed: the first number after the last cell code, the
    // lowest bit alone of an aux byte, and a screen byte with all its bits set except bit 3.
    const Case cases[] = {
        {"cell code 16", 0, 4399, VICLINE_CELL_CODES, VICLINE_ECELL_CODE},
        {"auxiliary low bit", 1, 7, 0x01, VICLINE_EAUX_BYTE},
        {"screen byte without bit 3", 2, 399, 0xF7, VICLINE_ESCREEN_BYTE},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the bad byte of the one before is gone and cannot be the
        // one reported.
        vicline_data data = good;
        std::uint8_t* blocks[] = {data.cells, data.aux, data.screen};
        blocks[c.block][c.offset] = c.value;
        std::vector<std::uint8_t> preview(VICLINE_PREVIEW_BYTES, 0x5A);
        vicline_decode_report report{};
        EXPECT_EQ(vicline_decode(&data, preview.data(), &report), c.error) << c.what;
        EXPECT_EQ(report.error, c.error) << c.what;
        EXPECT_EQ(report.offset, c.offset) << c.what;
        EXPECT_EQ(report.value, c.value) << c.what;
        // The preview must still hold its filling: a decoder that painted as it checked would have
        // written the lines ahead of the bad byte before it came to it.
        EXPECT_EQ(preview, std::vector<std::uint8_t>(VICLINE_PREVIEW_BYTES, 0x5A)) << c.what;
    }
    std::vector<std::uint8_t> preview(VICLINE_PREVIEW_BYTES);
    // The unchanged record decodes, which shows that each refusal above came from the one byte put
    // in. It also shows that the report may be NULL.
    EXPECT_EQ(vicline_decode(&good, preview.data(), nullptr), VICLINE_OK);
    EXPECT_EQ(vicline_decode(nullptr, preview.data(), nullptr), VICLINE_EINVAL);
    EXPECT_EQ(vicline_decode(&good, nullptr, nullptr), VICLINE_EINVAL);
}

// A small picture of each kind, its pixels set from their place.
vicline_picture* small_picture(vicline_ctx* ctx, vicline_pixel_kind kind, std::uint32_t width, std::uint32_t height) {
    vicline_picture* picture = nullptr;
    if (vicline_picture_new(ctx, width, height, kind, &picture) != VICLINE_OK) return nullptr;
    const std::size_t bytes = vicline_pixel_bytes(kind) * width * height;
    // Because 37 is odd, the values do not repeat within 256 bytes, and the largest picture made
    // here has 60. A byte out of place therefore shows: bytes 0, 1 and 7 are 11, 48 and 14.
    for (std::size_t i = 0; i < bytes; ++i) picture->pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return picture;
}

TEST(LibraryPictures, EachKindSurvivesAWriteAndReadInMemoryAndASaveAndLoadOnDisk) {
    Context context;
    ScratchDir scratch("library-pictures");
    ASSERT_FALSE(scratch.path().empty());
    const vicline_pixel_kind kinds[] = {VICLINE_GREY, VICLINE_RGB, VICLINE_WORD};
    for (const vicline_pixel_kind kind : kinds) {
        vicline_picture* picture = small_picture(context.ctx, kind, 5, 3);
        ASSERT_NE(picture, nullptr);
        const std::size_t size = vicline_picture_file_size(picture);
        // For VICLINE_RGB the header is P6, 5 3 and 255 on lines of their own, 11 bytes, and the
        // samples are 3 times 15, so the file must have 56 bytes.
        const std::string header = std::string(vicline_kind_magic(kind)) + "\n5 3\n255\n";
        ASSERT_EQ(size, header.size() + vicline_pixel_bytes(kind) * 15);
        std::vector<char> file(size);
        std::size_t written = 0;
        ASSERT_EQ(vicline_picture_write(context.ctx, picture, file.data(), file.size(), &written), VICLINE_OK);
        EXPECT_EQ(written, size);
        EXPECT_EQ(std::string(file.data(), header.size()), header);
        // A buffer one byte too small is refused. The call above, with exactly the size announced,
        // was accepted.
        EXPECT_EQ(vicline_picture_write(context.ctx, picture, file.data(), size - 1, &written), VICLINE_EINVAL);

        vicline_picture* read = nullptr;
        ASSERT_EQ(vicline_picture_read(context.ctx, file.data(), size, 100, 100, &read, nullptr), VICLINE_OK);
        EXPECT_EQ(read->kind, kind);
        // Only the samples are compared, as long as the file is without its header. The source
        // picture is still alive for this and for the same check after the load.
        EXPECT_EQ(bytes_of(read->pixels, size - header.size()), bytes_of(picture->pixels, size - header.size()));
        vicline_picture_free(context.ctx, read);

        // The base has no extension: the save adds the one of the picture's kind, and the load
        // finds out the kind from the file it comes upon and puts it in the report.
        const std::string base = (scratch.path() / "picture").string();
        ASSERT_EQ(vicline_picture_save(context.ctx, picture, base.c_str(), nullptr), VICLINE_OK);
        EXPECT_EQ(read_file(base + vicline_kind_extension(kind)), std::string(file.data(), size));
        vicline_picture* loaded = nullptr;
        vicline_read_report report{};
        ASSERT_EQ(vicline_picture_load(context.ctx, base.c_str(), 100, 100, &loaded, &report), VICLINE_OK);
        EXPECT_EQ(report.kind, kind);
        EXPECT_EQ(bytes_of(loaded->pixels, size - header.size()), bytes_of(picture->pixels, size - header.size()));
        vicline_picture_free(context.ctx, loaded);
        // Removed before the next kind, because the loader tries the extensions in a fixed order
        // and would find the grey file again instead of the colour one saved after it.
        fs::remove(base + vicline_kind_extension(kind));
        vicline_picture_free(context.ctx, picture);
    }
}

TEST(LibraryPictures, AWordPictureIsWrittenLeastSignificantByteFirstOnEveryMachine) {
    Context context;
    vicline_picture* picture = nullptr;
    ASSERT_EQ(vicline_picture_new(context.ctx, 1, 1, VICLINE_WORD, &picture), VICLINE_OK);
    const std::uint32_t word = 0x11223344;
    // Puts the word in memory in the machine's own byte order, as a program would. The file must
    // hold 44 33 22 11 in either case, so a machine that stores the highest byte first has to have
    // it turned round by the writer.
    std::memcpy(picture->pixels, &word, sizeof word);
    std::vector<char> file(vicline_picture_file_size(picture));
    std::size_t written = 0;
    ASSERT_EQ(vicline_picture_write(context.ctx, picture, file.data(), file.size(), &written), VICLINE_OK);
    EXPECT_EQ(std::string(file.data(), written), std::string("P7\n1 1\n255\n\x44\x33\x22\x11"));
    vicline_picture_free(context.ctx, picture);
}

// Each reading fault, from bytes in memory, with the code it gives and what
// the report holds; the same bytes as a file give the same code.
TEST(LibraryPictures, EachReadingFaultGivesItsOwnCodeInMemoryAndOnDisk) {
    Context context;
    ScratchDir scratch("library-faults");
    ASSERT_FALSE(scratch.path().empty());
    // Exactly the twelve sample bytes that a colour picture of 2 x 2 pixels needs.
    const std::string raster(2 * 2 * 3, 'x');
    // Each entry is meant to have one fault, at the limits of 2 x 2 passed below. The height
    // 4294967296 is 2^32, one more than 32 bits hold. The short raster has 11 of its 12 bytes. The
    // picture of 2 x 3 has more samples than its 18, so only the limits can refuse it. In the last
    // entry eleven samples equal the maximum of 7 and the twelfth is 8.
    const struct {
        std::string bytes;
        vicline_error error;
    } cases[] = {
        {"", VICLINE_EEMPTY},
        {"P3\n2 2\n255\n", VICLINE_EMAGIC},
        {"P6 2 2 255\n" + raster, VICLINE_EONE_LINE_HEADER},
        {"P6\r\n2 2\n255\n" + raster, VICLINE_ECRLF},
        {"P6\nbig\n255\n", VICLINE_ESIZE_LINE},
        {"P6\n-2 2\n255\n", VICLINE_EWIDTH_RANGE},
        {"P6\n2 4294967296\n255\n", VICLINE_EHEIGHT_RANGE},
        {"P6\n2 2\n65535\n", VICLINE_EDEEP_SAMPLES},
        {"P6\n2 2\n0\n", VICLINE_EMAXVAL_ZERO},
        {"P6\n0 5\n255\n", VICLINE_EEMPTY_ROWS},
        {"P6\n0 1\n255\n", VICLINE_EEMPTY_ROWS},
        {"P6\n2 2\n255\n" + raster.substr(1), VICLINE_ETOO_SHORT},
        {"P6\n2 3\n255\n" + raster + raster, VICLINE_ELIMITS},
        {"P6\n2 2\n7\n" + std::string(11, '\x07') + "\x08", VICLINE_ESAMPLE},
    };
    for (const auto& c : cases) {
        vicline_picture* picture = nullptr;
        vicline_read_report report{};
        // No bytes at all may come without an address.
        if (c.bytes.empty()) {
            EXPECT_EQ(vicline_picture_read(context.ctx, nullptr, 0, 2, 2, &picture, &report), c.error);
        }
        EXPECT_EQ(vicline_picture_read(context.ctx, c.bytes.data(), c.bytes.size(), 2, 2, &picture, &report), c.error)
            << vicline_strerror(c.error);
        EXPECT_EQ(report.error, c.error);
        EXPECT_EQ(picture, nullptr);
        const std::string base = (scratch.path() / "fault").string();
        // Written under the same name in each round, so it replaces the fault before it. Its
        // extension is the one for colour pictures whatever the bytes say.
        write_file(base + ".ppm", c.bytes);
        EXPECT_EQ(vicline_picture_load(context.ctx, base.c_str(), 2, 2, &picture, nullptr), c.error)
            << vicline_strerror(c.error) << " from a file";
        EXPECT_EQ(picture, nullptr);
    }

    vicline_picture* picture = nullptr;
    vicline_read_report report{};
    // Twelve samples with a maximum of 7: five that equal it, a 9, and six small ones. The report
    // must give offset 5, counted from 0 at the first sample and not from the start of the file.
    const std::string sample = "P6\n2 2\n7\n" + std::string(5, '\x07') + "\x09" + std::string(6, '\x01');
    EXPECT_EQ(vicline_picture_read(context.ctx, sample.data(), sample.size(), 2, 2, &picture, &report),
              VICLINE_ESAMPLE);
    EXPECT_EQ(report.sample_offset, 5u);
    EXPECT_EQ(report.sample, 9);
    EXPECT_EQ(report.max_value, 7u);

    // No file has this name with any of the extensions. The load then reports VICLINE_RGB as the
    // kind, together with the system's own error number.
    const std::string missing = (scratch.path() / "missing").string();
    EXPECT_EQ(vicline_picture_load(context.ctx, missing.c_str(), 2, 2, &picture, &report), VICLINE_EOPEN);
    EXPECT_EQ(report.kind, VICLINE_RGB);
    EXPECT_NE(report.system_error, 0);
    // A directory that has the name a picture file would have. The load gets past opening it and
    // fails on reading, which is checked on systems other than Windows only, and the save further
    // down cannot write to it on any.
    fs::create_directory(scratch.path() / "folder.ppm");
    const std::string folder = (scratch.path() / "folder").string();
#if !defined(_WIN32)
    EXPECT_EQ(vicline_picture_load(context.ctx, folder.c_str(), 2, 2, &picture, &report), VICLINE_EREAD);
#endif
    EXPECT_EQ(vicline_picture_save(context.ctx, nullptr, folder.c_str(), nullptr), VICLINE_EINVAL);
    vicline_picture* small = small_picture(context.ctx, VICLINE_RGB, 2, 2);
    // Starts at 0, so a value other than 0 after the save is the one it stored.
    int system_error = 0;
    EXPECT_EQ(vicline_picture_save(context.ctx, small, folder.c_str(), &system_error), VICLINE_EWRITE);
    EXPECT_NE(system_error, 0);
    vicline_picture_free(context.ctx, small);
}

TEST(LibraryErrors, EveryCodeHasAPhraseOfItsOwnAndOtherValuesAreUnknown) {
    std::set<std::string> phrases;
    // Relies on the codes being numbered without gaps, with VICLINE_EPALETTE the last. A code
    // added after it needs this limit and the check of the first unknown value below moved along,
    // or its phrase goes untested.
    for (int code = VICLINE_OK; code <= VICLINE_EPALETTE; ++code) {
        const std::string phrase = vicline_strerror(static_cast<vicline_error>(code));
        EXPECT_NE(phrase, "unknown error") << code;
        // insert says in second whether the phrase was new, so two codes with the same words are
        // caught at the later one.
        EXPECT_TRUE(phrases.insert(phrase).second) << "phrase shared: " << phrase;
    }
    EXPECT_STREQ(vicline_strerror(static_cast<vicline_error>(VICLINE_EPALETTE + 1)), "unknown error");
    EXPECT_STREQ(vicline_strerror(static_cast<vicline_error>(-1)), "unknown error");
}

TEST(LibraryErrors, TheVersionIsTheHeadersAndTheKindsNameTheirFormats) {
    EXPECT_STREQ(vicline_version(), VICLINE_VERSION_STRING);
    // The version string must be the three numbers joined by dots, so changing one without the
    // other in the header fails here.
    EXPECT_EQ(std::to_string(VICLINE_VERSION_MAJOR) + "." + std::to_string(VICLINE_VERSION_MINOR) + "." +
                  std::to_string(VICLINE_VERSION_PATCH),
              VICLINE_VERSION_STRING);
    EXPECT_STREQ(vicline_kind_extension(VICLINE_RGB), ".ppm");
    EXPECT_STREQ(vicline_kind_magic(VICLINE_GREY), "P5");
    EXPECT_STREQ(vicline_kind_extension(VICLINE_WORD), ".pfm");
    // 0 is not a kind. The functions that describe a kind answer with NULL or 0, and the one that
    // makes a picture refuses it.
    EXPECT_EQ(vicline_kind_extension(static_cast<vicline_pixel_kind>(0)), nullptr);
    EXPECT_EQ(vicline_pixel_bytes(static_cast<vicline_pixel_kind>(0)), 0u);
    vicline_picture* picture = nullptr;
    Context context;
    EXPECT_EQ(vicline_picture_new(context.ctx, 2, 2, static_cast<vicline_pixel_kind>(0), &picture), VICLINE_EINVAL);
    // Four bytes times 2^32 times 2^32 overflows any size type.
    EXPECT_EQ(vicline_picture_new(context.ctx, 0xFFFFFFFF, 0xFFFFFFFF, VICLINE_WORD, &picture), VICLINE_EINVAL);
}

// An allocator that counts what it gives and refuses the n-th request.
struct FailingHeap {
    // Counts the refused request too, while live counts only blocks given and not yet released.
    long requests = 0;
    long fail_at = 0;  // 0 never
    long live = 0;
    // Lets a test tell which request was refused, by its size.
    std::size_t refused_size = 0;
    static void* take(void* user, std::size_t size) {
        auto* heap = static_cast<FailingHeap*>(user);
        if (size == 0) std::abort();  // the contract promises a size
        // Counted before it is compared, so the first request is number 1 and a fail_at of 0
        // matches none. Only that single request is refused: the ones after it are served again,
        // so the library's cleaning up is tried with a working heap.
        if (++heap->requests == heap->fail_at) {
            heap->refused_size = size;
            return nullptr;
        }
        ++heap->live;
        return std::malloc(size);
    }
    static void release(void* user, void* block) {
        auto* heap = static_cast<FailingHeap*>(user);
        // Stops the program, since the library is expected to hand back only blocks it was given.
        if (!block) std::abort();
        --heap->live;
        std::free(block);
    }
    // The record holds the address of this heap, so the heap must stay where it is for as long as
    // a context made with the record lives.
    vicline_allocator allocator() { return vicline_allocator{take, release, this}; }
};

// Runs a context's whole life (read, write, save, load, then encode, so that
// a refusal stops it before the long part) and gives the first error, or
// VICLINE_OK with the outputs checked.
vicline_error whole_life(const vicline_allocator& allocator, const fs::path& folder) {
    vicline_ctx* ctx = vicline_ctx_new(&allocator);
    // The only reason for a refusal here is memory, as the allocator has both its functions; there
    // is no error code to pass on, so it is put into one.
    if (!ctx) return VICLINE_ENOMEM;
    const std::string file = read_file(golden("chart") / "input.ppm");
    vicline_picture* picture = nullptr;
    // A failed read's report carries the code the read gives.
    vicline_read_report report{};
    vicline_error error =
        vicline_picture_read(ctx, file.data(), file.size(), VICLINE_WIDTH, VICLINE_HEIGHT, &picture, &report);
    // Holds for a success as well: the report must then say VICLINE_OK.
    EXPECT_EQ(report.error, error);
    std::vector<char> written(file.size());
    std::size_t size = 0;
    // From here on each step runs only if those before it succeeded. The first error is kept that
    // way, and the function still reaches the releases below instead of returning early.
    if (error == VICLINE_OK) error = vicline_picture_write(ctx, picture, written.data(), written.size(), &size);
    const std::string base = (folder / "copy").string();
    if (error == VICLINE_OK) error = vicline_picture_save(ctx, picture, base.c_str(), nullptr);
    vicline_picture* loaded = nullptr;
    if (error == VICLINE_OK) {
        // Cleared, so that the code checked after the load is not left from the read.
        report = vicline_read_report{};
        error = vicline_picture_load(ctx, base.c_str(), VICLINE_WIDTH, VICLINE_HEIGHT, &loaded, &report);
        EXPECT_EQ(report.error, error);
    }
    Converted out;
    // Encodes the picture that went through the disk, so the golden bytes also confirm the save
    // and the load.
    if (error == VICLINE_OK) error = vicline_encode(ctx, loaded, nullptr, out.preview.data(), &out.data);
    // Reached on success and on failure, so either picture may still be NULL. The context goes
    // last because the pictures are released through it. The caller's check that no block is live
    // depends on all three.
    vicline_picture_free(ctx, loaded);
    vicline_picture_free(ctx, picture);
    vicline_ctx_free(ctx);
    if (error == VICLINE_OK) {
        expect_golden("chart", out);
        EXPECT_EQ(std::string(written.data(), size), file);
    }
    return error;
}

TEST(LibraryAllocator, EveryRequestTheLibraryMakesComesFromTheCallerAndEachRefusalIsOutOfMemory) {
    ScratchDir scratch("library-allocator");
    ASSERT_FALSE(scratch.path().empty());
    // With fail_at at 0 this heap refuses nothing. The first run proves that the sequence works
    // and gives the number of requests that the loop below goes through.
    FailingHeap counting;
    const vicline_allocator all = counting.allocator();
    ASSERT_EQ(whole_life(all, scratch.path()), VICLINE_OK);
    EXPECT_EQ(counting.live, 0);
    // Makes sure that the loop has real work: a library that went round the allocator would make
    // few requests or none.
    ASSERT_GT(counting.requests, 4);

    // The loader tries copy.pgm, copy.ppm and copy.pfm in turn, and a name it
    // cannot put together counts as a file that is not there: refusing the
    // name of the absent copy.pgm changes nothing.
    const std::size_t absent_name = (scratch.path() / "copy.pgm").string().size() + 1;
    long unnoticed = 0;
    // The same life is run once for each request, with a new heap that refuses the n-th. Whatever
    // was already taken when the refusal came must be given back, so live has to be 0 even in the
    // runs that fail.
    for (long n = 1; n <= counting.requests; ++n) {
        FailingHeap failing;
        failing.fail_at = n;
        const vicline_allocator one = failing.allocator();
        const vicline_error error = whole_life(one, scratch.path());
        // Both conditions are needed: other file names of the same length are asked for too, and
        // refusing one of those must still end in VICLINE_ENOMEM.
        if (error == VICLINE_OK && failing.refused_size == absent_name) {
            ++unnoticed;
        } else {
            EXPECT_EQ(error, VICLINE_ENOMEM) << "request " << n << " refused";
        }
        EXPECT_EQ(failing.live, 0) << "request " << n << " refused";
    }
    // Exactly one, so a second request whose refusal went unreported would be noticed even if it
    // had the same size.
    EXPECT_EQ(unnoticed, 1);
}

TEST(LibraryAllocator, AnAllocatorWithoutBothFunctionsIsRefused) {
    FailingHeap heap;
    vicline_allocator half = heap.allocator();
    half.release = nullptr;
    EXPECT_EQ(vicline_ctx_new(&half), nullptr);
    // Made anew, so that release is back and only take is missing this time.
    half = heap.allocator();
    half.take = nullptr;
    EXPECT_EQ(vicline_ctx_new(&half), nullptr);
    // The first record still had a working take, so 0 shows that the refusal comes before anything
    // is asked of it.
    EXPECT_EQ(heap.requests, 0);
}

#if defined(VICLINE_EXAMPLE)
TEST(LibraryExample, TheCExampleWritesTheGoldenOutputs) {
    ScratchDir scratch("library-example");
    ASSERT_FALSE(scratch.path().empty());
    for (const char* name : kGoldenCases) {
        const fs::path out = scratch.path() / name;
        // The example is given a folder that already exists, one for each case, so the two sets of
        // outputs do not overwrite each other.
        fs::create_directory(out);
        // VICLINE_EXAMPLE is the path of the built program. It gets the input file and the output
        // folder as arguments, and what it writes to its error stream goes to a log beside the
        // folders.
        const std::string command = std::string("\"") + VICLINE_EXAMPLE + "\" \"" +
                                    (golden(name) / "input.ppm").string() + "\" \"" + out.string() + "\" 2>" +
                                    (scratch.path() / "log").string();
        // A failed run stops the test and shows the log, since comparing files that were not
        // written would only hide the cause.
        ASSERT_EQ(std::system(command.c_str()), 0) << read_file(scratch.path() / "log");
        for (const char* file : {"preview.ppm", "bitmap.bin", "cells.bin", "auxreg.bin", "screen.bin"})
            EXPECT_EQ(read_file(out / file), read_file(golden(name) / file)) << name << " " << file;
    }
}
#endif

}  // namespace
