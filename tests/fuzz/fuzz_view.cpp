// Fuzz target for vicline-view's reading of the four data files and the PNG
// it writes from them. Each input is one byte of options followed by the
// files back to back at their sizes (BITMAP, CELLS, AUX, SCREEN): an input
// cut short leaves the file it ends in short and the later ones empty, and
// bytes past the four go to SCREEN, which is then too long. The files are
// read by the program's own code; what they decode to is written as the
// PNG, which must read back as the picture repeated to the options' shape.
// The same body replays saved inputs without libFuzzer (replay.cpp).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/encoded_data.h"
#include "fuzz_directory.h"
#include "support/heap.h"
#include "view/view.h"
#include "vips/vips_start.h"
#include "view_check.h"

namespace {

constexpr std::size_t kSizes[kDataFiles] = {VICLINE_BITMAP_BYTES, VICLINE_CELLS_BYTES, VICLINE_AUX_BYTES,
                                            VICLINE_SCREEN_BYTES};

void write_part(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = vips_start("fuzz_view");
    if (!started) std::abort();
    if (size == 0) return 0;
    const ViewOptions options = fuzz_view_options(data[0]);
    ++data;
    --size;
    static const std::string names[kDataFiles] = {
        std::string(fuzz_directory()) + "/bitmap", std::string(fuzz_directory()) + "/cells",
        std::string(fuzz_directory()) + "/aux", std::string(fuzz_directory()) + "/screen"};
    const char* const name_texts[kDataFiles] = {names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str()};
    std::size_t at = 0;
    for (int file = 0; file < kDataFiles; ++file) {
        const std::size_t left = size - at;
        const std::size_t part = file == kDataFiles - 1 ? left : (left < kSizes[file] ? left : kSizes[file]);
        write_part(names[file], data + at, part);
        at += part;
    }
    std::uint8_t* preview = decode_data_files("fuzz_view", name_texts, "fuzz.png", &options.palette);
    for (const char* name : name_texts) unlink(name);
    if (!preview) return 0;
    check_view_png(preview, options);
    heap_release(preview);
    return 0;
}
