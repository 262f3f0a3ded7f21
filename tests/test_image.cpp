// Tests of the picture record, its row tables and the portable-map reader and
// writer. The failing test heap reaches every allocation failure and shows
// which blocks are released, and in what order; the reader cases are small
// files written into a temporary directory of each test.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fake_heap.h"
#include "support/heap.h"
#include "support/image.h"
#include "image/pnm.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::write_file;

std::string repeat(char c, std::size_t count) { return std::string(count, c); }

// Descriptors this process holds, to show that a load leaves no file open.
long open_descriptors() {
#if defined(_WIN32)
    // Windows has no list of them to read. Its C runtime gives a new file the
    // lowest free descriptor, so a file left open raises that number.
    const int probe = _open("NUL", _O_RDONLY);
    // Closed at once, since a probe left open would itself raise the number that the next call
    // sees.
    if (probe >= 0) _close(probe);
    return probe;
#else
    long count = 0;
    // The iteration holds a descriptor of its own while it runs. It is counted in each call alike,
    // so it cancels out when a count before a load is compared with one after it.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
#endif
}

// The list holds request numbers in the order the blocks were released. A result of 2, 1 means
// that the block of the second request since the last reset went first.
std::vector<long> released_order() {
    std::vector<long> order;
    for (long i = 0; i < fake_heap_released_count(); ++i) order.push_back(fake_heap_released(i));
    return order;
}

// The largest single request since the last reset.
std::size_t largest_request() {
    std::size_t largest = 0;
    // Requests are numbered from 1, so the bound is inclusive. Without a request the result stays
    // 0.
    for (long n = 1; n <= fake_heap_requests(); ++n) largest = std::max(largest, fake_heap_request_size(n));
    return largest;
}

// Checks a table of `count` rows made by consecutive requests, the table's
// first: its slot count, each row's size, and the null end slot.
void expect_table_shape(RowTable rows, long table_request, long count, std::size_t row_bytes) {
    // A failing ASSERT leaves only this helper and the calling test goes on, but the later reads
    // through a null table are avoided.
    ASSERT_NE(rows, nullptr);
    // One slot more than there are rows, for the null end mark: a table of 400 rows has 401 slots,
    // and a table of no rows still has one.
    EXPECT_EQ(fake_heap_request_size(table_request), (count + 1) * sizeof(unsigned char*));
    // Row y must come from the request y + 1 places after the table's. With the table as request
    // 2, row 0 is request 3 and row 399 is request 402, so a heap request slipped in between would
    // shift the sizes and fail here.
    for (long y = 0; y < count; ++y) {
        ASSERT_NE(rows[y], nullptr) << "row " << y;
        ASSERT_EQ(fake_heap_request_size(table_request + 1 + y), row_bytes) << "row " << y;
    }
    EXPECT_EQ(rows[count], nullptr);
}

// Every test starts with fresh heap counts, gets a directory of its own and
// must give back every block it took.
class ImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        fake_heap_reset();
        // The leak checks are differences from this number, so blocks that were already held when
        // the test began do not count as leaks.
        live_at_start = fake_heap_live_blocks();
    }
    void TearDown() override {
        // Requests are numbered from 1, so 0 matches none and a failure that was armed but not
        // reached cannot strike later.
        fake_heap_fail_at(0);
        EXPECT_EQ(fake_heap_live_blocks(), live_at_start) << "blocks leaked";
    }
    std::string base(const std::string& name) const { return (dir / name).string(); }

    long live_at_start = 0;
    test_support::ScratchDir scratch{"image"};
    // Must stay below `scratch`: members are initialised in the order of their declaration, and
    // this one reads the path of the other.
    const fs::path dir = scratch.path();
};

// ---------------------------------------------------------------- row tables

TEST_F(ImageTest, HeightZeroGivesSingleNullSlotAndDestroyReleasesTableThenRecord) {
    Image* image = image_create(4, 0, PIXEL_RGB);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(fake_heap_requests(), 2);  // the record and a table of one slot
    expect_table_shape(image->rows, 2, 0, 0);
    image_destroy(image);
    // The record holds the pointer to the table, so the table has to go first; once the record is
    // released there is no way left to reach it.
    EXPECT_EQ(released_order(), (std::vector<long>{2, 1}));
}

TEST_F(ImageTest, WidthZeroGivesCompleteTableOfEmptyRows) {
    Image* image = image_create(0, 3, PIXEL_RGB);
    ASSERT_NE(image, nullptr);
    // Each row of no bytes is still a request of its own with a non-null pointer. A null pointer
    // would read as the end of the table and hide the rows after it.
    expect_table_shape(image->rows, 2, 3, 0);
    image_destroy(image);
}

TEST_F(ImageTest, FailedTableAllocationReleasesNothing) {
    // The table is the first request of rows_create, so at this failure there is nothing yet to
    // give back.
    fake_heap_fail_at(1);
    EXPECT_EQ(rows_create(5, 10), nullptr);
    EXPECT_EQ(fake_heap_released_count(), 0);
}

// Request 1 is the table, request 2 + i row i.
TEST_F(ImageTest, FailureAtRowKReleasesRowsBeforeItInOrderThenTable) {
    for (long k = 0; k < 5; ++k) {
        SCOPED_TRACE("failing row " + std::to_string(k));
        fake_heap_reset();
        fake_heap_fail_at(2 + k);
        EXPECT_EQ(rows_create(5, 10), nullptr);
        // With k = 2 the failing request is 4. Rows 0 and 1 came from requests 2 and 3 and the
        // table from request 1, so the expected order is 2, 3, 1.
        std::vector<long> expected;
        for (long row = 0; row < k; ++row) expected.push_back(2 + row);
        expected.push_back(1);
        EXPECT_EQ(released_order(), expected);
        EXPECT_EQ(fake_heap_live_blocks(), live_at_start);
    }
}

