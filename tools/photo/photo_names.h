// The names vicline-photo writes for each photo: for a photo NAME.EXT, in the
// output folder, NAME.ppm (the converter's input), NAME.preview.ppm, the four
// data files NAME.bitmap.bin, NAME.cells.bin, NAME.auxreg.bin and
// NAME.screen.bin, and NAME.png (the view).
#pragma once

#include <string>
#include <vector>

enum PhotoOutput : int {
    OUTPUT_INPUT,
    OUTPUT_PREVIEW,
    OUTPUT_BITMAP,
    OUTPUT_CELLS,
    OUTPUT_AUX,
    OUTPUT_SCREEN,
    OUTPUT_VIEW,
    PHOTO_OUTPUTS
};

struct PhotoOutputs {
    std::string names[PHOTO_OUTPUTS];
    std::string folder;  // where they are, "" for the current folder
};

// NAME of a photo: its file name without the folders and the last extension
// ("" for a name that ends in a folder separator).
std::string photo_name(const char* photo);

// The outputs of the photo of `name` in the folder `folder` ("" for the
// current one).
PhotoOutputs photo_outputs(const std::string& folder, const std::string& name);

// Pairs of photos that would write the same outputs: for each photo whose
// NAME an earlier one has, the two indexes, earliest first.
struct NamePair {
    std::size_t first, second;
};
std::vector<NamePair> same_names(const std::vector<std::string>& names);

// The first output, among `outputs`, that is one of the photos (the same
// file, through a link too), with the photo; false if there is none.
struct Overwrite {
    std::size_t photo;   // of the output
    int output;          // which of its outputs
    std::size_t victim;  // the photo it would overwrite
};
bool output_overwrites_photo(const std::vector<const char*>& photos, const std::vector<PhotoOutputs>& outputs,
                             Overwrite* found);
