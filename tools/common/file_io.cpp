#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <csignal>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <system_error>
#else
#include <pthread.h>
#endif

#include "support/heap.h"

#if !defined(O_BINARY)
#define O_BINARY 0
#endif

namespace {

constexpr std::size_t kFirstBlock = 65536;  // doubled as a whole file read needs

// Short, so that the temporary name fits wherever the final name does: a
// name of the system's longest (255 bytes) must still be replaceable.
constexpr char kTemporaryPrefix[] = ".vicline-";
constexpr int kTemporaryLetters = 6;
constexpr char kTemporaryAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTemporaryAttempts = 100;

constexpr int kNewFileMode = 0666;      // before the umask, as fopen creates files
constexpr int kPrivateFileMode = 0600;  // until the old file's mode is given
constexpr int kOutputFlags = O_WRONLY | O_BINARY;

// The system's own bound on the links one path may pass (SYMLOOP_MAX).
constexpr int kMaxLinks = 40;

// The temporary names of the outputs being written, for the signal handler
// to remove: slots that the handler only reads, each a name or null. A name
// is there from before its file is made until after it is renamed or
// removed, with the signals held meanwhile, so that the handler never sees a
// name whose file is not this process's own.
constexpr int kTemporarySlots = 256;  // outputs written at once, one a job
std::atomic<const char*> temporary_slots[kTemporarySlots];

// The signals that end a program from outside and leave it time to clean up.
#if defined(_WIN32)
constexpr int kEndingSignals[] = {SIGINT, SIGTERM};
#else
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

// False when every slot is taken: the output is then written unguarded, as
// it would be without the handler.
bool remember_temporary(const char* name) {
    for (std::atomic<const char*>& slot : temporary_slots) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, name)) return true;
    }
    return false;
}

void forget_temporary(const char* name) {
    for (std::atomic<const char*>& slot : temporary_slots) {
        const char* held = name;
        if (slot.compare_exchange_strong(held, nullptr)) return;
    }
}

// Removes every temporary file, then ends the process by the signal as its
// default action would have.
extern "C" void remove_temporaries_and_end(int signal_number) {
    for (std::atomic<const char*>& slot : temporary_slots) {
        const char* name = slot.load();
        if (name) unlink(name);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Holds the ending signals on this thread for its lifetime, so that a
// temporary file and its slot come and go together.
struct SignalsHeld {
#if defined(_WIN32)
    // Nothing to hold there: the handler runs on a thread of its own.
    SignalsHeld() {}
    ~SignalsHeld() {}
#else
    sigset_t before;
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : kEndingSignals) sigaddset(&held, signal_number);
        pthread_sigmask(SIG_BLOCK, &held, &before);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
#endif
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

FileResult done() { return FileResult{FILE_DONE, 0, 0, 0}; }
FileResult failed(FileStep step, int system_error) { return FileResult{step, system_error, 0, 0}; }

// The length of the folder part of `path`, up to and with its last separator
// (0 for a name in the current folder).
std::size_t folder_length(const char* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i]; ++i) {
#if defined(_WIN32)
        const bool separator = path[i] == '/' || path[i] == '\\' || path[i] == ':';
#else
        const bool separator = path[i] == '/';
#endif
        if (separator) length = i + 1;
    }
    return length;
}

#if defined(_WIN32)

// Links are left to the system there.
char* follow_links(const char* name) { return join_text(name, std::strlen(name), ""); }

bool rename_over(const char* from, const char* to, int* system_error) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    const std::error_condition reason =
        std::error_code(static_cast<int>(GetLastError()), std::system_category()).default_error_condition();
    *system_error = reason.category() == std::generic_category() ? reason.value() : EACCES;
    return false;
}

bool sync_file(int descriptor) { return _commit(descriptor) == 0; }

// A folder cannot be opened to be synchronised there; the system keeps its
// entries.
bool sync_folder(char*, std::size_t) { return true; }

// A file there has no owner and mode to give beyond what the system gives.
bool take_over(int, const struct stat&) { return true; }

