// Whole files in and out, for the programs.
//
// A file is read into memory in one piece, or into a buffer of exactly its
// size. Every output is written by one rule:
//
//   - a name the user gives (LINKS_FOLLOWED) has its symbolic links followed
//     first, so that a link stays a link and the file it leads to is what
//     gets written; a name a program makes itself in a folder it writes
//     (LINKS_REPLACED) is never written through a link: a symbolic link or a
//     file of several hard links standing there is replaced by the new file,
//     and nothing outside the folder is made or changed;
//   - a regular file, a name not yet taken, or such a replaced link, is
//     written as a new file beside it, given the old file's mode and owner (a
//     new file, and one that replaces a link, gets 0666 less the umask),
//     brought to the disk, named and renamed over it once all of it is
//     written, and the folder brought to the disk after. Where the system
//     has them (O_TMPFILE), the new file has no name until it is whole, so a
//     process killed while it writes leaves nothing; the short temporary name
//     it then takes, or has from the start elsewhere, is locked by its writer
//     until the rename. A failure leaves the old file whole and no temporary
//     file behind, and so does SIGINT, SIGTERM or SIGHUP once the program has
//     called remove_temporaries_on_signals. Each new temporary file first
//     removes the stale ones found in its folder: regular files of the
//     temporary pattern, this user's, of one name, and locked by no writer;
//   - a device, a FIFO or a user's name of a file with several hard links is
//     written in place, so that /dev/null and files shared under several
//     names keep working, and so is a file whose folder takes no new file or
//     whose owner the temporary file cannot be given (never one reached
//     through a link a program replaces). When the temporary file cannot be
//     made for want of space, inodes, quota, descriptors or memory, the
//     output fails and the old file stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>

// What became of a file operation.
enum FileStep : int {
    FILE_DONE = 0,
    FILE_CANNOT_OPEN,   // it could not be opened, or an output neither created nor opened
    FILE_CANNOT_READ,   // reading it failed once it was open
    FILE_WRONG_SIZE,    // it does not hold exactly the bytes asked for
    FILE_TOO_LARGE,     // it holds more bytes than the most asked for
    FILE_CANNOT_WRITE,  // writing, closing or renaming an output failed
};

// Stands for a byte count that could not be told (a pipe holding more).
constexpr std::uint64_t kUncountedBytes = UINT64_MAX;

struct FileResult {
    FileStep step;
    int system_error;            // errno of the step that failed (ENOMEM where memory ran out), or 0
    std::uint64_t found_bytes;   // FILE_WRONG_SIZE: what the file holds, or kUncountedBytes
    std::uint64_t wanted_bytes;  // FILE_WRONG_SIZE: the size asked for; FILE_TOO_LARGE: the most
};

// The first `first_length` bytes of `first` followed by `second`, as a new
// string from the heap (release it with heap_release); null when memory runs
// out.
char* join_text(const char* first, std::size_t first_length, const char* second);

// A whole file in memory.
struct FileBytes {
    std::uint8_t* data;  // from the heap; null for an empty file
    std::size_t size;
};

// Reads the whole of `name`, at most `max_bytes` of it (FILE_TOO_LARGE for a
// larger file). Release the bytes with file_bytes_release, also after a
// failure, which leaves none.
FileResult read_whole_file(const char* name, std::size_t max_bytes, FileBytes* bytes);

// Releases what read_whole_file gave; an empty record does nothing.
void file_bytes_release(FileBytes* bytes);

// Fills `buffer` with the whole of `name`, which must be exactly `size` bytes
// long (FILE_WRONG_SIZE otherwise).
FileResult read_exactly(const char* name, std::uint8_t* buffer, std::size_t size);

// Whose name an output is, which decides what a link standing there means.
enum OutputLinks : int {
    LINKS_FOLLOWED = 0,  // the user's: a symbolic link is followed, a hard-linked file written in place
    LINKS_REPLACED,      // the program's own, in a folder it writes: a link there is replaced
};

// An output being written by the rule above; open it with output_open, give
// it its bytes with output_write and end it with output_close.
struct OutputFile {
    int descriptor;      // -1 once closed or if it never opened
    int lock;            // the writer's lock on the temporary file, or -1
    char* target;        // the name, its links followed for LINKS_FOLLOWED (heap)
    char* temporary;     // the temporary name (heap), or null when written in place
    bool unnamed;        // the temporary file takes its name only at output_close
    bool link_replaced;  // LINKS_REPLACED found a link at the name, which the new file replaces
    FileResult result;   // the first failure so far
};

// Opens `name` for writing by the rule above. On failure (FILE_CANNOT_OPEN)
// nothing is created or changed and `file` holds nothing to close.
FileResult output_open(const char* name, OutputFile* file, OutputLinks links = LINKS_FOLLOWED);

// Appends `size` bytes; a failure is kept for output_close to give, and later
// writes are skipped.
void output_write(OutputFile* file, const void* data, std::size_t size);

// Closes the output and, when it was written under a temporary name, renames
// it over the final name, or removes it after any failure. Gives the first
// failure of the output's writing (FILE_CANNOT_WRITE), if any.
FileResult output_close(OutputFile* file);

// Makes SIGINT, SIGTERM and SIGHUP (SIGINT and SIGTERM on Windows) remove
// the temporary files of the outputs being written before they end the
// process, as they would have ended it; a signal the process ignores stays
// ignored. Each program calls it before its first output is opened.
void remove_temporaries_on_signals();

// Writes `size` bytes as the whole of `name`: output_open, output_write and
// output_close in one; `link_replaced` (which may be null) tells whether a
// link at the name was replaced.
FileResult write_whole_file(const char* name, const void* data, std::size_t size, OutputLinks links = LINKS_FOLLOWED,
                            bool* link_replaced = nullptr);

// Takes an advisory lock (flock) on the folder `folder` ("" for the current
// one), waiting while another holds it, for a program that writes a set of
// outputs there that belong together: every writer of such sets holds it
// while it writes one, so that no set mixes two runs' files. Gives what
// folder_unlock releases: -1, holding nothing, where the folder cannot be
// opened or locked (or the system has no such locks).
int folder_lock(const char* folder);

// Releases a lock from folder_lock; -1 does nothing.
void folder_unlock(int lock);
