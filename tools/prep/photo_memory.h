// The memory the photo tools let pictures take: the file read into memory and
// its decoding, against one budget.
//
//   - A file is looked at before it is read: a device is refused (it has no
//     size to tell, and /dev/zero never ends), so is a regular file larger
//     than the budget; a FIFO is read up to the budget and refused beyond it.
//   - Under an address-space limit (RLIMIT_AS) the budget is lowered to what
//     the limit leaves, so that no allocation fails: the image library's
//     allocator ends the process when one does.
//   - Pictures prepared side by side share one budget (SharedMemory): each
//     takes its file's bytes before reading it and its estimate before
//     decoding, waiting while the others hold too much.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "common/file_io.h"
#include "prep/prep.h"

// Why read_photo_file gave no bytes, beyond what FileResult tells.
enum PhotoReadStep : int {
    PHOTO_READ_DONE = 0,
    PHOTO_READ_FILE,       // as `file` says (cannot open, cannot read)
    PHOTO_READ_DEVICE,     // a character or block device
    PHOTO_READ_TOO_LARGE,  // more bytes than the budget (`size`, or uncounted for a FIFO)
};

struct PhotoRead {
    PhotoReadStep step;
    FileResult file;
    std::uint64_t size;  // PHOTO_READ_TOO_LARGE: the file's size, or kUncountedBytes for a FIFO
};

// The size the file at `name` has now: kUncountedBytes for a FIFO or a
// socket, which tell theirs only once read, and 0 for what reading will
// refuse anyway (a folder, a name that cannot be looked at); sets `device`
// for a character or block device.
std::uint64_t photo_file_size(const char* name, bool* device);

// Reads the whole of `name` into `bytes` (release with file_bytes_release,
// also after a failure), refusing a device, and a file of more than
// `max_bytes`, a regular one before anything is read.
PhotoRead read_photo_file(const char* name, std::uint64_t max_bytes, FileBytes* bytes);

// The line, as `program`, for a photo that could not be read; `options`
// give the budget it was read against.
void report_photo_unread(const char* program, const char* name, const PhotoRead& read, const PrepOptions& options);

// What a thread started with the system's default stack holds of the
// address space: the stack and its guard page.
constexpr std::uint64_t kDefaultThreadAddressSpace = 8 * 1024 * 1024 + 4096;

// Lowers options->max_memory to what the process's address-space limit
// leaves for a picture once `set_aside` bytes are kept for the program's own
// threads and workers (their stacks, which the address space in use does not
// show yet, and what else they will hold), setting options->memory_lowered
// when it does, and has the allocator give large blocks back to the system
// once freed, so that pictures one after another peak no higher than the
// largest. Call it once the image library has started, before any picture is
// read.
void settle_memory(PrepOptions* options, std::uint64_t set_aside);

// One budget for pictures prepared side by side. A picture is read and its
// header looked at by one thread at a time (`reading`), so that no two wait
// for each other's memory; decoding runs side by side. Each thread holds what
// it has taken, in a SharedMemoryClaim.
struct SharedMemory {
    std::uint64_t total;
    std::uint64_t used = 0;
    std::mutex lock;
    std::condition_variable freed;
    std::mutex reading;
};

// What one picture holds of a SharedMemory.
struct SharedMemoryClaim {
    SharedMemory* shared;
    std::uint64_t held;
    std::unique_lock<std::mutex> reading;  // owned while the picture is read and its header looked at
};

// Starts the reading of one picture: waits for the reading turn, then until
// `bytes` (at most shared->total) are free, and takes them.
void claim_start(SharedMemoryClaim* claim, SharedMemory* shared, std::uint64_t bytes);

// Gives back what the claim holds beyond `bytes` (what a FIFO did not fill).
void claim_shrink(SharedMemoryClaim* claim, std::uint64_t bytes);

// Starts `claim` on `shared` for the photo `name` and reads it into `bytes`
// (as read_photo_file, against the whole budget): the claim takes the file's
// size first, the whole budget for a FIFO, which tells its size only once
// read, and nothing for what is refused unread; once read it holds the bytes
// read. End the claim with claim_end either way.
PhotoRead read_photo_claimed(const char* name, SharedMemory* shared, SharedMemoryClaim* claim, FileBytes* bytes);

// The gate for prep_picture_gated: takes what the estimate asks beyond what
// the claim holds if it is free, and ends the reading turn; false if it is
// not free yet.
PrepGate claim_gate(SharedMemoryClaim* claim);

// Waits until `bytes` could be taken by the claim.
void claim_wait(SharedMemoryClaim* claim, std::uint64_t bytes);

// Gives everything back and ends the reading turn if it has not ended.
void claim_end(SharedMemoryClaim* claim);

// The line, as `program`, for a picture refused with PREP_TOO_MUCH_MEMORY.
void report_memory_refusal(const char* program, const char* name, const PrepReport& refusal,
                           const PrepOptions& options);
