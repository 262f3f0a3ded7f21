// The option values the programs take, as text: what is taken, what is
// refused, and that a refusal leaves the result alone.
#include <gtest/gtest.h>

#include <iterator>

#include "common/values.h"

namespace {

TEST(Arguments, PixelAspect) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t w, h;
    };
    for (const Case c :
         {Case{"2:1", true, 2, 1}, Case{"3:2", true, 3, 2}, Case{"16:16", true, 16, 16}, Case{"0:1", false, 0, 0},
          Case{"1:0", false, 0, 0}, Case{"17:1", false, 0, 0}, Case{"2", false, 0, 0}, Case{"2:", false, 0, 0},
          Case{":1", false, 0, 0}, Case{"2:1x", false, 0, 0}, Case{" 2:1", false, 0, 0}, Case{"-2:1", false, 0, 0},
          Case{"99999999999999999999:1", false, 0, 0}}) {
        std::uint32_t w = 7, h = 7;
        EXPECT_EQ(parse_aspect(c.text, &w, &h), c.ok) << c.text;
        EXPECT_EQ(w, c.ok ? c.w : 7u) << c.text;
        EXPECT_EQ(h, c.ok ? c.h : 7u) << c.text;
    }
}

TEST(Arguments, Colour) {
    struct Case {
        const char* text;
        bool ok;
        std::uint8_t r, g, b;
    };
    for (const Case c :
         {Case{"#ff8000", true, 255, 128, 0}, Case{"FF8000", true, 255, 128, 0}, Case{"0,128,255", true, 0, 128, 255},
          Case{"#ff80", false, 0, 0, 0}, Case{"#ff80001", false, 0, 0, 0}, Case{"#gg0000", false, 0, 0, 0},
          Case{"256,0,0", false, 0, 0, 0}, Case{"1,2", false, 0, 0, 0}, Case{"1,2,3,4", false, 0, 0, 0},
          Case{"1,,3", false, 0, 0, 0}, Case{"", false, 0, 0, 0}}) {
        std::uint8_t rgb[3] = {7, 7, 7};
        EXPECT_EQ(parse_colour(c.text, rgb), c.ok) << c.text;
        EXPECT_EQ(rgb[0], c.ok ? c.r : 7) << c.text;
        EXPECT_EQ(rgb[1], c.ok ? c.g : 7) << c.text;
        EXPECT_EQ(rgb[2], c.ok ? c.b : 7) << c.text;
    }
}

// Exactly the count of numbers asked for, each in range, between single
// commas; a refusal leaves the values alone.
TEST(Arguments, NumberLists) {
    struct Case {
        const char* text;
        std::size_t count;
        bool ok;
        std::uint64_t first, last;
    };
    // The limit passed below is 1000 and is inclusive, so "7,1000" is taken and "1,1001" is not.
    // Asking for zero numbers is refused even when the text holds one.
    for (const Case c : {Case{"1,2,3", 3, true, 1, 3}, Case{"0", 1, true, 0, 0}, Case{"7,1000", 2, true, 7, 1000},
                         Case{"1,2", 3, false, 9, 9}, Case{"1,2,3,4", 3, false, 9, 9}, Case{"1,,3", 3, false, 9, 9},
                         Case{"1,2,", 3, false, 9, 9}, Case{",1,2", 3, false, 9, 9}, Case{"1,1001", 2, false, 9, 9},
                         Case{"1,+2", 2, false, 9, 9}, Case{"", 1, false, 9, 9}, Case{"1", 0, false, 9, 9}}) {
        std::uint64_t values[4] = {9, 9, 9, 9};
        EXPECT_EQ(parse_number_list(c.text, c.count, 1000, values), c.ok) << c.text;
        EXPECT_EQ(values[0], c.first) << c.text;
        // With a count of 0, count - 1 would wrap to the largest size_t, so the first element is
        // checked instead.
        EXPECT_EQ(values[c.count == 0 ? 0 : c.count - 1], c.last) << c.text;
    }
}

TEST(Arguments, NumbersAndCounts) {
    double number = 5;
    EXPECT_TRUE(parse_number("0.25", 0, 1, &number));
    EXPECT_EQ(number, 0.25);
    EXPECT_TRUE(parse_number("-1", -1, 1, &number));
    EXPECT_EQ(number, -1);
    for (const char* good : {"+.5", "5e-1", "0.5E0", "50.e-2", "5E-1"}) {
        number = 5;
        EXPECT_TRUE(parse_number(good, -1, 1, &number)) << good;
        EXPECT_EQ(number, 0.5) << good;
    }
    // Only decimal: hexadecimal floats, words and stray characters that
    // strtod would take are refused.
    for (const char* bad : {"", " 1", "1 ", "1.5x", "nan", "inf", "infinity", "2", "-1.5", "0x1p-1", "0X.8", ".", "-",
                            "1e", "1e+", "1..5", "0.5.", "--1", "\t1"}) {
        number = 5;
        EXPECT_FALSE(parse_number(bad, -1, 1, &number)) << bad;
        EXPECT_EQ(number, 5) << bad;
    }
    std::uint64_t count = 5;
    EXPECT_TRUE(parse_count("100000000", 1, 1000000000, &count));
    EXPECT_EQ(count, 100000000u);
    for (const char* bad : {"", "0", "-1", "+3", "1e6", "1000000001", "18446744073709551616"}) {
        count = 5;
        EXPECT_FALSE(parse_count(bad, 1, 1000000000, &count)) << bad;
        EXPECT_EQ(count, 5u) << bad;
    }
}

// Names are taken exactly as the table spells them, and the first of two
// entries with one name wins.
TEST(Arguments, Names) {
    constexpr NamedValue kNames[] = {{"crop", 1}, {"centre", 2}, {"center", 2}, {"crop", 9}};
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    for (const Case c : {Case{"crop", true, 1}, Case{"center", true, 2}, Case{"centre", true, 2},
                         Case{"Crop", false, 0}, Case{"cro", false, 0}, Case{"crop ", false, 0}, Case{"", false, 0}}) {
        int value = 7;
        EXPECT_EQ(parse_name(c.text, kNames, std::size(kNames), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 7) << c.text;
    }
}

}  // namespace
