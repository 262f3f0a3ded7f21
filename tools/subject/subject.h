// Where the subject of a picture lies, and which part of it a frame smaller
// than the picture keeps: faces first (trained cascades of Haar features,
// evaluated here in integers), else the part that stands out most (colours
// that are rare in the picture, where the picture is sharp). Plain integer
// arithmetic over 8-bit samples, without the image library, so that
// vicline-prep and the web page's WebAssembly choose the same rectangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One rectangle of Haar features, in the cascade's window, and its whole
// weight.
struct HaarRect {
    std::uint8_t x, y, width, height;
    std::int8_t weight;
};

struct HaarFeature {
    std::uint8_t count;  // 2 or 3
    HaarRect rects[3];
};

// A stump: the feature's normalised sum below the threshold gives `below`,
// else `above`. Threshold in units of 2^-24, values in units of 2^-16.
struct HaarStump {
    std::uint16_t feature;
    std::int32_t threshold;
    std::int32_t below, above;
};

struct HaarStage {
    std::uint32_t first, count;  // its stumps in HaarCascade::stumps
    std::int32_t threshold;      // units of 2^-16
};

struct HaarCascade {
    int window_width, window_height;
    std::vector<HaarFeature> features;
    std::vector<HaarStump> stumps;
    std::vector<HaarStage> stages;
};

// The cascades the finder runs: a frontal face and a face in profile (run
// on the picture and on its mirror image).
struct FaceCascades {
    HaarCascade frontal, profile;
};

// Reads the compact cascade file (tools/subject/convert_cascades.py writes
// it); false if it is not one, is cut short or names a feature it lacks.
bool face_cascades_read(const std::uint8_t* data, std::size_t size, FaceCascades* out);

// The cascades built into the program (from tools/subject/faces.cascade);
// null where the build has none.
const FaceCascades* built_in_face_cascades();

// A rectangle in pixels of a picture.
struct SubjectBox {
    int x, y, width, height;
};

// A grey picture, row after row.
struct GreyPicture {
    int width, height;
    std::vector<std::uint8_t> samples;
};

// The faces the cascades find in a grey picture, in its pixels (each
// cascade's hits grouped, a hit kept where at least kFaceNeighbours windows
// agree).
std::vector<SubjectBox> find_faces(const FaceCascades& cascades, const GreyPicture& picture);

// What decided the frame's place.
enum SubjectKind : int {
    SUBJECT_FACES,    // one face or more
    SUBJECT_SALIENT,  // the part that stands out most
    SUBJECT_NONE,     // nothing stands out: the centre
};

struct SubjectChoice {
    int x, y;  // the frame's top left in the picture
    SubjectKind kind;
    std::vector<SubjectBox> faces;  // in the picture's pixels
};

// The most memory subject_frame takes beyond the picture it is given, on any
// picture (its shrunk copy is at most kBaseSide x 3 kBaseSide pixels, about
// 60 bytes each at the peak, with the two threads of the face finder's runs):
// set aside for each picture prepared at once where the address space is
// limited.
constexpr std::uint64_t kSubjectWorkingBytes = 12'000'000;

// Where a frame of frame_width x frame_height (at most the picture's size)
// goes in the upright 8-bit RGB picture `rgb` of width x height, whose
// pixels are shown aspect_width : aspect_height: on the faces (all of them
// if they fit, else as many whole faces as the frame holds), else on the
// part that stands out most, else in the centre. `cascades` may be null: no
// faces are looked for.
SubjectChoice subject_frame(const std::uint8_t* rgb, int width, int height, int aspect_width, int aspect_height,
                            int frame_width, int frame_height, const FaceCascades* cascades);
