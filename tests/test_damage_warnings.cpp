// The warnings that mean damage, per format: each list takes its decoders'
// words for damage and the library's own failed tile, and lets harmless
// warnings pass.
#include <gtest/gtest.h>

#include "guard/damage_warnings.h"

namespace {

// Errors in both directions fail here: a damage text that is missed, and a harmless one that is
// taken. Widening a list to catch more can therefore break a row that expects false.
TEST(DamageWarnings, EachFormatsListTakesItsDamageAndLetsHarmlessWarningsPass) {
    // The row points to its list, so one table can put the same warning to several formats' lists;
    // `what` serves only to name the row when it fails.
    struct Case {
        const char* what;
        const DamageWarnings* list;
        const char* warning;
        bool damage;
    };
    // Some texts appear twice to keep the lists apart: "tEXt: CRC error" must be damage under
    // kPngDamage but not under kTiffDamage, and the ZIPDecode error counts for kTiffDamage but not
    // for kGifDamage.
    const Case cases[] = {
        {"a failed tile, in any format", &kTileDamage, "error in tile 0 x 256", true},
        {"a failed tile in a PNG", &kPngDamage, "error in tile 128 x 0", true},
        {"a failed tile in a GIF", &kGifDamage, "error in tile 0 x 0", true},
        {"a PNG chunk's checksum", &kPngDamage, "tEXt: CRC error", true},
        {"a PNG's data cut short", &kPngDamage, "Not enough image data", true},
        {"a PNG's zlib check", &kPngDamage, "IDAT: incorrect data check", true},
        {"libpng's known flawed sRGB profile", &kPngDamage, "iCCP: known incorrect sRGB profile", false},
        {"a TIFF's deflate data", &kTiffDamage, "ZIPDecode: Decoding error at scanline 0", true},
        {"a TIFF's LZW data", &kTiffDamage, "LZWDecode: Corrupted LZW table at scanline 0", true},
        {"JPEG inside a TIFF", &kTiffDamage, "Corrupt JPEG data: 12 extraneous bytes before marker 0xd9", true},
        {"libtiff's unknown tag", &kTiffDamage, "TIFFReadDirectory: Unknown field with tag 65000 (0xfde8) encountered",
         false},
        {"a GIF cut short", &kGifDamage, "Unexpected end of GIF source data", true},
        {"a PNG checksum is not a TIFF's damage", &kTiffDamage, "tEXt: CRC error", false},
        {"a TIFF's decoding error is not a GIF's", &kGifDamage, "ZIPDecode: Decoding error at scanline 0", false},
        {"nothing at all", &kPngDamage, "", false},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows
    // every wrong row.
    for (const Case& c : cases) EXPECT_EQ(damage_warning(*c.list, c.warning), c.damage) << c.what;
}

}  // namespace