TEST_F(ImageTest, ReleaseStopsAtFirstNullSlotWhateverFollows) {
    RowTable rows = rows_create(4, 8);
    ASSERT_NE(rows, nullptr);
    // The last two row pointers are kept here because clearing slot 2 cuts both rows off from
    // rows_destroy, and the test must still release them itself.
    unsigned char* const row2 = rows[2];
    unsigned char* const row3 = rows[3];
    rows[2] = nullptr;  // the table now ends after row 1
    rows_destroy(rows);
    // The table is request 1 and rows 0 to 3 are requests 2 to 5. The walk stops at the cleared
    // slot 2 without looking at slot 3, though that one still holds a pointer.
    EXPECT_EQ(released_order(), (std::vector<long>{2, 3, 1}));
    EXPECT_EQ(fake_heap_live_blocks() - live_at_start, 2);
    // Without these two releases the leak check in TearDown would count both rows.
    heap_release(row2);
    heap_release(row3);
}

TEST_F(ImageTest, ImageCreateRowSizeFollowsKind) {
    struct KindCase {
        PixelKind kind;
        std::size_t bytes_per_pixel;
    };
    // Seven pixels make rows of 7, 28 and 21 bytes for the three kinds in this order. All three
    // sizes differ, so a mixed-up kind cannot pass.
    for (const KindCase& c : {KindCase{PIXEL_GREY, 1}, KindCase{PIXEL_WORD, 4}, KindCase{PIXEL_RGB, 3}}) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        fake_heap_reset();
        Image* image = image_create(7, 2, c.kind);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 7u);
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(image->kind, c.kind);
        // The record is request 1 and the table request 2, so requests 3 and 4 are the two rows.
        EXPECT_EQ(fake_heap_request_size(3), 7 * c.bytes_per_pixel);
        EXPECT_EQ(fake_heap_request_size(4), 7 * c.bytes_per_pixel);
        image_destroy(image);
    }
}

// The check is on the blocks still held and not on the number of requests, so it does not matter
// whether the kind is looked at before or after something is allocated, as long as that is given
// back.
TEST_F(ImageTest, ImageCreateRefusesOtherKindsLeavingNothingAllocated) {
    for (int kind : {0, 5, 16, 18}) {
        EXPECT_EQ(image_create(3, 2, static_cast<PixelKind>(kind)), nullptr) << "kind " << kind;
        EXPECT_EQ(fake_heap_live_blocks(), live_at_start) << "kind " << kind;
    }
}

// Request 1 is the record, 2 the table, 3 + i row i.
TEST_F(ImageTest, ImageCreateFailureReleasesWhatWasTakenInOrder) {
    // Entry n is the expected release order when request n + 1 fails. In the last entry request 5
    // fails, so rows 0 and 1 (requests 3 and 4) go first, then the table (2), then the record (1).
    // The failed request itself must not appear.
    const std::vector<std::vector<long>> released_after_failure_at = {
        {},            // the record
        {1},           // the table
        {2, 1},        // row 0
        {3, 2, 1},     // row 1
        {3, 4, 2, 1},  // row 2
    };
    for (std::size_t n = 0; n < released_after_failure_at.size(); ++n) {
        SCOPED_TRACE("failing request " + std::to_string(n + 1));
        // The reset restarts the numbering, so that request 1 is the record again in every pass.
        fake_heap_reset();
        fake_heap_fail_at(static_cast<long>(n + 1));
        EXPECT_EQ(image_create(5, 3, PIXEL_GREY), nullptr);
        EXPECT_EQ(released_order(), released_after_failure_at[n]);
        EXPECT_EQ(fake_heap_live_blocks(), live_at_start);
    }
}

TEST_F(ImageTest, ImageDestroyReleasesRowsInOrderThenTableThenRecord) {
    Image* image = image_create(2, 3, PIXEL_GREY);
    ASSERT_NE(image, nullptr);
    image_destroy(image);
    // The order is the same as after a failed creation, only with all three rows present: requests
    // 3, 4 and 5, then the table 2 and the record 1.
    EXPECT_EQ(released_order(), (std::vector<long>{3, 4, 5, 2, 1}));
}

TEST_F(ImageTest, PreviewShapeIs400RowsOf360BytesAndNullSlot400) {
    Image* preview = image_create(120, 400, PIXEL_RGB);
    ASSERT_NE(preview, nullptr);
    // One record, one table and 400 rows make 402 requests, and 120 RGB pixels of 3 bytes make the
    // row size of 360.
    EXPECT_EQ(fake_heap_requests(), 402);
    expect_table_shape(preview->rows, 2, 400, 360);
    image_destroy(preview);
}

TEST_F(ImageTest, LinearTableIs400RowsOf1056BytesAndNullSlot400) {
    // This function returns a bare table without a record around it. The table is therefore
    // request 1 instead of 2, the total is 401, and rows_destroy alone gives everything back.
    RowTable linear = linear_image_create();
    EXPECT_EQ(fake_heap_requests(), 401);
    expect_table_shape(linear, 1, 400, 1056);
    rows_destroy(linear);
}

// ------------------------------------------------------------------ reading

struct HeaderCase {
    // Printed as the trace of the case, so that a failure inside the shared loop names the rule
    // that was broken.
    const char* behaviour;
    std::vector<std::pair<std::string, std::string>> files;  // name in the directory, contents
    // The name handed to the loader, without the extension that the loader appends.
    const char* base;
    LoadError error;  // LOAD_OK: the picture below is loaded
    // The picture fields have defaults so that a refused case can end after its error; the test
    // does not look at them then.
    PixelKind kind = PIXEL_RGB;
    std::uint32_t width = 0, height = 0;
    std::string raster = {};  // the samples as the file holds them
};

// Its samples are "abc" while rival files hold "xyz", so the loaded raster tells which of two
// files was taken.
const std::string kRgb1x1 = "P6\n1 1\n255\nabc";

