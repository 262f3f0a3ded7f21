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
#include <dirent.h>
#include <pthread.h>
#include <sys/file.h>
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
    const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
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
        char* next = text[0] == '/' ? join_text(text, std::strlen(text), "")
                                    : join_text(path, folder_length(path), text);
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

std::uint64_t temporary_seed(const OutputFile* file) {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           reinterpret_cast<std::uintptr_t>(file);
}

constexpr std::size_t kPrefixLength = sizeof kTemporaryPrefix - 1;

// The reasons a temporary file cannot be made for which writing in place is
// the designed way: a folder that takes no new file, an owner that cannot be
// given. Any other (no space, no inode, no quota, no descriptor) fails the
// output and leaves the old file as it was.
bool in_place_for(int system_error) { return system_error == EACCES || system_error == EPERM; }

#if defined(_WIN32)

void remove_stale_temporaries(char*, std::size_t) {}
int create_unnamed(char*, std::size_t, int) { return -1; }
bool name_unnamed(OutputFile*, int*) { return false; }
constexpr int kInPlaceFlags = kOutputFlags;

#else

constexpr int kInPlaceFlags = kOutputFlags | O_CLOEXEC;

// Whether `name` is a temporary name of this program's: the prefix and
// exactly kTemporaryLetters letters of its alphabet.
bool temporary_name(const char* name) {
    if (std::strncmp(name, kTemporaryPrefix, kPrefixLength) != 0) return false;
    const char* letters = name + kPrefixLength;
    for (int i = 0; i < kTemporaryLetters; ++i)
        if (!letters[i] || !std::strchr(kTemporaryAlphabet, letters[i])) return false;
    return letters[kTemporaryLetters] == '\0';
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporary file `name` of the folder `folder` if it is stale:
// a regular file of this program's pattern, owned by this user, of one name,
// reached by no link, and locked by no writer (each holds a lock on its
// temporary file until it has renamed it).
void remove_if_stale(int folder, const char* name) {
    struct stat named;
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid() || named.st_nlink != 1)
        return;
    const int descriptor = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat opened, again;
    if (fstat(descriptor, &opened) == 0 && same_inode(opened, named) && flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(folder, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(again, opened))
        unlinkat(folder, name, 0);
    close(descriptor);
}

// Looks through the folder of `path` (its first `folder` bytes) for the
// temporary files that runs ended by SIGKILL or a crash left, and removes
// them; a look at every new temporary file, since listing a folder of a
// thousand outputs costs far less than writing one. The name is cut at the
// folder in place and restored.
void remove_stale_temporaries(char* path, std::size_t folder) {
    const char kept = path[folder];
    path[folder] = '\0';
    const int descriptor = open(folder ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    path[folder] = kept;
    if (descriptor < 0) return;
    const int listed = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!listing && listed >= 0) close(listed);
    while (listing) {
        const struct dirent* entry = readdir(listing);
        if (!entry) break;
        if (temporary_name(entry->d_name)) remove_if_stale(descriptor, entry->d_name);
    }
    if (listing) closedir(listing);
    close(descriptor);
}

// Where the system shows this process's descriptors as links to their files.
constexpr char kOwnDescriptors[] = "/proc/self/fd/";

// A file with no name yet in the folder of `path` (its first `folder`
// bytes), where the system makes one; -1 otherwise. Until it is named,
// nothing of it shows in the folder and a process killed meanwhile leaves
// nothing behind.
int create_unnamed(char* path, std::size_t folder, int mode) {
#if defined(O_TMPFILE)
    const char kept = path[folder];
    path[folder] = '\0';
    int descriptor = open(folder ? path : ".", O_TMPFILE | kOutputFlags | O_CLOEXEC, mode);
    path[folder] = kept;
    // Naming it takes its entry in /proc (or a privilege); without one the
    // file is made with a name from the start.
    char own[64];
    std::snprintf(own, sizeof own, "%s%d", kOwnDescriptors, descriptor);
    struct stat info;
    if (descriptor >= 0 && lstat(own, &info) != 0) {
        close(descriptor);
        descriptor = -1;
        errno = EOPNOTSUPP;
    }
    return descriptor;
#else
    (void)path;
    (void)folder;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Takes the writer's lock on its temporary file, on a descriptor of its own
// that is kept until the file is renamed (the one written is closed before,
// so that its failures still fail the output): what tells a live writer's
// file from a stale one. Gives that descriptor, or -1 with the reason.
int hold_while_written(int descriptor) {
    const int lock = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (lock < 0) return -1;
    while (flock(lock, LOCK_EX) != 0)
        if (errno != EINTR) break;
    return lock;
}

// Gives the unnamed file its temporary name; false with the reason.
bool name_unnamed(OutputFile* file, int* system_error) {
    char* letters = file->temporary + folder_length(file->temporary) + kPrefixLength;
    char own[64];
    std::snprintf(own, sizeof own, "%s%d", kOwnDescriptors, file->lock);
    const std::uint64_t seed = temporary_seed(file);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary_letters(letters, seed + static_cast<std::uint64_t>(attempt));
        if (linkat(AT_FDCWD, own, AT_FDCWD, file->temporary, AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    *system_error = errno;
    return false;
}

#endif

// Makes the temporary file beside the output's target, with the mode and
// owner of `old` where there is an old file to take them from; gives its
// descriptor, or -1 with the reason. The name is left in `file->temporary`;
// an unnamed file (file->unnamed) takes it only once it is whole.
int create_temporary(OutputFile* file, const struct stat* old, int* system_error) {
    const std::size_t folder = folder_length(file->target);
    auto* name = static_cast<char*>(heap_take(folder + kPrefixLength + kTemporaryLetters + 1));
    if (!name) {
        *system_error = ENOMEM;
        return -1;
    }
    std::memcpy(name, file->target, folder);
    std::memcpy(name + folder, kTemporaryPrefix, kPrefixLength);
    char* letters = name + folder + kPrefixLength;
    std::memset(letters, kTemporaryAlphabet[0], kTemporaryLetters);
    letters[kTemporaryLetters] = '\0';
    remove_stale_temporaries(name, folder);
    const int mode = old ? kPrivateFileMode : kNewFileMode;
    const SignalsHeld held;
    int descriptor = create_unnamed(name, folder, mode);
    const bool unnamed = descriptor >= 0;
    // Where the system has no unnamed files, a name at once; a reason such as
    // no space is the same for both.
    const std::uint64_t seed = temporary_seed(file);
    for (int attempt = 0; attempt < kTemporaryAttempts && descriptor < 0; ++attempt) {
        temporary_letters(letters, seed + static_cast<std::uint64_t>(attempt));
        descriptor = open(name, kInPlaceFlags | O_CREAT | O_EXCL, mode);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    int lock = -1;
#if !defined(_WIN32)
    if (descriptor >= 0 && (lock = hold_while_written(descriptor)) < 0) {
        // No descriptor for the lock: as no descriptor for the file.
        const int reason = errno;
        close(descriptor);
        if (!unnamed) unlink(name);
        descriptor = -1;
        errno = reason;
    }
#endif
    const bool remembered = descriptor >= 0 && !unnamed && remember_temporary(name);
    if (descriptor >= 0 && old && !take_over(descriptor, *old)) {
        const int reason = errno;
        close(descriptor);
        if (lock >= 0) close(lock);
        if (!unnamed) unlink(name);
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
    file->unnamed = unnamed;
    file->lock = lock;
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
            const std::size_t grown = capacity == 0              ? std::min(max_bytes, kFirstBlock)
                                      : capacity < max_bytes / 2 ? capacity * 2
                                                                 : max_bytes;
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

namespace {

FileResult open_failed(OutputFile* file, const FileResult& result) {
    heap_release(file->target);
    *file = OutputFile{-1, -1, nullptr, nullptr, false, false, result};
    return result;
}

// What stands at an output's name, as the rule for its links sees it.
struct OutputPlace {
    bool exists;       // the name (followed, for LINKS_FOLLOWED) holds a file
    bool replaceable;  // a new file is made beside it and renamed over it
    bool link;         // LINKS_REPLACED: a symbolic link or a file of several hard links, replaced
    struct stat old;   // what the new file takes its mode and owner from, when `exists` and not `link`
    int reason;        // errno of the look, when it failed for another reason than a missing name
};

OutputPlace look_at(const char* target, OutputLinks links) {
    OutputPlace place{};
#if defined(_WIN32)
    (void)links;
    place.exists = stat(target, &place.old) == 0;
#else
    place.exists = (links == LINKS_REPLACED ? lstat(target, &place.old) : stat(target, &place.old)) == 0;
#endif
    const bool absent = !place.exists && errno == ENOENT;
    if (!place.exists && !absent) place.reason = errno;
#if !defined(_WIN32)
    place.link = links == LINKS_REPLACED && place.exists &&
                 (S_ISLNK(place.old.st_mode) || (S_ISREG(place.old.st_mode) && place.old.st_nlink > 1));
#endif
    place.replaceable = absent || place.link || (place.exists && S_ISREG(place.old.st_mode) && place.old.st_nlink == 1);
    return place;
}

}  // namespace

FileResult output_open(const char* name, OutputFile* file, OutputLinks links) {
    *file = OutputFile{-1, -1, nullptr, nullptr, false, false, done()};
    file->target = links == LINKS_FOLLOWED ? follow_links(name) : join_text(name, std::strlen(name), "");
    if (!file->target) return failed(FILE_CANNOT_OPEN, ENOMEM);
    const OutputPlace place = look_at(file->target, links);
    int system_error = 0;
    if (place.replaceable && !device_or_linked(file->target)) {
        const bool take_old = place.exists && !place.link;
        file->descriptor = create_temporary(file, take_old ? &place.old : nullptr, &system_error);
        // Nothing may be written through a link the program replaces, and
        // nothing over an old file for want of room or memory.
        if (file->descriptor < 0 && (!in_place_for(system_error) || place.link))
            return open_failed(file, failed(FILE_CANNOT_OPEN, system_error));
        file->link_replaced = place.link;
    }
    if (file->descriptor < 0) {
#if defined(O_NOFOLLOW)
        const int own_name = links == LINKS_REPLACED ? O_NOFOLLOW : 0;
#else
        const int own_name = 0;
#endif
        file->descriptor = open(file->target, kInPlaceFlags | own_name | O_CREAT | O_TRUNC, kNewFileMode);
        if (file->descriptor < 0) return open_failed(file, failed(FILE_CANNOT_OPEN, errno));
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
        // An unnamed file is named only once it is whole; from then until it
        // is renamed the handler may have to remove it.
        bool named = !file->unnamed;
        if (file->unnamed && file->result.step == FILE_DONE) {
            remember_temporary(file->temporary);
            named = name_unnamed(file, &system_error);
            if (!named) file->result = failed(FILE_CANNOT_WRITE, system_error);
        }
        if (file->result.step == FILE_DONE && !rename_over(file->temporary, file->target, &system_error))
            file->result = failed(FILE_CANNOT_WRITE, system_error);
        if (file->result.step == FILE_DONE && !sync_folder(file->temporary, folder_length(file->temporary)))
            file->result = failed(FILE_CANNOT_WRITE, errno);
        else if (file->result.step != FILE_DONE && named)
            unlink(file->temporary);
        forget_temporary(file->temporary);
    }
    // The writer's lock goes once the temporary name has.
    if (file->lock >= 0) close(file->lock);
    file->lock = -1;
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

FileResult write_whole_file(const char* name, const void* data, std::size_t size, OutputLinks links,
                            bool* link_replaced) {
    OutputFile file;
    const FileResult opened = output_open(name, &file, links);
    if (link_replaced) *link_replaced = false;
    if (opened.step != FILE_DONE) return opened;
    const bool replacing = file.link_replaced;
    output_write(&file, data, size);
    const FileResult closed = output_close(&file);
    if (link_replaced) *link_replaced = replacing && closed.step == FILE_DONE;
    return closed;
}

int folder_lock(const char* folder) {
#if defined(_WIN32)
    (void)folder;
    return -1;
#else
    const int lock = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) return -1;
    while (flock(lock, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        close(lock);
        return -1;
    }
    return lock;
#endif
}

void folder_unlock(int lock) {
#if !defined(_WIN32)
    if (lock >= 0) close(lock);
#else
    (void)lock;
#endif
}
