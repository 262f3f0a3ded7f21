// A TIFF known from its first bytes, in either byte order, BigTIFF too.
#include <gtest/gtest.h>

#include <string>

#include "guard/tiff_magic.h"

namespace {

// Runs a table of short byte strings through tiff_magic and checks that 42 or 43, stored in the
// order the II or MM mark announces, is accepted and the other inputs refused.
TEST(TiffMagic, TheFirstFourBytesTellATiffInEitherByteOrder) {
    struct Case {
        const char* what;
        std::string bytes;
        bool tiff;
    };
    // The explicit lengths keep the zero bytes: without the 4, "MM\x00\x2a" would end at its first
    // zero and hold just "MM".
    const Case cases[] = {
        {"little endian", std::string("II\x2a\x00", 4), true},
        {"big endian", std::string("MM\x00\x2a", 4), true},
        {"BigTIFF, little endian", std::string("II\x2b\x00\x08\x00", 6), true},
        {"BigTIFF, big endian", std::string("MM\x00\x2b", 4), true},
        {"the byte order's number the wrong way round", std::string("II\x00\x2a", 4), false},
        {"another number", std::string("II\x2c\x00", 4), false},
        {"mixed byte order marks", std::string("IM\x2a\x00", 4), false},
        {"cut short inside the magic", std::string("II\x2a", 3), false},
        {"a JPEG", std::string("\xff\xd8\xff\xe0", 4), false},
        {"nothing", std::string(), false},
    };
    // The size matters in the cut-short case: the string's own terminating zero follows 2a, so
    // reading a fourth byte would complete a valid magic.
    for (const Case& c : cases) EXPECT_EQ(tiff_magic(c.bytes.data(), c.bytes.size()), c.tiff) << c.what;
}

}  // namespace