// A name such as NUL or AUX is a device there in every folder and with any
// extension, and a file's hard links are not counted by stat: the system's
// own answer tells both.
bool device_or_linked(const char* path) {
    const HANDLE handle =
        CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool in_place = GetFileType(handle) != FILE_TYPE_DISK ||
                          (GetFileInformationByHandle(handle, &information) && information.nNumberOfLinks > 1);
    CloseHandle(handle);
    return in_place;
}

#else

// The text of the link at `path`, from the heap; null if it cannot be read.
char* link_text(const char* path, std::size_t size_hint) {
    for (std::size_t room = std::max<std::size_t>(size_hint + 1, 64);; room *= 2) {
        auto* text = static_cast<char*>(heap_take(room));
        if (!text) return nullptr;
        const ssize_t length = readlink(path, text, room);
        if (length >= 0 && static_cast<std::size_t>(length) < room) {
            text[length] = '\0';
            return text;
        }
        heap_release(text);
        if (length < 0) return nullptr;
    }
}

// The name that `name` leads to once every symbolic link at its end is
// followed (a link's text read relative to the link's folder), from the heap;
// null when the heap refuses. A link that cannot be read, or more links than
// the system follows, end the walk where they are, and opening that name
// then gives the system's reason.
char* follow_links(const char* name) {
    char* path = join_text(name, std::strlen(name), "");
    for (int hop = 0; path && hop < kMaxLinks; ++hop) {
        struct stat info;
        if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char* text = link_text(path, static_cast<std::size_t>(info.st_size));
        if (!text) return path;
        char* next = text[0] == '/' ? join_text(text, std::strlen(text), "") : join_text(path, folder_length(path), text);
        heap_release(text);
        heap_release(path);
        path = next;
    }
    return path;
}

