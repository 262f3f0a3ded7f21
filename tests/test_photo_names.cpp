// The names vicline-photo gives a photo's outputs, the photos that would
// share them, and an output that is a photo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "photo/photo_names.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// Only the last dot of the last path component counts: "holiday.2024.png" loses just ".png", the
// dot in "dir.d" is left alone, and the leading dot of ".hidden" starts no extension. A path
// ending in a slash has no file name, so its name is empty.
TEST(PhotoNames, AreTheFileNameWithoutItsFoldersAndLastExtension) {
    struct Case {
        const char* photo;
        const char* name;
    };
    for (const Case& c : {Case{"photo.jpg", "photo"}, Case{"a/b/photo.JPG", "photo"}, Case{"photo", "photo"},
                          Case{"holiday.2024.png", "holiday.2024"}, Case{"dir.d/photo", "photo"},
                          Case{".hidden", ".hidden"}, Case{"folder/", ""}})
        EXPECT_EQ(photo_name(c.photo), c.name) << c.photo;
}

TEST(PhotoNames, GiveSevenOutputsInTheFolder) {
    // An empty folder adds no prefix, not even a separator.
    const PhotoOutputs here = photo_outputs("", "x");
    // The order matters as much as the names, because callers index the array with constants such
    // as OUTPUT_VIEW, here the last entry.
    const std::vector<std::string> expected = {"x.ppm",        "x.preview.ppm", "x.bitmap.bin", "x.cells.bin",
                                               "x.auxreg.bin", "x.screen.bin",  "x.png"};
    EXPECT_EQ(std::vector<std::string>(std::begin(here.names), std::end(here.names)), expected);
    EXPECT_EQ(photo_outputs("out", "x").names[OUTPUT_VIEW], (fs::path("out") / "x.png").string());
}

TEST(PhotoNames, SharedByTwoPhotosArePairedWithTheFirst) {
    // "a" stands at 0, 2 and 5, and "b" at 1 and 4. Index 5 is paired with 0, not with 2, and the
    // pairs come in order of the repeated name.
    const std::vector<NamePair> pairs = same_names({"a", "b", "a", "c", "b", "a"});
    // Fatal on a mismatch, since the loop below indexes the three rows of `expected` by the size
    // of `pairs`.
    ASSERT_EQ(pairs.size(), 3u);
    const std::size_t expected[][2] = {{0, 2}, {1, 4}, {0, 5}};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].first, expected[i][0]) << i;
        EXPECT_EQ(pairs[i].second, expected[i][1]) << i;
    }
    // Names differing only in case are not a clash.
    EXPECT_TRUE(same_names({"a", "b", "A"}).empty());
}

// Through another spelling of the path, a symbolic link and a hard link
// too; outputs beside the photos that are not photos pass.
TEST(PhotoNames, AnOutputThatIsAPhotoIsFound) {
    test_support::ScratchDir scratch("photo_names");
    const fs::path dir = scratch.path();
    test_support::write_file(dir / "x.ppm", "a photo");
    test_support::write_file(dir / "y.jpg", "another");
    fs::create_directory(dir / "out");
    fs::create_symlink(dir / "y.jpg", dir / "out" / "y.ppm");
    fs::create_hard_link(dir / "y.jpg", dir / "out" / "z.png");
    const std::string x = (dir / "x.ppm").string(), y = (dir / "y.jpg").string();
    struct Case {
        std::vector<std::string> photos;
        std::string folder;
        bool found;
        // Indexes into `photos`: the one whose output does the harm, and the one that would be
        // lost. They may be equal, and are not checked when `found` is false.
        std::size_t photo, victim;
        int output;
    };
    // In the fourth case out/z.jpg need not exist: its output z.png is the hard link to y.jpg, so
    // photo 0 harms photo 1. Photo 1's own y.ppm also leads to y.jpg, but the earlier photo is the
    // one reported.
    const Case cases[] = {
        {{x}, dir.string(), true, 0, 0, OUTPUT_INPUT},
        {{y, x}, (dir / "out" / "..").string(), true, 1, 1, OUTPUT_INPUT},
        {{y}, (dir / "out").string(), true, 0, 0, OUTPUT_INPUT},
        {{(dir / "out" / "z.jpg").string(), y}, (dir / "out").string(), true, 0, 1, OUTPUT_VIEW},
        {{x, y}, (dir / "elsewhere").string(), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Both vectors run parallel to `c.photos`, whose strings own the characters pointed to
        // here.
        std::vector<const char*> photos;
        std::vector<PhotoOutputs> outputs;
        for (const std::string& photo : c.photos) {
            photos.push_back(photo.c_str());
            outputs.push_back(photo_outputs(c.folder, photo_name(photo.c_str())));
        }
        Overwrite overwrite{};
        ASSERT_EQ(output_overwrites_photo(photos, outputs, &overwrite), c.found) << c.photos[0] << " in " << c.folder;
        if (!c.found) continue;
        EXPECT_EQ(overwrite.photo, c.photo) << c.folder;
        EXPECT_EQ(overwrite.output, c.output) << c.folder;
        EXPECT_EQ(overwrite.victim, c.victim) << c.folder;
    }
}

}  // namespace
