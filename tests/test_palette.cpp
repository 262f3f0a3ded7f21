// Palettes through the public header: the built-in sets by name, and the
// two kinds of palette file read from memory, told apart by their content,
// with every refusal naming its line and what was expected there.
#include "vicline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The published mike-pal set, as its sources give it.
constexpr const char* kMikePal[VICLINE_COLOURS] = {"000000", "FFFFFF", "B61F21", "4DF0FF", "B43FFF", "44E237",
                                                   "1A34FF", "DCD71B", "CA5400", "E9B072", "E79293", "9AF7FD",
                                                   "E09FFF", "8FE493", "8290FF", "E5DE85"};

// Gives a colour as the six upper-case digits used in kMikePal, so the two compare as strings and
// a mismatch prints readably. The buffer is exactly two digits for each of three channels plus the
// terminator.
std::string hex_of(const vicline_palette& palette, int colour) {
    char text[7];
    std::snprintf(text, sizeof text, "%02X%02X%02X", palette.colour[colour][0], palette.colour[colour][1],
                  palette.colour[colour][2]);
    return text;
}

// mike-pal as an emulator's file: comments, a blank line, a fourth field.
std::string mike_pal_vpl() {
    std::string file = "# mike-pal\n#\n\n";
    for (const char* colour : kMikePal)
        file += std::string(colour, 2) + " " + std::string(colour + 2, 2) + " " + std::string(colour + 4, 2) + " 0\n";
    return file;
}

// mike-pal as a GIMP palette, with a seventeenth colour that is not read.
std::string mike_pal_gpl() {
    // Four header lines put colour i on line i + 5. The first ends in CR LF and the rest in LF, so
    // the signature must be recognised with a carriage return behind it.
    std::string file = "GIMP Palette\r\nName: mike-pal\nColumns: 4\n# the VIC-20\n";
    for (int i = 0; i < VICLINE_COLOURS; ++i) {
        unsigned r, g, b;
        // The digits run together, so the width of 2 is what splits them: "4DF0FF" gives 77, 240
        // and 255.
        std::sscanf(kMikePal[i], "%2x%2x%2x", &r, &g, &b);
        file += std::to_string(r) + "\t" + std::to_string(g) + " " + std::to_string(b) + "\tColour " +
                std::to_string(i) + "\n";
    }
    return file + "1 2 3 after the sixteenth\n";
}

// Passes the length with the data, so nothing relies on a terminator. For an empty string data()
// is still not null, so the empty file is judged by its content and not as a null argument.
vicline_error read(const std::string& file, vicline_palette* out, vicline_palette_report* report) {
    return vicline_palette_read(file.data(), file.size(), out, report);
}

TEST(BuiltInPalettes, TheDefaultComesFirstAndEachNameFindsItsOwnSet) {
    ASSERT_EQ(vicline_palette_count(), 7u);
    EXPECT_STREQ(vicline_palette_name(0), "default");
    // The count is one past the last index, where the name must be null.
    EXPECT_EQ(vicline_palette_name(vicline_palette_count()), nullptr);
    const std::uint8_t expected[VICLINE_COLOURS][VICLINE_CHANNELS] = VICLINE_PALETTE;
    EXPECT_EQ(std::memcmp(vicline_palette_named("default")->colour, expected, sizeof expected), 0);
    for (std::size_t i = 0; i < vicline_palette_count(); ++i)
        EXPECT_NE(vicline_palette_named(vicline_palette_name(i)), nullptr) << vicline_palette_name(i);
    const vicline_palette* mike = vicline_palette_named("mike-pal");
    ASSERT_NE(mike, nullptr);
    for (int i = 0; i < VICLINE_COLOURS; ++i) EXPECT_EQ(hex_of(*mike, i), kMikePal[i]) << "colour " << i;
    // Every published set has a white of FFFFFF, and they differ.
    for (std::size_t i = 1; i < vicline_palette_count(); ++i) {
        const vicline_palette* set = vicline_palette_named(vicline_palette_name(i));
        EXPECT_EQ(hex_of(*set, VICLINE_PALETTE_WHITE), "FFFFFF") << vicline_palette_name(i);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(std::memcmp(set, vicline_palette_named(vicline_palette_name(j)), sizeof *set), 0);
    }
    // Names match exactly: a different case, a trailing blank or a file suffix finds nothing.
    for (const char* name : {"", "Mike-pal", "mike-pal ", "mike-pal.vpl", "none"})
        EXPECT_EQ(vicline_palette_named(name), nullptr) << name;
    EXPECT_EQ(vicline_palette_named(nullptr), nullptr);
}

TEST(PaletteFiles, AnEmulatorsAndAGimpFileOfTheSameColoursGiveTheBuiltInSet) {
    for (const std::string& file : {mike_pal_vpl(), mike_pal_gpl()}) {
        // Left without initial values: the comparison below covers the whole struct, so it passes
        // only if the reader fills in all of it.
        vicline_palette palette;
        vicline_palette_report report{};
        ASSERT_EQ(read(file, &palette, &report), VICLINE_OK) << report.line << ": " << report.expected;
        EXPECT_EQ(std::memcmp(&palette, vicline_palette_named("mike-pal"), sizeof palette), 0);
    }
    // Lower-case digits, a comment after the colour, CR LF line ends, no
    // final line end.
    std::string file;
    for (int i = 0; i < VICLINE_COLOURS; ++i) {
        std::string colour = kMikePal[i];
        for (char& c : colour) c = static_cast<char>(std::tolower(c));
        // The "#" follows the third byte directly, where the other file has its fourth field. The
        // last colour gets no line end, so the end of the data must also finish a line.
        file += colour.substr(0, 2) + "\t" + colour.substr(2, 2) + " " + colour.substr(4, 2) + " # " +
                std::to_string(i) + (i + 1 < VICLINE_COLOURS ? "\r\n" : "");
    }
    vicline_palette palette;
    // A null report is allowed when the caller wants only the result.
    ASSERT_EQ(read(file, &palette, nullptr), VICLINE_OK);
    EXPECT_EQ(std::memcmp(&palette, vicline_palette_named("mike-pal"), sizeof palette), 0);
}

