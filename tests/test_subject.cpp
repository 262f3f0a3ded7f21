// The subject finder: reading the cascade file, finding faces, and where the
// frame goes on faces, on what stands out and on a picture with neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "subject/subject.h"

extern const unsigned char kFaceCascadeBytes[];
extern const std::size_t kFaceCascadeSize;

namespace {

const std::string kData = std::string(VICLINE_TEST_DATA) + "/subject/";

// The portrait fixture: the astronaut's photo, grey, 160 x 160; her head
// lies within these columns and rows.
constexpr int kHeadLeft = 44, kHeadRight = 98, kHeadTop = 2, kHeadBottom = 58;

GreyPicture read_pgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, most = 0;
    in >> magic >> width >> height >> most;
    in.get();
    GreyPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    in.read(reinterpret_cast<char*>(picture.samples.data()), static_cast<std::streamsize>(picture.samples.size()));
    EXPECT_TRUE(in && magic == "P5") << path;
    return picture;
}

// An RGB picture of width x height filled with `grey`, with `picture`
// (grey) pasted at x, y.
struct RgbPicture {
    int width, height;
    std::vector<std::uint8_t> samples;
    void paste(const GreyPicture& picture, int x, int y) {
        for (int v = 0; v < picture.height; ++v)
            for (int u = 0; u < picture.width; ++u)
                for (int c = 0; c < 3; ++c)
                    samples[(static_cast<std::size_t>(y + v) * width + x + u) * 3 + c] =
                        picture.samples[static_cast<std::size_t>(v) * picture.width + u];
    }
    void fill(int x, int y, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int v = y; v < y + h; ++v)
            for (int u = x; u < x + w; ++u) {
                std::uint8_t* p = &samples[(static_cast<std::size_t>(v) * width + u) * 3];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
    }
};

RgbPicture grey_rgb(int width, int height, std::uint8_t grey) {
    return RgbPicture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, grey)};
}

// Grey noise from a fixed linear congruential sequence: texture everywhere,
// nothing standing out.
RgbPicture noise_rgb(int width, int height) {
    RgbPicture picture = grey_rgb(width, height, 0);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < picture.samples.size(); i += 3) {
        state = state * 1664525u + 1013904223u;
        picture.samples[i] = picture.samples[i + 1] = picture.samples[i + 2] =
            static_cast<std::uint8_t>(96 + (state >> 26));
    }
    return picture;
}

bool inside(const SubjectBox& box, int x, int y, int width, int height) {
    return box.x >= x && box.y >= y && box.x + box.width <= x + width && box.y + box.height <= y + height;
}

// A small well-formed file: two cascades, each of one 2-rectangle feature
// and one stage of one stump.
std::vector<std::uint8_t> tiny_file() {
    std::vector<std::uint8_t> file{'V', 'F', 'C', '1', 2};
    for (int cascade = 0; cascade < 2; ++cascade) {
        const std::uint8_t one[] = {20, 20, 1, 0,  1,  0,                       // window, features, stages
                                    2,  0,  0, 20, 10, 0xFF, 0, 10, 20, 10, 1,  // the feature
                                    1,  0,  0, 0,  0,  0,                       // a stage of one stump, threshold 0
                                    0,  0,  0, 0,  0,  0,    1, 0,  0,  0,  2,
                                    0,  0,  0};  // a stump: feature 0, values 1 and 2
        file.insert(file.end(), std::begin(one), std::end(one));
    }
    return file;
}

TEST(Subject, ReadsTheBuiltInCascades) {
    const FaceCascades* cascades = built_in_face_cascades();
    ASSERT_NE(cascades, nullptr);
    for (const HaarCascade* cascade : {&cascades->frontal, &cascades->profile}) {
        EXPECT_EQ(cascade->window_width, 20);
        EXPECT_EQ(cascade->window_height, 20);
        ASSERT_FALSE(cascade->stages.empty());
        const HaarStage& last = cascade->stages.back();
        EXPECT_EQ(last.first + last.count, cascade->stumps.size());
    }
    FaceCascades again;
    EXPECT_TRUE(face_cascades_read(kFaceCascadeBytes, kFaceCascadeSize, &again));
}

