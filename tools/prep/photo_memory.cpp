#include "prep/photo_memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/messages.h"
#include "support/heap.h"

#if !defined(O_BINARY)
#define O_BINARY 0
#endif

namespace {

// The image library's own threads besides the program's (its worker and the
// sink's), and room for what the address space takes that the estimate does
// not (libraries' mappings that grow, small allocations).
constexpr unsigned kLibraryThreads = 3;
constexpr std::uint64_t kAddressSpaceSlack = 32 * kBytesPerMegabyte;
constexpr char kStatm[] = "/proc/self/statm";
constexpr int kOwnMappingBytes = 256 * 1024;

// The address space the process holds now; 0 where the system cannot tell.
std::uint64_t address_space_in_use() {
    std::FILE* statm = std::fopen(kStatm, "r");
    if (!statm) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    const long page = sysconf(_SC_PAGESIZE);
    return read && page > 0 ? pages * static_cast<std::uint64_t>(page) : 0;
}

// "--max-memory 160 MB", or what the address-space limit left.
void budget_phrase(const PrepOptions& options, char* text, std::size_t size) {
    const std::uint64_t megabytes = options.max_memory / kBytesPerMegabyte;
    if (options.memory_lowered)
        std::snprintf(text, size, "the %" PRIu64 " MB the address-space limit leaves", megabytes);
    else
        std::snprintf(text, size, "--max-memory %" PRIu64 " MB", megabytes);
}

}  // namespace

std::uint64_t photo_file_size(const char* name, bool* device) {
    struct stat info;
    *device = false;
    if (stat(name, &info) != 0) return 0;  // opening it will tell why
    *device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
    if (S_ISREG(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ? kUncountedBytes : 0;
}

PhotoRead read_photo_file(const char* name, std::uint64_t max_bytes, FileBytes* bytes) {
    *bytes = FileBytes{nullptr, 0};
    const int descriptor = open(name, O_RDONLY | O_BINARY | O_CLOEXEC);
    if (descriptor < 0) return PhotoRead{PHOTO_READ_FILE, FileResult{FILE_CANNOT_OPEN, errno, 0, 0}, 0};
    struct stat info;
    PhotoRead result{PHOTO_READ_DONE, FileResult{}, 0};
    if (fstat(descriptor, &info) != 0) {
        result = PhotoRead{PHOTO_READ_FILE, FileResult{FILE_CANNOT_READ, errno, 0, 0}, 0};
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        result.step = PHOTO_READ_DEVICE;
    } else if (S_ISDIR(info.st_mode)) {
        result = PhotoRead{PHOTO_READ_FILE, FileResult{FILE_CANNOT_READ, EISDIR, 0, 0}, 0};
    } else if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        result = PhotoRead{PHOTO_READ_TOO_LARGE, FileResult{}, static_cast<std::uint64_t>(info.st_size)};
    } else {
        // One buffer, never grown: a regular file's size and a byte more
        // (which tells one that grew), or for a FIFO the whole budget and a
        // byte, of which only the pages read are ever touched.
        const bool regular = S_ISREG(info.st_mode);
        const std::uint64_t room = (regular ? static_cast<std::uint64_t>(info.st_size) : max_bytes) + 1;
        bytes->data = static_cast<std::uint8_t*>(heap_take(static_cast<std::size_t>(room)));
        if (!bytes->data) result = PhotoRead{PHOTO_READ_FILE, FileResult{FILE_CANNOT_READ, ENOMEM, 0, 0}, 0};
        while (bytes->data && bytes->size < room) {
            const ssize_t got =
                read(descriptor, bytes->data + bytes->size, static_cast<std::size_t>(room - bytes->size));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result = PhotoRead{PHOTO_READ_FILE, FileResult{FILE_CANNOT_READ, errno, 0, 0}, 0};
                break;
            }
            if (got == 0) break;
            bytes->size += static_cast<std::size_t>(got);
        }
        if (result.step == PHOTO_READ_DONE && bytes->size > max_bytes)
            result = PhotoRead{PHOTO_READ_TOO_LARGE, FileResult{}, kUncountedBytes};
        else if (result.step == PHOTO_READ_DONE && regular && bytes->size == room)  // it grew while read: try again
            result = PhotoRead{PHOTO_READ_FILE, FileResult{FILE_CANNOT_READ, EAGAIN, 0, 0}, 0};
    }
    close(descriptor);
    if (result.step != PHOTO_READ_DONE) file_bytes_release(bytes);
    return result;
}

