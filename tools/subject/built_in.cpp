#include "subject/subject.h"

// The bytes of tools/subject/faces.cascade, which the build writes into
// faces_cascade_bytes.cpp.
extern const unsigned char kFaceCascadeBytes[];
extern const std::size_t kFaceCascadeSize;

const FaceCascades* built_in_face_cascades() {
    // Read once, on first use: a static local's start is safe across threads.
    static const FaceCascades* const cascades = [] {
        static FaceCascades read;
        return face_cascades_read(kFaceCascadeBytes, kFaceCascadeSize, &read) ? &read : nullptr;
    }();
    return cascades;
}
