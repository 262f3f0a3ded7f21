#include "guard/tiff_magic.h"

#include <cstring>

namespace {

// The first four bytes of a TIFF and of a BigTIFF, in either byte order.
constexpr unsigned char kTiffMagics[][4] = {{'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};

}  // namespace

bool tiff_magic(const void* data, std::size_t size) {
    for (const auto& magic : kTiffMagics)
        if (size >= sizeof magic && std::memcmp(data, magic, sizeof magic) == 0) return true;
    return false;
}
