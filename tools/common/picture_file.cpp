/*
 * Lets the library encode the pixels into a heap buffer, which write_ppm then writes out in one
 * piece and releases.
 */
#include "common/picture_file.h"

#include <cerrno>

#include "support/heap.h"
#include "vicline.h"

bool ppm_bytes(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels, FileBytes* bytes) {
    // The library only reads the pixels it is lent.
    const vicline_picture picture{width, height, VICLINE_RGB, const_cast<std::uint8_t*>(pixels)};
    // The size is worked out before encoding, so one buffer holds the whole file; the encoder sets
    // the final length in bytes->size.
    const std::size_t size = vicline_picture_file_size(&picture);
    *bytes = FileBytes{nullptr, 0};
    vicline_ctx* ctx = vicline_ctx_new(nullptr);
    bytes->data = ctx ? static_cast<std::uint8_t*>(heap_take(size)) : nullptr;
    // Null data stands for either failure, no context or no buffer, and keeps the encoder from
    // being called.
    const bool made = bytes->data &&
                      vicline_picture_write(ctx, &picture, bytes->data, size, &bytes->size) == VICLINE_OK;
    vicline_ctx_free(ctx);
    if (!made) file_bytes_release(bytes);
    return made;
}

FileResult write_ppm(const char* name, std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels) {
    FileBytes bytes;
    if (!ppm_bytes(width, height, pixels, &bytes)) return FileResult{FILE_CANNOT_OPEN, ENOMEM, 0, 0};
    const FileResult result = write_whole_file(name, bytes.data, bytes.size);
    file_bytes_release(&bytes);
    return result;
}