std::vector<HeaderCase> header_cases() {
    // A header line is read in pieces of at most 79 characters. When "1 1" follows this comment
    // directly, the first read ends after the comment and the next one starts at "1 1", which
    // becomes the size line. When a line feed follows instead, it belongs to the same read and is
    // gone. The maximum-value cases reach the same length with "255" and 76 more characters.
    const std::string long_comment = "#" + repeat('x', 78);  // 79 characters
    // Contents with a zero byte are given with an explicit length, because a string built from a
    // plain literal would end at that byte. In the case with maximum value 15 the samples 15 and 1
    // become 15 * 255 / 15 = 255 (ff) and 1 * 255 / 15 = 17 (11). The short RGB raster needs 2 * 2
    // * 3 = 12 bytes and has 9; the short word raster needs 8 and has 5.
    return {
        {"a grey file is taken before an RGB one",
         {{"pic.pgm", "P5\n2 1\n255\n\x01\x02"}, {"pic.ppm", kRgb1x1}},
         "pic",
         LOAD_OK,
         PIXEL_GREY,
         2,
         1,
         "\x01\x02"},
        {"a .pgm file with the RGB magic is passed over for the .ppm file",
         {{"pic.pgm", "P6\n1 1\n255\nxyz"}, {"pic.ppm", kRgb1x1}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"a word file is found last",
         {{"pic.pfm", std::string("P7\n2 1\n255\n\x01\x02\x03\x04\xff\x00\x80\x7f", 19)}},
         "pic",
         LOAD_OK,
         PIXEL_WORD,
         2,
         1,
         std::string("\x01\x02\x03\x04\xff\x00\x80\x7f", 8)},
        {"a one-number size line fails and the .pfm file is not tried",
         {{"pic.ppm", "P6\n1\n255\nabc"}, {"pic.pfm", "P7\n1 1\n255\nabcd"}},
         "pic",
         LOAD_BAD_SIZE_LINE},
        {"a blank after the magic is refused", {{"pic.ppm", "P6 \n1 1\n255\nabc"}}, "pic", LOAD_WRONG_MAGIC},
        {"carriage-return line ends are refused", {{"pic.ppm", "P6\r\n1 1\r\n255\r\nabc"}}, "pic", LOAD_CR_LF},
        {"a header on one line is refused", {{"pic.ppm", "P6 1 1 255\nabc"}}, "pic", LOAD_ONE_LINE_HEADER},
        {"a magic of another kind is refused", {{"pic.ppm", "P5\n1 1\n255\nabc"}}, "pic", LOAD_WRONG_MAGIC},
        {"an empty file is refused", {{"pic.ppm", ""}}, "pic", LOAD_EMPTY_FILE},
        {"a file of one line feed is no empty file", {{"pic.ppm", "\n"}}, "pic", LOAD_WRONG_MAGIC},
        {"no file at all", {}, "pic", LOAD_CANNOT_OPEN},
        {"a zero byte ends the magic line's text",
         {{"pic.ppm", std::string("P6\0junk\n1 1\n255\nabc", 20)}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"width and height on separate lines fail", {{"pic.ppm", "P6\n1\n1\n255\nabc"}}, "pic", LOAD_BAD_SIZE_LINE},
        {"text after the size is ignored",
         {{"pic.ppm", "P6\n2 1 made by hand\n255\nabcdef"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         2,
         1,
         "abcdef"},
        {"comments before the size and before the maximum value are skipped",
         {{"pic.ppm", "P6\n# one\n#\n1 1\n#two\n255\nabc"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"a line beginning with a blank is no comment",
         {{"pic.ppm", "P6\n # one\n1 1\n255\nabc"}},
         "pic",
         LOAD_BAD_SIZE_LINE},
        {"a comment after the maximum value is raster",
         {{"pic.ppm", "P6\n2 1\n255\n# c\nXY"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         2,
         1,
         "# c\nXY"},
        {"an empty maximum-value line is accepted",
         {{"pic.ppm", "P6\n1 1\n\nabc"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"the rest of an over-long comment is the size line",
         {{"pic.ppm", "P6\n" + long_comment + "1 1\n255\nabc"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"the rest of an over-long comment beginning with # is a comment too",
         {{"pic.ppm", "P6\n" + long_comment + "#2 2\n1 1\n255\nabc"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"the rest of an over-long maximum-value line is raster",
         {{"pic.ppm", "P6\n1 1\n255" + repeat('z', 76) + "abc"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"a line of exactly 79 characters has its line feed consumed",
         {{"pic.ppm", "P6\n" + long_comment + "\n1 1\n255\nabc"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"a maximum-value line of exactly 79 characters has its line feed consumed",
         {{"pic.ppm", "P6\n1 1\n255" + repeat('z', 76) + "\nabc"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"height 0 reads only the header", {{"pic.ppm", "P6\n5 0\n255\n"}}, "pic", LOAD_OK, PIXEL_RGB, 5, 0, ""},
        {"bytes after the raster are ignored", {{"pic.ppm", kRgb1x1 + "more"}}, "pic", LOAD_OK, PIXEL_RGB, 1, 1, "abc"},
        {"a base name ending in .ppm still gets .ppm appended",
         {{"pic.ppm", "P6\n1 1\n255\nxyz"}, {"pic.ppm.ppm", kRgb1x1}},
         "pic.ppm",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
        {"a short RGB raster fails", {{"pic.ppm", "P6\n2 2\n255\nabcdefghi"}}, "pic", LOAD_LARGER_THAN_FILE},
        {"a word raster ending inside a word fails", {{"pic.pfm", "P7\n2 1\n255\nabcde"}}, "pic", LOAD_LARGER_THAN_FILE},
        {"a maximum value of 65535 is refused", {{"pic.ppm", "P6\n1 1\n65535\nabcdef"}}, "pic", LOAD_DEEP_SAMPLES},
        {"a maximum value of 256 is refused", {{"pic.ppm", "P6\n1 1\n256\nabcdef"}}, "pic", LOAD_DEEP_SAMPLES},
        {"a maximum value of 1 scales 0 and 1 to 0 and 255",
         {{"pic.ppm", std::string("P6\n1 1\n1\n\1\0\1", 12)}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         std::string("\xff\0\xff", 3)},
        {"a sample above the maximum value is refused", {{"pic.ppm", "P6\n1 1\n1\nabc"}}, "pic", LOAD_SAMPLE_ABOVE_MAX},
        {"a maximum value of 0 is refused",
         {{"pic.ppm", std::string("P6\n1 1\n0\n\0\0\0", 12)}},
         "pic",
         LOAD_ZERO_MAX_VALUE},
        {"a maximum value after blanks and before text is read",
         {{"pic.pgm", "P5\n2 1\n \t15 levels\n\x0f\x01"}},
         "pic",
         LOAD_OK,
         PIXEL_GREY,
         2,
         1,
         "\xff\x11"},
        {"word samples are never scaled", {{"pic.pfm", "P7\n1 1\n15\nabcd"}}, "pic", LOAD_OK, PIXEL_WORD, 1, 1, "abcd"},
        {"a maximum value that is no number is accepted",
         {{"pic.ppm", "P6\n1 1\nabc\nabc"}},
         "pic",
         LOAD_OK,
         PIXEL_RGB,
         1,
         1,
         "abc"},
    };
}

// The samples of `image` as the file would hold them.
std::string raster_of(const Image& image) {
    std::string bytes;
    // The width is widened before the product, so that the row size is not computed in 32 bits.
    const std::size_t row_bytes = std::size_t{image.width} * pixel_bytes(image.kind);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Grey and RGB rows are already bytes in file order and can be copied as they are. Word
        // rows hold 32-bit numbers in the byte order of the machine and need the loop below.
        if (image.kind != PIXEL_WORD) {
            bytes.append(reinterpret_cast<const char*>(image.rows[y]), row_bytes);
            continue;
        }
        // Each word is taken apart by shifts, lowest byte first, so the result is the same on
        // every machine: 0x04030201 gives 01 02 03 04.
        const auto* words = reinterpret_cast<const std::uint32_t*>(image.rows[y]);
        for (std::uint32_t x = 0; x < image.width; ++x)
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(words[x] >> shift));
    }
    return bytes;
}

TEST_F(ImageTest, HeaderCasesLoadOrFailAsTheFormatSays) {
    int index = 0;
    for (const HeaderCase& c : header_cases()) {
        SCOPED_TRACE(c.behaviour);
        // Each case has its own directory, because the loader tries several extensions and would
        // otherwise find a file left by an earlier case.
        const fs::path case_dir = dir / std::to_string(index++);
        fs::create_directories(case_dir);
        for (const auto& [name, contents] : c.files) write_file(case_dir / name, contents);

        // Counted after the files are written and just before the load, so that any difference
        // afterwards comes from the loader.
        const long descriptors = open_descriptors();
        LoadReport report;
        Image* image = image_load((case_dir / c.base).string().c_str(), &report);
        EXPECT_EQ(open_descriptors(), descriptors) << "a file was left open";
        EXPECT_EQ(report.error, c.error) << load_error_text(report.error);
        // A refusal must return null with nothing held; there is no picture to compare, so the
        // loop moves on.
        if (c.error != LOAD_OK) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(fake_heap_live_blocks(), live_at_start);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->kind, c.kind);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        // The end mark is checked apart from the raster. With height 0 it is slot 0, the only slot
        // of the table.
        EXPECT_EQ(image->rows[c.height], nullptr);
        // Compared with the raster as the case states it, which for a maximum value below 255
        // means the scaled samples and not the bytes of the file.
        EXPECT_EQ(raster_of(*image), c.raster);
        image_destroy(image);
    }
}

TEST_F(ImageTest, NullBaseNameFails) {
    LoadReport report;
    EXPECT_EQ(image_load(nullptr, &report), nullptr);
    // A null name has an error of its own, distinct from a file that cannot be opened.
    EXPECT_EQ(report.error, LOAD_NO_NAME);
}

// Named pipes are POSIX: Windows builds leave this test out.
#if !defined(_WIN32)
// A pipe cannot tell its length in advance, so the shortage shows only while
// the raster is read, after the picture has been created.
TEST_F(ImageTest, RasterShorterFromPipeFailsAndReleasesPicture) {
    // Only the .ppm name exists, so the loader passes the missing .pgm and then opens the pipe.
    const fs::path fifo = dir / "pic.ppm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading waits until some writer opens it, so the writer needs a thread of
    // its own while this one is inside image_load. It borrows `fifo` by reference, which must
    // outlive the join.
    std::thread writer([&fifo] {
        // Waits for the reader without blocking for ever if it never comes.
        int fd = -1;
        for (int attempt = 0; attempt < 2000 && fd < 0; ++attempt) {
            // Without a reader a non-blocking open for writing fails at once, so it is retried
            // each millisecond, up to 2000 times. The flag is cleared after the open so that the
            // write itself may block.
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        // The same contents as in the short RGB raster case: the header promises 12 bytes and 9
        // follow. There the file's length gives the shortage away; here only the reading does.
        const std::string contents = "P6\n2 2\n255\nabcdefghi";
        // The close that follows matters as much as the write, since the reader sees the end of
        // the data only when no writer is left.
        [[maybe_unused]] const auto written = ::write(fd, contents.data(), contents.size());
        ::close(fd);
    });
    LoadReport report;
    Image* image = image_load(base("pic").c_str(), &report);
    // Joined before any check, because a thread object destroyed while still joinable ends the
    // whole program.
    writer.join();
    EXPECT_EQ(image, nullptr);
    // A different error from the one for a regular file, whose length is known before the raster
    // is read.
    EXPECT_EQ(report.error, LOAD_SHORT_RASTER);
    EXPECT_EQ(report.raster_bytes, 12u);
    EXPECT_EQ(report.found_bytes, 9u);
    // Requests 1 and 2 are the joined .pgm and .ppm names, so a count above 2 means that the
    // picture itself was being allocated.
    EXPECT_GT(fake_heap_requests(), 2) << "the picture should have been created before the raster ran out";
}
#endif  // !defined(_WIN32)

// The header's promise is checked against the file's length before the
// picture is created, so a tiny file cannot make the reader reserve gigabytes.
TEST_F(ImageTest, RasterLargerThanRegularFileFailsBeforePictureIsAllocated) {
    struct LargeCase {
        const char* behaviour;
        const char* name;
        std::string contents;
        long names_requested;    // joined names made before the header is read
        std::uint64_t promised;  // raster bytes the header asks for, 0 if past 64 bits
        std::uint64_t found;     // raster bytes the file holds
    };
    // A .ppm file is reached after two joined names and a .pfm file after three. The second case
    // asks for 4000000000 * 4000000000 * 3 bytes, about 4.8 * 10^19, while 64 bits end near 1.8 *
    // 10^19, so its promise is given as 0 and not compared exactly.
    const LargeCase cases[] = {
        {"a raster a few bytes short", "pic.ppm", "P6\n2 2\n255\nabcdefghi", 2, 12, 9},
        {"four billion squared RGB pixels", "pic.ppm", "P6\n4000000000 4000000000\n255\nabc", 2, 0, 3},
        // 2^31 × 2^31 words of 4 bytes are 2^64 bytes, 0 in 64-bit arithmetic.
        {"a raster of exactly 2^64 bytes", "pic.pfm", "P7\n2147483648 2147483648\n255\nabcd", 3, 0, 4},
        {"the largest size line", "pic.pfm", "P7\n4294967295 4294967295\n255\nabcd", 3, 0, 4},
    };
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const fs::path case_dir = dir / c.behaviour;
        fs::create_directories(case_dir);
        write_file(case_dir / c.name, c.contents);
        // Restarts the numbering, so that the joined names are requests 1 up to names_requested.
        fake_heap_reset();
        // Should the reader wrongly go on, the first request after the names
        // fails, so that the test never really reserves gigabytes.
        fake_heap_fail_at(c.names_requested + 1);
        LoadReport report;
        EXPECT_EQ(image_load((case_dir / "pic").string().c_str(), &report), nullptr);
        EXPECT_EQ(report.error, LOAD_LARGER_THAN_FILE) << load_error_text(report.error);
        EXPECT_EQ(fake_heap_requests(), c.names_requested) << "only the joined names may be requested";
        // Each joined name is only a path long, so a large request would mean that memory was
        // sized from the header.
        EXPECT_LT(largest_request(), 4096u);
        EXPECT_EQ(report.found_bytes, c.found);
        // For a promise past 64 bits the exact number is left open and only the comparison below
        // applies.
        if (c.promised != 0) {
            EXPECT_EQ(report.raster_bytes, c.promised);
        }
        // Guards against a product that wraps round: 2^64 bytes would come out as 0 and look
        // smaller than the 4 bytes found.
        EXPECT_GT(report.raster_bytes, report.found_bytes);
    }
}

// Rows of no pixels need no raster, so no file length bounds their number:
// the reader refuses them before a row table is reserved.
TEST_F(ImageTest, RowsOfNoPixelsAreRefusedBeforeAnyRowIsAllocated) {
    // The raster of this picture is 0 * 2000000000 * 3 = 0 bytes, which any file satisfies, so the
    // length check cannot stop it. Its row table would need 2000000001 pointers, about 16 GB at 8
    // bytes each.
    write_file(dir / "pic.ppm", "P6\n0 2000000000\n255\n");
    fake_heap_fail_at(3);  // the request after the two joined names
    LoadReport report;
    EXPECT_EQ(image_load(base("pic").c_str(), &report), nullptr);
    EXPECT_EQ(report.error, LOAD_EMPTY_ROWS) << load_error_text(report.error);
    EXPECT_EQ(fake_heap_requests(), 2);
    // The size that was read is still reported after the refusal, so a message can name it.
    EXPECT_EQ(report.height, 2000000000u);
}

TEST_F(ImageTest, DeepSamplesAreRefusedWithTheWholeMaximumValue) {
    // The raster is far shorter than the 88 * 400 * 3 = 105600 samples promised, yet the error
    // below is about the maximum value. That value is therefore judged before the length of the
    // file.
    write_file(dir / "pic.ppm", "P6\n88 400\n12345678\nabcdef");
    LoadReport report;
    EXPECT_EQ(image_load(base("pic").c_str(), &report), nullptr);
    EXPECT_EQ(report.error, LOAD_DEEP_SAMPLES);
    // The number must come through whole, not cut to 8 or 16 bits, together with its text and with
    // the kind and size already read.
    EXPECT_EQ(report.max_value, 12345678u);
    EXPECT_STREQ(report.found, "12345678");
    EXPECT_EQ(report.kind, PIXEL_RGB);
    EXPECT_EQ(report.width, 88u);
    EXPECT_EQ(report.height, 400u);
}

// Every sample of every maximum value below 255 lands on the nearest of
// s x 255 / max, halves rounded up, as netpbm scales them.
TEST_F(ImageTest, MaximumValuesBelow255ScaleEverySampleToTheNearestByte) {
    // The loop stops before 255, where samples are already full-range bytes and scaling would
    // change nothing.
    for (unsigned max_value = 1; max_value < 255; ++max_value) {
        std::string raster;
        // One row holds every legal sample once, so the picture is max_value + 1 pixels wide and
        // sample s sits in column s.
        for (unsigned sample = 0; sample <= max_value; ++sample) raster += static_cast<char>(sample);
        write_file(dir / "pic.pgm",
                   "P5\n" + std::to_string(raster.size()) + " 1\n" + std::to_string(max_value) + "\n" + raster);
        // The report is optional, and a null pointer is passed where only the picture matters.
        Image* image = image_load(base("pic").c_str(), nullptr);
        ASSERT_NE(image, nullptr) << "maximum value " << max_value;
        for (unsigned sample = 0; sample <= max_value; ++sample) {
            // A quotient that ends in one half is exact in a double, so adding 0.5 and rounding
            // down sends it upwards: sample 1 of maximum 2 is 127.5 and becomes 128.
            const double exact = sample * 255.0 / max_value;
            ASSERT_EQ(image->rows[0][sample], static_cast<unsigned>(std::floor(exact + 0.5)))
                << "sample " << sample << " of " << max_value;
        }
        image_destroy(image);
    }
}

TEST_F(ImageTest, SampleAboveTheMaximumValueIsRefusedWithItsPlace) {
    // Row 1, pixel 0, green: raster byte 6 of a 2-wide picture.
    write_file(dir / "pic.ppm", std::string("P6\n2 2\n100\n") + "\1\2\3\4\5\6" + "\7\145\11\12\13\14");
    LoadReport report;
    EXPECT_EQ(image_load(base("pic").c_str(), &report), nullptr);
    EXPECT_EQ(report.error, LOAD_SAMPLE_ABOVE_MAX);
    // The escapes in the raster are octal, so \145 is 101, one more than the maximum of 100. All
    // other samples are below it.
    EXPECT_EQ(report.sample, 101u);
    // The offset counts samples from 0. A row of two RGB pixels is 6 bytes, so row 1 starts at 6
    // and its first green sample is at 7.
    EXPECT_EQ(report.sample_offset, 7u);
    EXPECT_EQ(report.max_value, 100u);
}

// Size lines that "%u %u" reads as two numbers in range are read alike; a
// sign or a number too large for 32 bits is refused with the text found.
TEST_F(ImageTest, SizeLinesAreReadAsTwoUnsignedNumbersOrRefusedWithTheTextFound) {
    struct SizeCase {
        const char* line;
        LoadError error;
        std::uint32_t width, height;  // LOAD_OK
        const char* found;            // the refused number
    };
    // The line "-88" alone is a bad size line because it lacks a second number; with "400" behind
    // it the line has two and the sign is blamed on the width. The limit of 32 bits lies between
    // 4294967295, which is taken, and 4294967296, which is refused. The last line can be loaded
    // with so large a width because height 0 needs no raster.
    const SizeCase cases[] = {
        {"2 1", LOAD_OK, 2, 1, ""},
        {"  +2\t+1", LOAD_OK, 2, 1, ""},
        {"0002 00001", LOAD_OK, 2, 1, ""},
        {"\v2\f\r1\r", LOAD_OK, 2, 1, ""},
        {"2 1x", LOAD_OK, 2, 1, ""},
        {"2x 1", LOAD_BAD_SIZE_LINE, 0, 0, ""},
        {"+ 2 1", LOAD_BAD_SIZE_LINE, 0, 0, ""},
        {"2 -", LOAD_BAD_SIZE_LINE, 0, 0, ""},
        {"-88", LOAD_BAD_SIZE_LINE, 0, 0, ""},
        {"-88 400", LOAD_WIDTH_OUT_OF_RANGE, 0, 0, "-88"},
        {"88 -0", LOAD_HEIGHT_OUT_OF_RANGE, 0, 0, "-0"},
        {"4294967296 1", LOAD_WIDTH_OUT_OF_RANGE, 0, 0, "4294967296"},
        {"1 99999999999999999999999", LOAD_HEIGHT_OUT_OF_RANGE, 0, 0, "99999999999999999999999"},
        {"4294967295 0", LOAD_OK, 4294967295u, 0, ""},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Every line read as two numbers in range is what the scan format
        // makes of it, and every line without two numbers fails it.
        unsigned width = 0, height = 0;
        const int converted = std::sscanf(c.line, "%u %u", &width, &height);
        // The out-of-range lines are not compared with the scan, since %u also converts a number
        // with a minus sign and could not confirm the refusal.
        if (c.error == LOAD_OK) {
            EXPECT_EQ(converted, 2);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
        if (c.error == LOAD_BAD_SIZE_LINE) {
            EXPECT_LT(converted, 2);
        }
        // Six raster bytes are just enough for the 2 x 1 RGB picture that most accepted lines
        // describe. The file is overwritten in each pass.
        write_file(dir / "pic.ppm", std::string("P6\n") + c.line + "\n255\nabcdef");
        LoadReport report;
        Image* image = image_load(base("pic").c_str(), &report);
        EXPECT_EQ(report.error, c.error) << load_error_text(report.error);
        // The text is filled only when one of the two numbers is refused; for accepted lines and
        // for bad size lines it must be empty.
        EXPECT_STREQ(report.found, c.found);
        if (c.error == LOAD_OK) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->height, c.height);
        }
        // Reached for refused lines too, so image_destroy is also called with a null picture here.
        image_destroy(image);
    }
}

// When no file is accepted, the report is about the one the user meant: the
// .ppm if it is there, else the first tried that is, else the missing .ppm.
TEST_F(ImageTest, AFailedLoadReportsOnTheFileTheUserMeant) {
    struct MeantCase {
        const char* behaviour;
        std::vector<std::pair<std::string, std::string>> files;
        LoadError error;
        PixelKind kind;
        int system_error;
        // Null stands for the long first line, whose expected text depends on the size of the line
        // buffer and is built at the check.
        const char* found;
    };
    // The kind in each case tells which file the report is about, since it follows the extension
    // and not the magic: a lone .pgm holding "P6" is reported as grey. With "P2" in the .pgm and
    // "P3" in the .ppm, the text "P3" shows that the .ppm won although the .pgm was tried first.
    const MeantCase cases[] = {
        {"nothing there", {}, LOAD_CANNOT_OPEN, PIXEL_RGB, ENOENT, ""},
        {"a .ppm with the grey magic", {{"pic.ppm", "P5\n1 1\n255\na"}}, LOAD_WRONG_MAGIC, PIXEL_RGB, 0, "P5"},
        {"the .ppm before an earlier-tried .pgm",
         {{"pic.pgm", "P2"}, {"pic.ppm", "P3"}},
         LOAD_WRONG_MAGIC,
         PIXEL_RGB,
         0,
         "P3"},
        {"a lone .pgm", {{"pic.pgm", "P6\n1 1\n255\nabc"}}, LOAD_WRONG_MAGIC, PIXEL_GREY, 0, "P6"},
        {"a lone float map", {{"pic.pfm", "PF\n1 1\n-1.0\nabcdabcdabcd"}}, LOAD_WRONG_MAGIC, PIXEL_WORD, 0, "PF"},
        {"an empty .pfm", {{"pic.pfm", ""}}, LOAD_EMPTY_FILE, PIXEL_WORD, 0, ""},
        {"a long first line", {{"pic.ppm", repeat('w', 100)}}, LOAD_WRONG_MAGIC, PIXEL_RGB, 0, nullptr},
    };
    for (const MeantCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A directory for each case keeps the files of one from becoming the files the user meant
        // in the next.
        const fs::path case_dir = dir / c.behaviour;
        fs::create_directories(case_dir);
        for (const auto& [name, contents] : c.files) write_file(case_dir / name, contents);
        LoadReport report;
        EXPECT_EQ(image_load((case_dir / "pic").string().c_str(), &report), nullptr);
        EXPECT_EQ(report.error, c.error) << load_error_text(report.error);
        EXPECT_EQ(report.kind, c.kind);
        EXPECT_EQ(report.system_error, c.system_error) << std::strerror(report.system_error);
        // The reported line is cut to one character less than kHeaderLineBytes, which leaves room
        // for the terminating zero: 100 letters go in and kHeaderLineBytes - 1 come back.
        EXPECT_STREQ(report.found, c.found ? c.found : repeat('w', kHeaderLineBytes - 1).c_str());
    }

    // A directory stands where the file should be. POSIX systems let it be opened for reading and
    // fail only at the first read, so the error is about reading and not about opening.
    fs::create_directory(dir / "pic.ppm");
    LoadReport report;
    EXPECT_EQ(image_load(base("pic").c_str(), &report), nullptr);
#if defined(_WIN32)  // where a directory cannot even be opened as a file
    EXPECT_EQ(report.error, LOAD_CANNOT_OPEN);
    EXPECT_EQ(report.system_error, EACCES);
#else
    EXPECT_EQ(report.error, LOAD_CANNOT_READ);
    EXPECT_EQ(report.system_error, EISDIR);
#endif
}

// A picture above the caller's limits is refused before anything but the
// joined names is allocated, from a regular file and from a pipe, which
// cannot tell its length.
TEST_F(ImageTest, APictureAboveTheLimitsIsRefusedBeforeItIsAllocated) {
    // The widest and tallest picture accepted; the sizes below go one beyond it in each direction
    // separately, then far beyond in both.
    const LoadLimits limits{88, 400};
    // The raster is complete, 88 * 400 * 3 = 105600 bytes, so that the limits are the only
    // possible reason for a refusal.
    const std::string full_size = "P6\n88 400\n255\n" + repeat('r', 88 * 400 * 3);
    write_file(dir / "pic.ppm", full_size);
    Image* image = image_load(base("pic").c_str(), nullptr, limits);
    ASSERT_NE(image, nullptr) << "a picture at the limits is taken";
    image_destroy(image);

#if !defined(_WIN32)  // no named pipes there
    for (const char* size : {"89 400", "88 401", "4294967295 4294967295"}) {
        SCOPED_TRACE(size);
        // Only a header is sent. The refusal has to come from the size line alone, before any
        // raster is asked for.
        const std::string header = std::string("P6\n") + size + "\n255\n";
        const fs::path fifo = dir / "pic.ppm";
        // mkfifo fails when the name is taken, and it is: first by the regular file above, later
        // by the pipe of the previous pass.
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The thread borrows `fifo` and `header`, which live for one pass of the loop, so the join
        // below must happen before the pass ends.
        std::thread writer([&fifo, &header] {
            int fd = -1;
            // The same bounded wait for a reader as in the earlier pipe test, so that a loader
            // that never opens the pipe does not hang the writer.
            for (int attempt = 0; attempt < 2000 && fd < 0; ++attempt) {
                fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, 0);
            [[maybe_unused]] const auto written = ::write(fd, header.data(), header.size());
            ::close(fd);
        });
        // Reset after the setup and right before the load, so that requests 1 and 2 are the joined
        // .pgm and .ppm names.
        fake_heap_reset();
        // Should the reader wrongly go on, the request after the names fails.
        fake_heap_fail_at(3);
        LoadReport report;
        EXPECT_EQ(image_load(base("pic").c_str(), &report, limits), nullptr);
        writer.join();
        // This error also has to win over a shortage of raster, because the pipe ends right after
        // the header.
        EXPECT_EQ(report.error, LOAD_OVER_LIMITS) << load_error_text(report.error);
        EXPECT_EQ(fake_heap_requests(), 2) << "only the joined names may be requested";
    }
#endif
}

TEST_F(ImageTest, FailedJoinedNameCountsAsUnopenableFileAndNextExtensionIsTried) {
    write_file(dir / "pic.pgm", "P5\n1 1\n255\nx");
    write_file(dir / "pic.ppm", kRgb1x1);
    // Both files exist and the grey one would normally be taken first, so the RGB kind checked
    // below proves that the failed name was passed over.
    fake_heap_fail_at(1);  // the name pic.pgm
    Image* image = image_load(base("pic").c_str(), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->kind, PIXEL_RGB);
    image_destroy(image);
}

TEST_F(ImageTest, EveryAllocationFailureDuringLoadLeavesNothingHeldOrOpen) {
    write_file(dir / "pic.ppm", "P6\n3 2\n255\n" + repeat('q', 18));
    // Each pass fails one request later than the one before, until a load finishes without
    // reaching the chosen request. By then every request of a successful load has failed once.
    for (long n = 1;; ++n) {
        SCOPED_TRACE("failing request " + std::to_string(n));
        // Both calls are needed in each pass: the reset restarts the numbering, and n then counts
        // from the first joined name.
        fake_heap_reset();
        fake_heap_fail_at(n);
        const long descriptors = open_descriptors();
        LoadReport report;
        Image* image = image_load(base("pic").c_str(), &report);
        EXPECT_EQ(open_descriptors(), descriptors);
        if (image) {
            image_destroy(image);
            // Only the name of the absent .pgm file may fail unnoticed.
            EXPECT_TRUE(n == 1 || fake_heap_requests() < n);
            // Fewer requests than n means that the failure was never reached and the search is
            // complete. Otherwise this was the pass in which the name of the absent .pgm failed
            // and the .ppm was loaded all the same.
            if (fake_heap_requests() < n) break;
            continue;
        }
        // A joined name that cannot be had is a file that cannot be opened.
        EXPECT_TRUE((report.error == LOAD_CANNOT_OPEN && report.system_error == ENOMEM) ||
                    report.error == LOAD_NO_MEMORY)
            << load_error_text(report.error);
        // Whatever was taken before the failure, be it names, record, table or rows, must have
        // been given back by the loader itself, since the caller gets only null.
        EXPECT_EQ(fake_heap_live_blocks(), live_at_start);
        // Stops the otherwise endless loop if the load fails in every pass.
        ASSERT_LT(n, 100) << "the load never succeeded";
    }
}

// ------------------------------------------------------------------ writing

// A picture whose every sample differs from its neighbours.
Image* patterned_image(std::uint32_t width, std::uint32_t height, PixelKind kind) {
    Image* image = image_create(width, height, kind);
    // Left to the caller to check, because an ASSERT cannot be used in a function that returns a
    // value.
    if (!image) return nullptr;
    const std::size_t row_bytes = std::size_t{width} * pixel_bytes(kind);
    // Bytes are filled rather than pixels, so one loop serves all three kinds. The cast keeps the
    // low 8 bits: in row 0 the values run 200, 211, 222 and so on, and byte 6 is 266, stored as
    // 10.
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::size_t i = 0; i < row_bytes; ++i)
            image->rows[y][i] = static_cast<unsigned char>(37 * y + 11 * i + 200);
    return image;
}

TEST_F(ImageTest, SaveThenLoadGivesBackEveryKind) {
    struct KindCase {
        PixelKind kind;
        const char* file;
        const char* header;
    };
    for (const KindCase& c :
         {KindCase{PIXEL_GREY, "pic.pgm", "P5\n5 3\n255\n"}, KindCase{PIXEL_RGB, "pic.ppm", "P6\n5 3\n255\n"},
          KindCase{PIXEL_WORD, "pic.pfm", "P7\n5 3\n255\n"}}) {
        SCOPED_TRACE(c.file);
        // A directory for each kind is needed here, because a pic.pgm from the first pass would be
        // found before the files of the other two.
        const fs::path case_dir = dir / c.file;
        fs::create_directories(case_dir);
        const std::string name = (case_dir / "pic").string();
        Image* saved = patterned_image(5, 3, c.kind);
        ASSERT_NE(saved, nullptr);
        ASSERT_TRUE(image_save(name.c_str(), saved));
        const std::string file = read_file(case_dir / c.file);
        // The file is compared byte by byte before it is loaded again. A round trip alone would
        // also pass if writer and reader shared the same mistake.
        EXPECT_EQ(file, c.header + raster_of(*saved));

        Image* loaded = image_load(name.c_str(), nullptr);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->kind, c.kind);
        EXPECT_EQ(loaded->width, 5u);
        EXPECT_EQ(loaded->height, 3u);
        // Comparing through raster_of makes the check cover each sample without depending on how
        // words lie in memory.
        EXPECT_EQ(raster_of(*loaded), raster_of(*saved));
        image_destroy(loaded);
        image_destroy(saved);
    }
}

TEST_F(ImageTest, WordSamplesAreWrittenLeastSignificantByteFirst) {
    Image* image = image_create(2, 1, PIXEL_WORD);
    ASSERT_NE(image, nullptr);
    // The samples are set as numbers and not as bytes, so the test shows what the writer does with
    // their value on a machine of either byte order: 0xA0B0C0D0 must arrive as D0 C0 B0 A0.
    auto* words = reinterpret_cast<std::uint32_t*>(image->rows[0]);
    words[0] = 0x04030201u;
    words[1] = 0xA0B0C0D0u;
    ASSERT_TRUE(image_save(base("pic").c_str(), image));
    EXPECT_EQ(read_file(dir / "pic.pfm"), std::string("P7\n2 1\n255\n\x01\x02\x03\x04\xD0\xC0\xB0\xA0", 19));
    image_destroy(image);
}

TEST_F(ImageTest, SavingPreviewWrites15HeaderAnd144000RasterBytes) {
    Image* preview = patterned_image(120, 400, PIXEL_RGB);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(image_save(base("preview").c_str(), preview));
    const std::string file = read_file(dir / "preview.ppm");
    // The header is 3 bytes for the magic line, 8 for the size line and 4 for the maximum value,
    // 15 in all; the raster is 120 * 400 * 3 = 144000.
    EXPECT_EQ(file.size(), 15u + 144000u);
    EXPECT_EQ(file.substr(0, 15), "P6\n120 400\n255\n");
    image_destroy(preview);
}

TEST_F(ImageTest, SavingHeightZeroWritesOnlyTheHeader) {
    Image* image = image_create(5, 0, PIXEL_RGB);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image_save(base("pic").c_str(), image));
    // This is the form that the reading case with height 0 accepts, so an empty picture can be
    // saved and loaded again.
    EXPECT_EQ(read_file(dir / "pic.ppm"), "P6\n5 0\n255\n");
    image_destroy(image);
}

TEST_F(ImageTest, SaveAppendsExtensionEvenToNameEndingInIt) {
    Image* image = patterned_image(1, 1, PIXEL_RGB);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image_save(base("pic.ppm").c_str(), image));
    // Matches the loader, which also appends to a base name that already ends in .ppm, so the same
    // name works for saving and loading.
    EXPECT_TRUE(fs::exists(dir / "pic.ppm.ppm"));
    EXPECT_FALSE(fs::exists(dir / "pic.ppm"));
    image_destroy(image);
}

TEST_F(ImageTest, SaveReportsEveryFileItCouldNotWrite) {
    Image* image = patterned_image(4, 2, PIXEL_RGB);
    ASSERT_NE(image, nullptr);
    const std::string name = base("pic");

    EXPECT_FALSE(image_save(nullptr, image));
    EXPECT_FALSE(image_save(name.c_str(), nullptr));
    // The directory does not exist and must not be created by the attempt, which the check for an
    // empty directory further down relies on.
    EXPECT_FALSE(image_save(base("missing/pic").c_str(), image));

    // Creating the picture has already used several requests; after the reset the joined name is
    // request 1.
    fake_heap_reset();
    fake_heap_fail_at(1);  // the joined name
    EXPECT_FALSE(image_save(name.c_str(), image));
    EXPECT_FALSE(fs::exists(dir / "pic.ppm"));

    const PixelKind kind = image->kind;
    // A number that image_create refuses is put in by hand, since a picture of an unknown kind
    // cannot be had in any other way.
    image->kind = static_cast<PixelKind>(5);
    EXPECT_FALSE(image_save(name.c_str(), image));
    // Restored at once, because the later saves of the same picture need a valid kind.
    image->kind = kind;
    // Also covers the failed saves before it. It has to stand before the symbolic link and the
    // successful save, which both put entries into the directory.
    EXPECT_TRUE(fs::is_empty(dir)) << "no file may be created for an unknown kind";

    int error = 0;
    EXPECT_FALSE(image_save(base("missing/pic").c_str(), image, &error));
    EXPECT_EQ(error, ENOENT);
#if !defined(_WIN32)  // Windows has no device that refuses every write
    // This device can be opened but refuses every write for lack of space. The picture takes only
    // 11 + 24 bytes, so if the output is buffered the failure shows no earlier than the flush or
    // the close, and it must still be reported.
    fs::create_symlink("/dev/full", dir / "full.ppm");
    EXPECT_FALSE(image_save(base("full").c_str(), image, &error));
    EXPECT_EQ(error, ENOSPC);
#endif
    EXPECT_TRUE(image_save(name.c_str(), image, &error));
    // The variable still held the code of an earlier failure, so 0 shows that a successful save
    // overwrites it.
    EXPECT_EQ(error, 0);
    image_destroy(image);
}

}  // namespace
