#include "common/picture_file.h"

#include <cerrno>

#include "support/heap.h"
#include "vicline.h"

FileResult write_ppm(const char* name, std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels) {
    // The library only reads the pixels it is lent.
    const vicline_picture picture{width, height, VICLINE_RGB, const_cast<std::uint8_t*>(pixels)};
    const std::size_t size = vicline_picture_file_size(&picture);
    vicline_ctx* ctx = vicline_ctx_new(nullptr);
    void* bytes = ctx ? heap_take(size) : nullptr;
    std::size_t written = 0;
    vicline_error error = bytes ? vicline_picture_write(ctx, &picture, bytes, size, &written) : VICLINE_ENOMEM;
    const FileResult result = error == VICLINE_OK ? write_whole_file(name, bytes, written)
                                                  : FileResult{FILE_CANNOT_OPEN, error == VICLINE_ENOMEM ? ENOMEM : EINVAL, 0, 0};
    heap_release(bytes);
    vicline_ctx_free(ctx);
    return result;
}