bool sync_file(int descriptor) {
    while (fsync(descriptor) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Brings the entries of the folder of `path` (its first `folder` bytes) to
// the disk, so that a rename is kept by a crash; a folder that cannot be
// opened (one without read permission) or that the file system cannot
// synchronise is left to the system. The name is cut at the folder in place
// and restored, so that nothing is taken from the heap once the file is
// written.
bool sync_folder(char* path, std::size_t folder) {
    const char kept = path[folder];
    path[folder] = '\0';
    const int descriptor = open(folder ? path : ".", O_RDONLY | O_DIRECTORY);
    path[folder] = kept;
    if (descriptor < 0) return true;
    const bool synced = sync_file(descriptor) || errno == EINVAL;
    const int reason = errno;
    close(descriptor);
    errno = reason;
    return synced;
}

bool rename_over(const char* from, const char* to, int* system_error) {
    if (std::rename(from, to) == 0) return true;
    *system_error = errno;
    return false;
}

// Gives the new file the old one's owner and group, where they differ from
// what the new file got, then its mode; false when the system refuses.
bool take_over(int descriptor, const struct stat& old) {
    struct stat now;
    if (fstat(descriptor, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(descriptor, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(descriptor, old.st_mode & 07777) == 0;
}

// stat tells both here.
bool device_or_linked(const char*) { return false; }

#endif

// Letters for a temporary name; only their spread matters, since the name is
// taken only if no file has it.
void temporary_letters(char* letters, std::uint64_t seed) {
    for (int i = 0; i < kTemporaryLetters; ++i) {
        // One step of splitmix64.
        seed += 0x9E3779B97F4A7C15u;
        std::uint64_t mixed = seed;
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
        mixed ^= mixed >> 31;
        letters[i] = kTemporaryAlphabet[mixed % (sizeof kTemporaryAlphabet - 1)];
    }
}

// Creates a new file beside the output's target under a temporary name, with
// the mode and owner of `old` where there is an old file; gives its
// descriptor, or -1 with the reason. The name is left in `file->temporary`.
int create_temporary(OutputFile* file, const struct stat* old, int* system_error) {
    const std::size_t folder = folder_length(file->target);
    constexpr std::size_t kPrefixLength = sizeof kTemporaryPrefix - 1;
    auto* name = static_cast<char*>(heap_take(folder + kPrefixLength + kTemporaryLetters + 1));
    if (!name) {
        *system_error = ENOMEM;
        return -1;
    }
    std::memcpy(name, file->target, folder);
    std::memcpy(name + folder, kTemporaryPrefix, kPrefixLength);
    char* letters = name + folder + kPrefixLength;
    letters[kTemporaryLetters] = '\0';
    const auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      reinterpret_cast<std::uintptr_t>(file);
    int descriptor = -1;
    const SignalsHeld held;
    for (int attempt = 0; attempt < kTemporaryAttempts && descriptor < 0; ++attempt) {
        temporary_letters(letters, seed + static_cast<std::uint64_t>(attempt));
        descriptor = open(name, kOutputFlags | O_CREAT | O_EXCL, old ? kPrivateFileMode : kNewFileMode);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    const bool remembered = descriptor >= 0 && remember_temporary(name);
    if (descriptor >= 0 && old && !take_over(descriptor, *old)) {
        const int reason = errno;
        close(descriptor);
        unlink(name);
        if (remembered) forget_temporary(name);
        descriptor = -1;
        errno = reason;
    }
    if (descriptor < 0) {
        *system_error = errno;
        heap_release(name);
        return -1;
    }
    file->temporary = name;
    return descriptor;
}

}  // namespace

char* join_text(const char* first, std::size_t first_length, const char* second) {
    const std::size_t second_length = std::strlen(second);
    auto* text = static_cast<char*>(heap_take(first_length + second_length + 1));
    if (!text) return nullptr;
    std::memcpy(text, first, first_length);
    std::memcpy(text + first_length, second, second_length + 1);
    return text;
}

FileResult read_whole_file(const char* name, std::size_t max_bytes, FileBytes* bytes) {
    *bytes = FileBytes{nullptr, 0};
    std::FILE* stream = std::fopen(name, "rb");
    if (!stream) return failed(FILE_CANNOT_OPEN, errno);
    FileResult result = done();
    std::size_t capacity = 0;
    for (;;) {
        if (bytes->size == capacity) {
            if (capacity >= max_bytes) {
                // One byte more than allowed tells a file of exactly
                // max_bytes from a larger one.
                if (std::fgetc(stream) == EOF && !std::ferror(stream)) break;
                result = FileResult{FILE_TOO_LARGE, 0, kUncountedBytes, max_bytes};
                break;
            }
            const std::size_t grown =
                capacity == 0 ? std::min(max_bytes, kFirstBlock) : capacity < max_bytes / 2 ? capacity * 2 : max_bytes;
            auto* larger = static_cast<std::uint8_t*>(heap_take(grown));
            if (!larger) {
                result = failed(FILE_CANNOT_READ, ENOMEM);
                break;
            }
            if (bytes->size) std::memcpy(larger, bytes->data, bytes->size);
            heap_release(bytes->data);
            bytes->data = larger;
            capacity = grown;
        }
        errno = 0;
        const std::size_t got = std::fread(bytes->data + bytes->size, 1, capacity - bytes->size, stream);
        bytes->size += got;
        if (std::ferror(stream)) {
            result = failed(FILE_CANNOT_READ, errno ? errno : EIO);
            break;
        }
        if (got == 0 || std::feof(stream)) break;
    }
    std::fclose(stream);
    if (result.step != FILE_DONE) file_bytes_release(bytes);
    return result;
}

void file_bytes_release(FileBytes* bytes) {
    heap_release(bytes->data);
    *bytes = FileBytes{nullptr, 0};
}

FileResult read_exactly(const char* name, std::uint8_t* buffer, std::size_t size) {
    std::FILE* stream = std::fopen(name, "rb");
    if (!stream) return failed(FILE_CANNOT_OPEN, errno);
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, stream);
    const bool longer = got == size && std::fgetc(stream) != EOF;
    FileResult result = done();
    if (std::ferror(stream)) {
        result = failed(FILE_CANNOT_READ, errno ? errno : EIO);
    } else if (got < size || longer) {
        // A longer file says its length where it is a regular file.
        struct stat info;
        std::uint64_t found = got;
        if (longer)
            found = fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode) &&
                            static_cast<std::uint64_t>(info.st_size) > size
                        ? static_cast<std::uint64_t>(info.st_size)
                        : kUncountedBytes;
        result = FileResult{FILE_WRONG_SIZE, 0, found, size};
    }
    std::fclose(stream);
    return result;
}

FileResult output_open(const char* name, OutputFile* file) {
    *file = OutputFile{-1, nullptr, nullptr, done()};
    file->target = follow_links(name);
    if (!file->target) return failed(FILE_CANNOT_OPEN, ENOMEM);
    struct stat old;
    const bool exists = stat(file->target, &old) == 0;
    const bool absent = !exists && errno == ENOENT;
    int system_error = 0;
    const bool replaceable = absent || (exists && S_ISREG(old.st_mode) && old.st_nlink == 1);
    if (replaceable && !device_or_linked(file->target)) {
        file->descriptor = create_temporary(file, exists ? &old : nullptr, &system_error);
        if (file->descriptor < 0 && system_error == ENOMEM) {
            heap_release(file->target);
            *file = OutputFile{-1, nullptr, nullptr, failed(FILE_CANNOT_OPEN, ENOMEM)};
            return file->result;
        }
    }
    if (file->descriptor < 0) {
        file->descriptor = open(file->target, kOutputFlags | O_CREAT | O_TRUNC, kNewFileMode);
        if (file->descriptor < 0) {
            const FileResult result = failed(FILE_CANNOT_OPEN, errno);
            heap_release(file->target);
            *file = OutputFile{-1, nullptr, nullptr, result};
            return result;
        }
    }
    return done();
}

void output_write(OutputFile* file, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0 && file->result.step == FILE_DONE) {
        const auto wrote = write(file->descriptor, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            file->result = failed(FILE_CANNOT_WRITE, wrote == 0 ? EIO : errno);
            break;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

FileResult output_close(OutputFile* file) {
    // A replacement's bytes reach the disk before its name does, so that a
    // crash leaves the old file or the whole new one, never an empty one.
    if (file->temporary && file->descriptor >= 0 && file->result.step == FILE_DONE && !sync_file(file->descriptor))
        file->result = failed(FILE_CANNOT_WRITE, errno);
    if (file->descriptor >= 0 && close(file->descriptor) != 0 && file->result.step == FILE_DONE)
        file->result = failed(FILE_CANNOT_WRITE, errno);
    file->descriptor = -1;
    if (file->temporary) {
        int system_error = 0;
        const SignalsHeld held;
        if (file->result.step == FILE_DONE && !rename_over(file->temporary, file->target, &system_error))
            file->result = failed(FILE_CANNOT_WRITE, system_error);
        if (file->result.step == FILE_DONE && !sync_folder(file->temporary, folder_length(file->temporary)))
            file->result = failed(FILE_CANNOT_WRITE, errno);
        else if (file->result.step != FILE_DONE)
            unlink(file->temporary);
        forget_temporary(file->temporary);
    }
    heap_release(file->temporary);
    heap_release(file->target);
    file->temporary = file->target = nullptr;
    return file->result;
}

void remove_temporaries_on_signals() {
    for (const int signal_number : kEndingSignals) {
#if defined(_WIN32)
        if (std::signal(signal_number, remove_temporaries_and_end) == SIG_IGN) std::signal(signal_number, SIG_IGN);
#else
        struct sigaction action {};
        if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal_number, &action, nullptr);
#endif
    }
}

FileResult write_whole_file(const char* name, const void* data, std::size_t size) {
    OutputFile file;
    const FileResult opened = output_open(name, &file);
    if (opened.step != FILE_DONE) return opened;
    output_write(&file, data, size);
    return output_close(&file);
}