TEST(Subject, RefusesADamagedCascadeFile) {
    FaceCascades cascades;
    const std::vector<std::uint8_t> good = tiny_file();
    ASSERT_TRUE(face_cascades_read(good.data(), good.size(), &cascades));
    EXPECT_EQ(cascades.frontal.stumps[0].below, 1);
    EXPECT_EQ(cascades.profile.stumps[0].above, 2);
    struct Case {
        const char* what;
        std::size_t at;  // the byte changed (or the size cut to, for a cut)
        int value;       // -1: cut the file at `at`; -2: a byte added at the end
    };
    const std::size_t first = 5;  // the first cascade's first byte
    for (const Case& c :
         {Case{"no bytes", 0, -1}, Case{"another magic", 3, '2'}, Case{"one cascade", 4, 1},
          Case{"cut short", good.size() - 1, -1}, Case{"a byte too many", good.size(), -2},
          Case{"window of 2", first, 2}, Case{"feature of 4 rectangles", first + 6, 4},
          Case{"rectangle beyond the window", first + 9, 21}, Case{"stump of a feature it lacks", first + 23, 1}}) {
        std::vector<std::uint8_t> bad = good;
        if (c.value == -1)
            bad.resize(c.at);
        else if (c.value == -2)
            bad.push_back(0);
        else
            bad[c.at] = static_cast<std::uint8_t>(c.value);
        EXPECT_FALSE(face_cascades_read(bad.data(), bad.size(), &cascades)) << c.what;
    }
}

TEST(Subject, FindsTheFaceOfAPortraitAndOfItsMirrorImage) {
    const GreyPicture portrait = read_pgm(kData + "astronaut_160.pgm");
    GreyPicture mirror = portrait;
    for (int y = 0; y < mirror.height; ++y)
        std::reverse(mirror.samples.begin() + y * mirror.width, mirror.samples.begin() + (y + 1) * mirror.width);
    for (const bool mirrored : {false, true}) {
        const std::vector<SubjectBox> faces = find_faces(*built_in_face_cascades(), mirrored ? mirror : portrait);
        ASSERT_EQ(faces.size(), 1u) << mirrored;
        const SubjectBox head =
            mirrored ? SubjectBox{160 - kHeadRight, kHeadTop, kHeadRight - kHeadLeft, kHeadBottom - kHeadTop}
                     : SubjectBox{kHeadLeft, kHeadTop, kHeadRight - kHeadLeft, kHeadBottom - kHeadTop};
        EXPECT_TRUE(inside(faces[0], head.x, head.y, head.width, head.height))
            << mirrored << ": " << faces[0].x << "," << faces[0].y << " " << faces[0].width << "x" << faces[0].height;
        EXPECT_GE(faces[0].width, 20);
    }
}

TEST(Subject, FindsNoFaceInAFlatPictureOrInNoise) {
    for (const RgbPicture& rgb : {grey_rgb(200, 160, 128), noise_rgb(200, 160)}) {
        GreyPicture grey{rgb.width, rgb.height,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(rgb.width) * rgb.height)};
        for (std::size_t i = 0; i < grey.samples.size(); ++i) grey.samples[i] = rgb.samples[i * 3];
        EXPECT_TRUE(find_faces(*built_in_face_cascades(), grey).empty());
    }
}