void report_photo_unread(const char* program, const char* name, const PhotoRead& read, const PrepOptions& options) {
    char budget[96];
    budget_phrase(options, budget, sizeof budget);
    switch (read.step) {
        case PHOTO_READ_DONE: break;
        case PHOTO_READ_FILE: report_unread(program, name, read.file); break;
        case PHOTO_READ_DEVICE: report(program, "%s: a device, not a picture file", name); break;
        case PHOTO_READ_TOO_LARGE:
            if (read.size == kUncountedBytes)
                report(program, "%s: holds more than %s allows", name, budget);
            else
                report(program, "%s: file holds %" PRIu64 " bytes, more than %s allows", name, read.size, budget);
            break;
    }
}

void report_memory_refusal(const char* program, const char* name, const PrepReport& refusal,
                           const PrepOptions& options) {
    char budget[96];
    budget_phrase(options, budget, sizeof budget);
    const std::uint64_t megabytes = (refusal.memory + kBytesPerMegabyte - 1) / kBytesPerMegabyte;
    // A JPEG that is not sequential is progressive, a PNG interlaced.
    const char* mode = !refusal.progressive                      ? ""
                       : std::strcmp(refusal.format, "png") == 0 ? " (interlaced)"
                                                                 : " (progressive)";
    report(program,
           "%s: decoding the %s picture of %" PRIu32 " × %" PRIu32 "%s would take %s %" PRIu64 " MB, more than %s",
           name, refusal.format, refusal.width, refusal.height, mode, refusal.memory_least ? "at least" : "about",
           megabytes, budget);
}

void settle_memory(PrepOptions* options, std::uint64_t set_aside) {
#if defined(__GLIBC__)
    // glibc raises its threshold for giving large blocks their own mapping
    // each time one is freed, after which a decoder's buffers are taken from
    // and kept in the arena of the thread that freed them: the pictures'
    // peaks would add up across threads and pictures. A fixed threshold
    // gives each large block back when it is freed.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
#if defined(__GLIBC__)
    // Each thread's own malloc arena reserves 64 MB of address space; under a
    // limit they share one.
    mallopt(M_ARENA_MAX, 1);
#endif
    const std::uint64_t cap = limit.rlim_cur;
    const std::uint64_t in_use = address_space_in_use();
    // Where the system cannot tell what is in use, half the limit is left
    // for it.
    const std::uint64_t taken = (in_use ? in_use : cap / 2) + kAddressSpaceSlack +
                                std::uint64_t{kLibraryThreads} * kDefaultThreadAddressSpace + set_aside;
    const std::uint64_t room = cap > taken ? cap - taken : 0;
    if (room < options->max_memory) {
        options->max_memory = room;
        options->memory_lowered = true;
    }
}

void claim_start(SharedMemoryClaim* claim, SharedMemory* shared, std::uint64_t bytes) {
    claim->shared = shared;
    claim->held = 0;
    claim->reading = std::unique_lock<std::mutex>(shared->reading);
    claim_wait(claim, bytes);
    const std::lock_guard<std::mutex> guard(shared->lock);
    shared->used += bytes;
    claim->held = bytes;
}

void claim_shrink(SharedMemoryClaim* claim, std::uint64_t bytes) {
    SharedMemory* shared = claim->shared;
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        if (bytes >= claim->held) return;
        shared->used -= claim->held - bytes;
        claim->held = bytes;
    }
    shared->freed.notify_all();
}

PhotoRead read_photo_claimed(const char* name, SharedMemory* shared, SharedMemoryClaim* claim, FileBytes* bytes) {
    bool device = false;
    const std::uint64_t size = photo_file_size(name, &device);
    const bool refused = device || (size != kUncountedBytes && size > shared->total);
    claim_start(claim, shared, refused ? 0 : std::min(size, shared->total));
    const PhotoRead read = read_photo_file(name, shared->total, bytes);
    if (read.step == PHOTO_READ_DONE) claim_shrink(claim, bytes->size);
    return read;
}

void claim_wait(SharedMemoryClaim* claim, std::uint64_t bytes) {
    SharedMemory* shared = claim->shared;
    std::unique_lock<std::mutex> guard(shared->lock);
    shared->freed.wait(guard, [&] { return shared->used - claim->held + bytes <= shared->total; });
}

PrepGate claim_gate(SharedMemoryClaim* claim) {
    const auto admit = [](void* context, std::uint64_t bytes) {
        auto* own = static_cast<SharedMemoryClaim*>(context);
        SharedMemory* shared = own->shared;
        {
            const std::lock_guard<std::mutex> guard(shared->lock);
            if (bytes > own->held) {
                if (shared->used - own->held + bytes > shared->total) return false;
                shared->used += bytes - own->held;
                own->held = bytes;
            }
        }
        if (own->reading.owns_lock()) own->reading.unlock();
        return true;
    };
    return PrepGate{admit, claim};
}

void claim_end(SharedMemoryClaim* claim) {
    claim_shrink(claim, 0);
    if (claim->reading.owns_lock()) claim->reading.unlock();
}
