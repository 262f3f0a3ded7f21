// The walk over a HEIF file's top-level boxes that tells a file cut short
// from one whose header cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "prep/heif_check.h"

namespace {

// Writes the low `bytes` bytes of the value, most significant first, as the size fields of these
// boxes are stored: be(1000, 4) gives 00 00 03 E8.
std::string be(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
    return out;
}

// The size counts its own 8 header bytes, four of size and four of type, so the 16-byte ftyp body
// below gives a size of 24.
std::string box(const std::string& type, const std::string& body) { return be(8 + body.size(), 4) + type + body; }

// A 32-bit size of 1 announces that the real size follows the type in 8 bytes, so the header is 16
// bytes long and 15 is already too small.
std::string large_box(const std::string& type, const std::string& body) {
    return be(1, 4) + type + be(16 + body.size(), 8) + body;
}

TEST(HeifCheck, BoxesMustEndAtTheEndOfTheFile) {
    const std::string ftyp = box("ftyp", "heic" + be(0, 4) + "mif1heic");
    const std::string meta = box("meta", std::string(30, 'm'));
    const std::string mdat = box("mdat", std::string(50, 'd'));
    const std::string whole = ftyp + meta + mdat;
    struct Case {
        const char* what;
        std::string bytes;
        bool complete;
    };
    // A size of 0 means that the box runs to the end of the file, so that case is complete
    // whatever its body holds. The 20-byte large box is 36 bytes long, and cutting it to 30 leaves
    // its header whole but its body short.
    const Case cases[] = {
        {"three whole boxes", whole, true},
        {"the last box cut in its body", whole.substr(0, whole.size() - 1), false},
        {"cut after the first box", ftyp + meta.substr(0, 5), false},
        {"cut in a size field", ftyp + meta.substr(0, 3), false},
        {"a last box running to the end", ftyp + be(0, 4) + "mdat" + std::string(10, 'd'), true},
        {"a 64-bit size", ftyp + large_box("mdat", std::string(20, 'd')), true},
        {"a 64-bit size cut in its body", ftyp + large_box("mdat", std::string(20, 'd')).substr(0, 30), false},
        {"a 64-bit size cut in itself", ftyp + large_box("mdat", "").substr(0, 12), false},
        {"a size below its own header", ftyp + be(4, 4) + "free", false},
        {"a 64-bit size below its own header", ftyp + be(1, 4) + "mdat" + be(15, 8), false},
        {"a size beyond the file", ftyp + be(1000, 4) + "mdat" + std::string(10, 'd'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(heif_boxes_complete(c.bytes.data(), c.bytes.size()), c.complete) << c.what;
}

}  // namespace