// The frame on the faces: all of them if they fit, else as many whole as
// the frame holds, never one cut; without faces on what stands out; on
// neither, the centre.
TEST(Subject, PlacesTheFrameOnWhatThePictureHolds) {
    const GreyPicture portrait = read_pgm(kData + "astronaut_160.pgm");
    constexpr int kFrame = 120;  // narrower than two heads side by side, wider than one
    struct Case {
        const char* what;
        RgbPicture picture;
        SubjectKind kind;
        int least_x, most_x;  // where the frame may start
    };
    RgbPicture right = noise_rgb(480, 160);
    right.paste(portrait, 320, 0);
    RgbPicture two = grey_rgb(480, 160, 128);
    two.paste(portrait, 40, 0);
    two.paste(portrait, 300, 0);
    RgbPicture red = grey_rgb(480, 160, 128);
    red.fill(20, 60, 30, 30, 220, 30, 30);
    const Case cases[] = {
        {"a face at the right of a textured picture", right, SUBJECT_FACES, 320 + kHeadRight - kFrame, 320 + kHeadLeft},
        {"two faces wider than the frame", two, SUBJECT_FACES, 0, 480},
        {"a red patch at the left", red, SUBJECT_SALIENT, 0, 20},
        {"a flat picture", grey_rgb(480, 160, 128), SUBJECT_NONE, (480 - kFrame) / 2, (480 - kFrame) / 2},
        {"noise", noise_rgb(480, 160), SUBJECT_NONE, (480 - kFrame) / 2, (480 - kFrame) / 2},
    };
    for (const Case& c : cases) {
        const SubjectChoice choice = subject_frame(c.picture.samples.data(), c.picture.width, c.picture.height, 1, 1,
                                                   kFrame, 160, built_in_face_cascades());
        EXPECT_EQ(choice.kind, c.kind) << c.what;
        EXPECT_GE(choice.x, c.least_x) << c.what;
        EXPECT_LE(choice.x, c.most_x) << c.what;
        EXPECT_EQ(choice.y, 0) << c.what;
        // No face is cut: each lies wholly inside the frame or wholly outside.
        int whole = 0;
        for (const SubjectBox& face : choice.faces) {
            const bool in = inside(face, choice.x, choice.y, kFrame, 160);
            const bool out = face.x >= choice.x + kFrame || face.x + face.width <= choice.x;
            EXPECT_TRUE(in || out) << c.what << ": face at " << face.x << " frame at " << choice.x;
            whole += in;
        }
        if (c.kind == SUBJECT_FACES) {
            EXPECT_GE(whole, 1) << c.what;
        }
    }
    // Both faces found where there are two, though the frame keeps one.
    const SubjectChoice choice =
        subject_frame(two.samples.data(), 480, 160, 1, 1, kFrame, 160, built_in_face_cascades());
    EXPECT_EQ(choice.faces.size(), 2u);
}

TEST(Subject, TakesThePixelsShapeAndAFrameAsLargeAsThePicture) {
    const GreyPicture portrait = read_pgm(kData + "astronaut_160.pgm");
    // The portrait at twice its size, stored at half its width with pixels
    // shown 2:1 (each row twice), at the right of a grey picture: the face is
    // found as in the portrait itself.
    RgbPicture squeezed = grey_rgb(240, 320, 128);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 160; ++x)
            for (int c = 0; c < 3; ++c)
                squeezed.samples[(static_cast<std::size_t>(y) * 240 + 80 + x) * 3 + c] =
                    portrait.samples[static_cast<std::size_t>(y / 2) * 160 + x];
    constexpr int kFrame = 60, kSlack = 10;
    const SubjectChoice found =
        subject_frame(squeezed.samples.data(), 240, 320, 2, 1, kFrame, 320, built_in_face_cascades());
    EXPECT_EQ(found.kind, SUBJECT_FACES);
    EXPECT_GE(found.x, 80 + kHeadRight - kFrame - kSlack);
    EXPECT_LE(found.x, 80 + kHeadLeft + kSlack);
    // Without cascades no face is looked for.
    EXPECT_NE(subject_frame(squeezed.samples.data(), 240, 320, 2, 1, kFrame, 320, nullptr).kind, SUBJECT_FACES);
    const SubjectChoice whole =
        subject_frame(squeezed.samples.data(), 240, 320, 2, 1, 240, 320, built_in_face_cascades());
    EXPECT_EQ(whole.x, 0);
    EXPECT_EQ(whole.y, 0);
}

}  // namespace