// A file made of mike-pal's emulator or GIMP file with line `line` (1 for
// the first) replaced by `text`, or cut to its first `line` lines where
// `text` is null.
std::string altered(const std::string& file, int line, const char* text) {
    std::string out;
    std::size_t at = 0;
    for (int n = 1; at < file.size(); ++n) {
        // On a last line without a line feed, end is npos and substr takes what remains. Splitting
        // at the line feed alone keeps any carriage return in the copied line.
        const std::size_t end = file.find('\n', at);
        const std::string current = file.substr(at, end - at);
        if (!text && n > line) break;
        // Each line written gets a line feed, even if the source's last had none, so `text` is
        // given without one.
        out += (text && n == line ? std::string(text) : current) + "\n";
        at = end == std::string::npos ? file.size() : end + 1;
    }
    return out;
}

TEST(PaletteFiles, AFaultyFileIsRefusedWithItsLineAndWhatWasExpectedThere) {
    const std::string vpl = mike_pal_vpl(), gpl = mike_pal_gpl();
    const struct {
        const char* what;
        std::string file;
        std::size_t line;
        const char* expected;
        const char* found;
    } cases[] = {
        {"empty", "", 0, "three hexadecimal bytes RR GG BB (an emulator palette) or \"GIMP Palette\" (a GIMP palette)",
         "0 colours"},
        {"neither format", "JASC-PAL\n0100\n16\n", 1,
         "three hexadecimal bytes RR GG BB (an emulator palette) or \"GIMP Palette\" (a GIMP palette)", "JASC-PAL"},
        {"emulator: fifteen colours", altered(vpl, 18, nullptr), 18, "16 colours", "15 colours"},
        {"emulator: seventeen colours", vpl + "00 00 00\n", 20, "no more than 16 colours", "00"},
        {"emulator: a value out of range", altered(vpl, 6, "B6 1F 121"), 6, "a hexadecimal byte 00 to FF", "121"},
        {"emulator: a stray token", altered(vpl, 6, "B6 1G 21"), 6,
         "three hexadecimal bytes RR GG BB and at most one more field", "1G"},
        {"emulator: two bytes", altered(vpl, 7, "4D F0"), 7,
         "three hexadecimal bytes RR GG BB and at most one more field", ""},
        {"emulator: a fifth field", altered(vpl, 7, "4D F0 FF 0 x"), 7,
         "three hexadecimal bytes RR GG BB and at most one more field", "x"},
        {"GIMP: fifteen colours", altered(gpl, 19, nullptr), 19, "16 colours", "15 colours"},
        {"GIMP: a value out of range", altered(gpl, 7, "256 0 0 Red"), 7, "a decimal number 0 to 255", "256"},
        {"GIMP: a negative value", altered(gpl, 7, "-1 0 0 Red"), 7, "three decimal numbers 0 to 255 and a name", "-1"},
        {"GIMP: a hexadecimal value", altered(gpl, 8, "4D 240 255"), 8, "three decimal numbers 0 to 255 and a name",
         "4D"},
        {"GIMP: a header line among the colours", altered(gpl, 8, "Name: late"), 8,
         "three decimal numbers 0 to 255 and a name", "Name:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vicline_palette palette, untouched;
        // A known pattern makes a partial write visible: a reader that stored colours before
        // meeting the fault would change these bytes, and the comparison at the end of the loop
        // would fail.
        std::memset(&palette, 0x5A, sizeof palette);
        untouched = palette;
        // Made anew for each case, so that no line or text left from the case before can satisfy
        // the checks.
        vicline_palette_report report{};
        EXPECT_EQ(read(c.file, &palette, &report), VICLINE_EPALETTE);
        EXPECT_EQ(report.error, VICLINE_EPALETTE);
        EXPECT_EQ(report.line, c.line);
        EXPECT_STREQ(report.expected, c.expected);
        EXPECT_STREQ(report.found, c.found);
        EXPECT_EQ(std::memcmp(&palette, &untouched, sizeof palette), 0);
    }
}

TEST(PaletteFiles, ALongTokenIsCutShortAndNullArgumentsAreRefused) {
    const std::string file = std::string(100, 'Z') + "\n";
    vicline_palette palette;
    vicline_palette_report report{};
    EXPECT_EQ(read(file, &palette, &report), VICLINE_EPALETTE);
    // `found` is an array inside the report, so a token of 100 characters is cut to its size less
    // one, leaving room for the terminator.
    EXPECT_EQ(std::string(report.found), std::string(sizeof report.found - 1, 'Z'));
    EXPECT_EQ(vicline_palette_read(nullptr, 4, &palette, &report), VICLINE_EINVAL);
    // The report is filled in for a null argument too, not only for a faulty file.
    EXPECT_EQ(report.error, VICLINE_EINVAL);
    // The data here is not null and a null report is accepted elsewhere, so it is the missing
    // palette that is refused. The answer is VICLINE_EINVAL although "00" would not make a palette
    // either.
    EXPECT_EQ(vicline_palette_read("00", 2, nullptr, nullptr), VICLINE_EINVAL);
}

}  // namespace
