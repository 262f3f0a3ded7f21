/*
 * Reads a whole file into one growing block under a size limit, and replaces a file by filling a
 * temporary one and renaming it. Both directions report failure as false plus an errno value,
 * stored before the clean-up that could change errno. A failed read gives its block back itself,
 * so the caller has nothing to release.
 */
#include "prep/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/heap.h"
#include "image/pnm.h"

namespace {

constexpr char kTemporarySuffix[] = ".XXXXXX";  // mkstemp's pattern
constexpr mode_t kFileMode = 0666;              // before the umask, as fopen creates files
constexpr std::size_t kFirstBlock = 65536;      // doubled as the file needs

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken and tries
        // the rest. A call interrupted by a signal is simply repeated.
        const ssize_t wrote = write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno, so one is supplied for the caller to report.
        if (wrote == 0) errno = EIO;
        if (wrote <= 0) return false;
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

bool file_read(const char* name, std::size_t max_bytes, FileBytes* bytes, int* error_number) {
    *bytes = FileBytes{nullptr, 0};
    std::FILE* stream = std::fopen(name, "rb");
    if (!stream) {
        *error_number = errno;
        return false;
    }
    std::size_t capacity = 0;
    bool ok = true;
    for (;;) {
        if (bytes->size == capacity) {
            if (capacity >= max_bytes) {
                // One byte more than allowed tells a file of exactly
                // max_bytes from a larger one.
                if (std::fgetc(stream) == EOF && !std::ferror(stream)) break;
                *error_number = EFBIG;
                ok = false;
                break;
            }
            // Comparing with half the limit keeps the doubling from overflowing or passing
            // max_bytes. With a limit of 200000 the capacities are 65536, 131072 and then 200000.
            const std::size_t grown =
                capacity == 0 ? std::min(max_bytes, kFirstBlock) : capacity < max_bytes / 2 ? capacity * 2 : max_bytes;
            // Kept in a second pointer because a failed realloc leaves the old block allocated,
            // and bytes->data must still reach it for the release below.
            auto* larger = static_cast<std::uint8_t*>(std::realloc(bytes->data, grown));
            if (!larger) {
                *error_number = ENOMEM;
                ok = false;
                break;
            }
            bytes->data = larger;
            capacity = grown;
        }
        errno = 0;
        const std::size_t got = std::fread(bytes->data + bytes->size, 1, capacity - bytes->size, stream);
        bytes->size += got;
        if (std::ferror(stream)) {
            *error_number = errno ? errno : EIO;
            ok = false;
            break;
        }
        if (got == 0 || std::feof(stream)) break;
    }
    std::fclose(stream);
    if (!ok) file_bytes_release(bytes);
    return ok;
}

void file_bytes_release(FileBytes* bytes) {
    std::free(bytes->data);
    *bytes = FileBytes{nullptr, 0};
}

bool file_replace(const char* name, const void* data, std::size_t size, int* error_number) {
    char* temporary = join_path(name, kTemporarySuffix);
    if (!temporary) {
        *error_number = ENOMEM;
        return false;
    }
    const int fd = mkstemp(temporary);
    if (fd < 0) {
        *error_number = errno;
        heap_release(temporary);
        return false;
    }
    // The mask can be read only by setting one, so the old value is put back at once. mkstemp
    // creates the file for its owner alone; with a mask of 022 the fchmod below makes it 0644.
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, kFileMode & ~mask) == 0 && write_all(fd, static_cast<const std::uint8_t*>(data), size);
    if (!ok) *error_number = errno;
    // close runs whatever happened before, but its error is recorded only if no earlier step
    // failed.
    if (close(fd) != 0 && ok) {
        *error_number = errno;
        ok = false;
    }
    // The suffix was appended to the full name, so both names share a directory and the rename
    // stays within it.
    if (ok && std::rename(temporary, name) != 0) {
        *error_number = errno;
        ok = false;
    }
    if (!ok) unlink(temporary);
    heap_release(temporary);
    return ok;
}
