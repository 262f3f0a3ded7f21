// Whole files in and out: a file is read whole up to its limit or to exactly
// its size, and every output follows one rule. A regular file is replaced
// through a temporary file with its mode and owner kept, so that a failure
// leaves the old file whole and nothing beside it; links are followed and stay
// links; a device or a file with several hard links is written in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/syscall.h>

#include <random>

#include <functional>
#include <thread>
#include <vector>
#endif

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "common/file_io.h"
#include "support.h"
#if defined(__linux__)
#include "small_file_system.h"
#endif

namespace fs = std::filesystem;

#if !defined(_WIN32)
// What each fsync of this process was given, while a test records them: the
// file's device and number, and whether it is a folder.
struct Synced {
    dev_t device;
    ino_t number;
    bool folder;
};
static std::vector<Synced>* recorded_syncs = nullptr;

// Stands in front of the C library's fsync, records the file, then does the
// real thing.
extern "C" int fsync(int descriptor) {
    struct stat info;
    if (recorded_syncs && fstat(descriptor, &info) == 0)
        recorded_syncs->push_back(Synced{info.st_dev, info.st_ino, S_ISDIR(info.st_mode)});
    return static_cast<int>(syscall(SYS_fsync, descriptor));
}
#endif

namespace {

using test_support::read_file;
using test_support::write_file;

class FileIo : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch_{"file-io"};
    const fs::path dir_ = scratch_.path();

    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // The names in the folder, so that a temporary file left behind shows.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename().string());
        return found;
    }
};

std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 251);
    return bytes;
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(FileIo, ReadsWholeFilesUpToTheLimit) {
    const std::string big = patterned(200000);
    write_file(at("big"), big);
    FileBytes bytes;
    FileResult result = read_whole_file(at("big").c_str(), big.size(), &bytes);
    ASSERT_EQ(result.step, FILE_DONE);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(bytes.data), bytes.size) == big);
    file_bytes_release(&bytes);

    result = read_whole_file(at("big").c_str(), big.size() - 1, &bytes);
    EXPECT_EQ(result.step, FILE_TOO_LARGE);
    EXPECT_EQ(result.wanted_bytes, big.size() - 1);
    EXPECT_EQ(bytes.data, nullptr);

    write_file(at("empty"), "");
    ASSERT_EQ(read_whole_file(at("empty").c_str(), 10, &bytes).step, FILE_DONE);
    EXPECT_EQ(bytes.size, 0u);
    file_bytes_release(&bytes);
}

TEST_F(FileIo, ReadingAMissingFileGivesTheSystemsReason) {
    FileBytes bytes;
    const FileResult whole = read_whole_file(at("missing").c_str(), 10, &bytes);
    EXPECT_EQ(whole.step, FILE_CANNOT_OPEN);
    EXPECT_EQ(whole.system_error, ENOENT);
    std::uint8_t buffer[4];
    const FileResult exact = read_exactly(at("missing").c_str(), buffer, sizeof buffer);
    EXPECT_EQ(exact.step, FILE_CANNOT_OPEN);
    EXPECT_EQ(exact.system_error, ENOENT);
}

// A file one byte either side of the size asked for says what it holds.
TEST_F(FileIo, ReadsExactlyTheSizeAskedFor) {
    const std::string bytes = patterned(400);
    struct Case {
        std::size_t size;
        FileStep step;
        std::uint64_t found;
    };
    for (const Case c : {Case{400, FILE_DONE, 0}, Case{399, FILE_WRONG_SIZE, 399}, Case{401, FILE_WRONG_SIZE, 401},
                         Case{0, FILE_WRONG_SIZE, 0}, Case{4400, FILE_WRONG_SIZE, 4400}}) {
        SCOPED_TRACE(c.size);
        write_file(at("data"), patterned(c.size));
        std::uint8_t buffer[400] = {};
        const FileResult result = read_exactly(at("data").c_str(), buffer, sizeof buffer);
        EXPECT_EQ(result.step, c.step);
        if (c.step == FILE_DONE) {
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(buffer), sizeof buffer) == bytes);
        } else {
            EXPECT_EQ(result.found_bytes, c.found);
            EXPECT_EQ(result.wanted_bytes, 400u);
        }
    }
}

// ---------------------------------------------------------------------------
// Writing: what every platform gives

TEST_F(FileIo, WritesANewFileAndReplacesAnOldOneWhole) {
    const std::string first = patterned(70000), second = "new";
    ASSERT_EQ(write_whole_file(at("out").c_str(), first.data(), first.size()).step, FILE_DONE);
    EXPECT_TRUE(read_file(at("out")) == first);
    ASSERT_EQ(write_whole_file(at("out").c_str(), second.data(), second.size()).step, FILE_DONE);
    EXPECT_EQ(read_file(at("out")), second);
    EXPECT_EQ(names(), std::set<std::string>{"out"});
}

TEST_F(FileIo, AnOutputTakesItsBytesInPieces) {
    OutputFile file;
    ASSERT_EQ(output_open(at("out").c_str(), &file).step, FILE_DONE);
    output_write(&file, "P6\n", 3);
    output_write(&file, "", 0);
    output_write(&file, "rows", 4);
    EXPECT_EQ(output_close(&file).step, FILE_DONE);
    EXPECT_EQ(read_file(at("out")), "P6\nrows");
    EXPECT_EQ(names(), std::set<std::string>{"out"});
}

TEST_F(FileIo, AnOutputInAMissingFolderIsNotOpened) {
    const FileResult result = write_whole_file(at("no/such").c_str(), "x", 1);
    EXPECT_EQ(result.step, FILE_CANNOT_OPEN);
    EXPECT_EQ(result.system_error, ENOENT);
    EXPECT_TRUE(names().empty());
}

#if !defined(_WIN32)

// ---------------------------------------------------------------------------
// Writing: the rest of the rule, where POSIX gives modes, owners and links

// The user "nobody", who owns no file here.
constexpr uid_t kOtherUser = 65534;

struct stat status_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

TEST_F(FileIo, AFolderGivesANameOfItsOwnNoOutput) {
    fs::create_directory(at("taken"));
    const FileResult result = write_whole_file(at("taken").c_str(), "x", 1);
    EXPECT_EQ(result.step, FILE_CANNOT_OPEN);
    EXPECT_EQ(result.system_error, EISDIR);
    EXPECT_EQ(names(), std::set<std::string>{"taken"});
}

TEST_F(FileIo, ReadingAFolderFailsOnceItIsOpen) {
    FileBytes bytes;
    const FileResult result = read_whole_file(dir_.c_str(), 10, &bytes);
    EXPECT_EQ(result.step, FILE_CANNOT_READ);
    EXPECT_EQ(result.system_error, EISDIR);
}

// A pipe cannot say how long it is: a longer one holds "more".
TEST_F(FileIo, ALongerPipeHoldsAnUncountedSize) {
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    std::thread writer([&] { write_file(at("pipe"), patterned(500)); });
    std::uint8_t buffer[400];
    const FileResult result = read_exactly(at("pipe").c_str(), buffer, sizeof buffer);
    writer.join();
    EXPECT_EQ(result.step, FILE_WRONG_SIZE);
    EXPECT_EQ(result.found_bytes, kUncountedBytes);
}

TEST_F(FileIo, ANewFileGetsTheUsualMode) {
    ASSERT_EQ(write_whole_file(at("out").c_str(), "new", 3).step, FILE_DONE);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status_of(at("out")).st_mode & 07777, 0666 & ~mask);
}

// The old file is replaced, not written over (it has a new file number), and
// the new one keeps its mode, even one that the umask would not give.
TEST_F(FileIo, AReplacedFileKeepsItsMode) {
    // With the set-user, set-group and sticky bits too, which a new file
    // never has and fchown clears.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}, mode_t{0604}, mode_t{04755},
                              mode_t{02750}, mode_t{01644}}) {
        SCOPED_TRACE(mode);
        write_file(at("out"), "old contents");
        ASSERT_EQ(chmod(at("out").c_str(), mode), 0);
        const ino_t old_number = status_of(at("out")).st_ino;
        ASSERT_EQ(write_whole_file(at("out").c_str(), "new", 3).step, FILE_DONE);
        EXPECT_EQ(read_file(at("out")), "new");
        const struct stat info = status_of(at("out"));
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_NE(info.st_ino, old_number);
        EXPECT_EQ(names(), std::set<std::string>{"out"});
        fs::remove(at("out"));
    }
}

// Only the superuser can give a file to someone else. The owner and the
// group are each kept, also where only one of them is another's.
TEST_F(FileIo, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser, to give the old file another owner";
    const struct {
        uid_t user;
        gid_t group;
    } owners[] = {{kOtherUser, kOtherUser}, {0, kOtherUser}, {kOtherUser, 0}};
    for (const auto& owner : owners) {
        SCOPED_TRACE(std::to_string(owner.user) + ":" + std::to_string(owner.group));
        write_file(at("out"), "old");
        ASSERT_EQ(chown(at("out").c_str(), owner.user, owner.group), 0);
        ASSERT_EQ(write_whole_file(at("out").c_str(), "new", 3).step, FILE_DONE);
        const struct stat info = status_of(at("out"));
        EXPECT_EQ(info.st_uid, owner.user);
        EXPECT_EQ(info.st_gid, owner.group);
        EXPECT_EQ(read_file(at("out")), "new");
        fs::remove(at("out"));
    }
}

// A link stays a link, with its own text; the file it leads to is replaced,
// however many links and folders lie on the way, and made if it is missing.
TEST_F(FileIo, ALinkedOutputIsReplacedThroughTheLink) {
    fs::create_directory(at("sub"));
    struct Case {
        const char* name;
        const char* link;     // the output name given, a link
        const char* text;     // what the link says
        const char* target;   // the file written, below the scratch folder
        const char* further;  // a second link on the way, if any: its name and text
        const char* further_text;
    };
    for (const Case c : {Case{"relative", "out", "target", "target", nullptr, nullptr},
                         Case{"into a folder", "out", "sub/target", "sub/target", nullptr, nullptr},
                         Case{"relative to its own folder", "sub/out", "../target", "target", nullptr, nullptr},
                         Case{"through two links", "out", "sub/middle", "target", "sub/middle", "../target"},
                         Case{"to a missing file", "out", "sub/new", "sub/new", nullptr, nullptr}}) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "to a missing file") write_file(at(c.target), "old");
        fs::create_symlink(c.text, at(c.link));
        if (c.further) fs::create_symlink(c.further_text, at(c.further));
        ASSERT_EQ(write_whole_file(at(c.link).c_str(), "new", 3).step, FILE_DONE);
        EXPECT_TRUE(fs::is_symlink(at(c.link)));
        EXPECT_EQ(fs::read_symlink(at(c.link)).string(), c.text);
        EXPECT_FALSE(fs::is_symlink(at(c.target)));
        EXPECT_EQ(read_file(at(c.target)), "new");
        fs::remove(at(c.link));
        if (c.further) fs::remove(at(c.further));
        fs::remove(at(c.target));
        EXPECT_EQ(names(), std::set<std::string>{"sub"});
        EXPECT_TRUE(fs::is_empty(at("sub")));
    }
}

TEST_F(FileIo, AnAbsoluteLinkIsFollowed) {
    write_file(at("target"), "old");
    fs::create_symlink(fs::absolute(at("target")), at("out"));
    ASSERT_EQ(write_whole_file(at("out").c_str(), "new", 3).step, FILE_DONE);
    EXPECT_TRUE(fs::is_symlink(at("out")));
    EXPECT_EQ(read_file(at("target")), "new");
}

TEST_F(FileIo, ALoopOfLinksIsNotOpened) {
    fs::create_symlink("b", at("a"));
    fs::create_symlink("a", at("b"));
    const FileResult result = write_whole_file(at("a").c_str(), "x", 1);
    EXPECT_EQ(result.step, FILE_CANNOT_OPEN);
    EXPECT_EQ(result.system_error, ELOOP);
    EXPECT_EQ(names(), (std::set<std::string>{"a", "b"}));
}

// The other names of the file see what was written: it is the same file.
TEST_F(FileIo, AHardLinkedOutputIsWrittenInPlace) {
    write_file(at("out"), "old contents");
    fs::create_hard_link(at("out"), at("other"));
    const ino_t number = status_of(at("out")).st_ino;
    ASSERT_EQ(write_whole_file(at("out").c_str(), "new", 3).step, FILE_DONE);
    EXPECT_EQ(read_file(at("other")), "new");
    EXPECT_EQ(status_of(at("out")).st_ino, number);
    EXPECT_EQ(status_of(at("out")).st_nlink, 2u);
}

TEST_F(FileIo, ADeviceIsWrittenInPlace) {
    const FileResult null = write_whole_file("/dev/null", "x", 1);
    EXPECT_EQ(null.step, FILE_DONE);
    EXPECT_TRUE(S_ISCHR(status_of("/dev/null").st_mode));
    // Written in place, a full device fails at the write, not at the open.
    const FileResult full = write_whole_file("/dev/full", "x", 1);
    EXPECT_EQ(full.step, FILE_CANNOT_WRITE);
    EXPECT_EQ(full.system_error, ENOSPC);
    fs::create_symlink("/dev/null", at("null"));
    EXPECT_EQ(write_whole_file(at("null").c_str(), "x", 1).step, FILE_DONE);
    EXPECT_TRUE(fs::is_symlink(at("null")));
}

// A full device stands in as a limit on the file size, in a child process.
TEST_F(FileIo, AFailedWriteLeavesTheOldFileWholeAndNothingBeside) {
    const std::string old = patterned(3000);
    write_file(at("out"), old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big = patterned(100000);
        const FileResult result = write_whole_file(at("out").c_str(), big.data(), big.size());
        _exit(result.step == FILE_CANNOT_WRITE && result.system_error == EFBIG ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "1: refused as too large, 2: written, or refused for another reason";
    EXPECT_TRUE(read_file(at("out")) == old);
    EXPECT_EQ(names(), std::set<std::string>{"out"});
}

// The longest name the system takes (255 bytes) still leaves room beside it
// for the temporary name, a new file as well as an old one.
TEST_F(FileIo, ALongNameIsWrittenAndReplaced) {
    for (const std::size_t length : {std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name = at(std::string(length, 'n'));
        ASSERT_EQ(write_whole_file(name.c_str(), "first", 5).step, FILE_DONE);
        ASSERT_EQ(write_whole_file(name.c_str(), "second", 6).step, FILE_DONE);
        EXPECT_EQ(read_file(name), "second");
        EXPECT_EQ(names().size(), 1u);
        fs::remove(name);
    }
}

// A replacement's bytes reach the disk before its name is given them, and
// the folder after, so that a crash leaves the old file or the new one
// whole: a new name as well as an old one.
TEST_F(FileIo, AReplacementIsOnTheDiskBeforeItsNameAndTheFolderAfter) {
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "an old file replaced" : "a new file");
        if (replacing) write_file(at("out"), "old");
        std::vector<Synced> synced;
        recorded_syncs = &synced;
        const FileResult result = write_whole_file(at("out").c_str(), "new", 3);
        recorded_syncs = nullptr;
        ASSERT_EQ(result.step, FILE_DONE);
        const struct stat file = status_of(at("out")), folder = status_of(dir_.string());
        auto index_of = [&](const struct stat& info, bool is_folder) {
            for (std::size_t i = 0; i < synced.size(); ++i)
                if (synced[i].device == info.st_dev && synced[i].number == info.st_ino && synced[i].folder == is_folder)
                    return static_cast<long>(i);
            return -1L;
        };
        const long file_synced = index_of(file, false), folder_synced = index_of(folder, true);
        EXPECT_GE(file_synced, 0) << "the file was never synchronised";
        EXPECT_GE(folder_synced, 0) << "the folder was never synchronised";
        EXPECT_LT(file_synced, folder_synced);
        fs::remove(at("out"));
    }
}

// An output interrupted by SIGINT, SIGTERM or SIGHUP while it is written, in
// a child process that has written many outputs before (more than the
// outputs it writes at once): the temporary file goes, the old file and the
// finished outputs stay whole, and the process still ends by the signal.
TEST_F(FileIo, AnEndingSignalRemovesTheTemporaryFile) {
    constexpr int kEarlierOutputs = 300;
    const std::string old = patterned(3000);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        write_file(at("out"), old);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(signal_number, SIG_DFL);
            remove_temporaries_on_signals();
            // The names written are kept, as a program keeps them, in
            // memory that the names of finished temporary files had.
            std::vector<std::string> written;
            for (int n = 0; n < kEarlierOutputs; ++n) {
                written.push_back(at("earlier" + std::to_string(n)));
                if (write_whole_file(written.back().c_str(), "e", 1).step != FILE_DONE) _exit(4);
            }
            OutputFile file;
            if (output_open(at("out").c_str(), &file).step != FILE_DONE) _exit(2);
            const std::string part = patterned(1000);
            output_write(&file, part.data(), part.size());
            if (write(ready[1], "w", 1) != 1) _exit(3);
            for (;;) pause();
        }
        close(ready[1]);
        char said = 0;
        ASSERT_EQ(read(ready[0], &said, 1), 1) << "the child did not get to write";
        close(ready[0]);
        std::set<std::string> finished{"out"};
        for (int n = 0; n < kEarlierOutputs; ++n) finished.insert("earlier" + std::to_string(n));
        // Where the system has unnamed files the temporary file shows only
        // at its rename; elsewhere it stands beside the old one.
        EXPECT_LE(names().size(), finished.size() + 1);
        kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
        EXPECT_TRUE(read_file(at("out")) == old);
        EXPECT_EQ(names(), finished);
        for (int n = 0; n < kEarlierOutputs; ++n) fs::remove(at("earlier" + std::to_string(n)));
    }
}

// A signal the process was started ignoring (as nohup starts it) stays
// ignored; the others are caught.
TEST_F(FileIo, AnIgnoredSignalStaysIgnored) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGHUP, SIG_IGN);
        signal(SIGTERM, SIG_DFL);
        remove_temporaries_on_signals();
        struct sigaction hup {
        }, term{};
        sigaction(SIGHUP, nullptr, &hup);
        sigaction(SIGTERM, nullptr, &term);
        _exit(hup.sa_handler == SIG_IGN && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs `body` in a child process as another user, where this process is the
// superuser (who passes every permission); gives the child's exit status, or
// -1 if it could not become that user.
int as_other_user(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) _exit(255);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

int write_new(const std::string& name) { return write_whole_file(name.c_str(), "new", 3).step == FILE_DONE ? 0 : 1; }

// A writable file in a folder that takes no new file: written in place.
TEST_F(FileIo, AFileInAFolderWithoutWritePermissionIsWrittenInPlace) {
    write_file(at("out"), "old contents");
    ASSERT_EQ(chmod(at("out").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const ino_t number = status_of(at("out")).st_ino;
    const int status = as_other_user([&] { return write_new(at("out")); });
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(status, 0) << "1: not written, -1: could not become another user";
    EXPECT_EQ(read_file(at("out")), "new");
    EXPECT_EQ(status_of(at("out")).st_ino, number);
    EXPECT_EQ(names(), std::set<std::string>{"out"});
}

// A writable file of another owner, in a folder that takes new files: the
// temporary file cannot be given that owner, so the file is written in place
// and keeps it.
TEST_F(FileIo, AFileWhoseOwnerCannotBeGivenIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser, to make a file of another owner";
    write_file(at("out"), "old contents");
    ASSERT_EQ(chmod(at("out").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    const ino_t number = status_of(at("out")).st_ino;
    const int status = as_other_user([&] { return write_new(at("out")); });
    EXPECT_EQ(status, 0) << "1: not written, -1: could not become another user";
    const struct stat info = status_of(at("out"));
    EXPECT_EQ(read_file(at("out")), "new");
    EXPECT_EQ(info.st_ino, number);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(names(), std::set<std::string>{"out"});
}

// A name the program makes itself never leads outside its folder: a symbolic
// link (to a file or to nothing) or a hard link standing at it is replaced by
// the new file, and what it led to keeps its bytes, mode and owner.
TEST_F(FileIo, AProgramsOwnNameReplacesALinkAndLeavesWhatItLedToAlone) {
    test_support::ScratchDir outside_dir("outside");
    ASSERT_FALSE(outside_dir.path().empty());
    const std::string outside = (outside_dir.path() / "precious").string();
    const bool root = geteuid() == 0;
    enum Standing { SYMBOLIC, DANGLING, HARD, PLAIN };
    for (const Standing standing : {SYMBOLIC, DANGLING, HARD, PLAIN}) {
        SCOPED_TRACE(standing);
        fs::remove(outside);
        if (standing != DANGLING) {
            write_file(outside, "precious bytes");
            ASSERT_EQ(chmod(outside.c_str(), 0640), 0);
            if (root) {
                ASSERT_EQ(chown(outside.c_str(), kOtherUser, kOtherUser), 0);
            }
        }
        struct stat before {};
        if (standing != DANGLING) before = status_of(outside);
        if (standing == SYMBOLIC || standing == DANGLING) fs::create_symlink(outside, at("out"));
        if (standing == HARD) fs::create_hard_link(outside, at("out"));
        if (standing == PLAIN) write_file(at("out"), "old");
        bool replaced = standing == PLAIN;  // the opposite of what is expected
        ASSERT_EQ(write_whole_file(at("out").c_str(), "new", 3, LINKS_REPLACED, &replaced).step, FILE_DONE);
        EXPECT_EQ(replaced, standing != PLAIN);
        const struct stat output = status_of(at("out"));
        EXPECT_TRUE(S_ISREG(output.st_mode));
        EXPECT_EQ(output.st_nlink, 1u);
        EXPECT_EQ(read_file(at("out")), "new");
        if (standing == DANGLING) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "the link's target was made";
        } else if (standing != PLAIN) {
            const struct stat after = status_of(outside);
            EXPECT_EQ(read_file(outside), "precious bytes");
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_nlink, 1u);
            // The new file is the program's, not a copy of what the link led to.
            EXPECT_NE(output.st_mode & 07777, 0640u);
        }
        EXPECT_EQ(names(), std::set<std::string>{"out"});
        fs::remove(at("out"));
    }
}

// Where the folder takes no new file, a link at a program's own name cannot
// be replaced, and is not written through either.
TEST_F(FileIo, ALinkAtAProgramsOwnNameIsNotWrittenThroughWhenItCannotBeReplaced) {
    test_support::ScratchDir outside_dir("outside");
    const std::string outside = (outside_dir.path() / "precious").string();
    write_file(outside, "precious bytes");
    ASSERT_EQ(chmod(outside.c_str(), 0666), 0);
    ASSERT_EQ(chmod(outside_dir.path().c_str(), 0777), 0);
    fs::create_symlink(outside, at("out"));
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const int status = as_other_user([&] {
        const FileResult result = write_whole_file(at("out").c_str(), "new", 3, LINKS_REPLACED);
        return result.step == FILE_CANNOT_OPEN && result.system_error == EACCES ? 0 : 1;
    });
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(status, 0) << "1: written or refused for another reason, -1: could not become another user";
    EXPECT_EQ(read_file(outside), "precious bytes");
    EXPECT_TRUE(fs::is_symlink(at("out")));
}

// Runs `body` in a child process, as a later run of a program: gives its exit
// status, or -1.
int in_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// What a run ended by SIGKILL or a crash leaves, and what only looks like
// it: the next output into the folder removes the stale temporary files
// and nothing else.
TEST_F(FileIo, AnOutputRemovesTheStaleTemporaryFilesOfItsFolderAndNothingElse) {
    test_support::ScratchDir outside_dir("outside");
    const std::string outside = (outside_dir.path() / "precious").string();
    write_file(outside, "precious bytes");
    struct Planted {
        const char* name;
        bool removed;
    };
    const bool root = geteuid() == 0;
    std::vector<Planted> planted = {
        {".vicline-abc123", true},    // a writer's, ended before its rename
        {".vicline-zzzzzz", false},   // a live writer's: locked
        {".vicline-lnk000", false},   // a symbolic link
        {".vicline-hard00", false},   // a file of two names
        {".vicline-dir000", false},   // a folder
        {".vicline-abc", false},      // not the pattern: too short,
        {".vicline-abcdefg", false},  // too long,
        {".vicline-ABCDEF", false},   // other letters,
        {"vicline-abcdef", false},    // not hidden
    };
    if (root) planted.push_back({".vicline-other0", false});  // another user's
    for (const Planted& p : planted) write_file(at(p.name), "stale");
    fs::remove(at(".vicline-lnk000"));
    fs::create_symlink(outside, at(".vicline-lnk000"));
    fs::remove(at(".vicline-hard00"));
    fs::create_hard_link(outside, at(".vicline-hard00"));
    fs::remove(at(".vicline-dir000"));
    fs::create_directory(at(".vicline-dir000"));
    if (root) {
        ASSERT_EQ(chown(at(".vicline-other0").c_str(), kOtherUser, kOtherUser), 0);
    }
    const int live = open(at(".vicline-zzzzzz").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    EXPECT_EQ(in_child([&] { return write_new(at("out")); }), 0);
    close(live);
    for (const Planted& p : planted) EXPECT_EQ(fs::exists(fs::symlink_status(at(p.name))), !p.removed) << p.name;
    EXPECT_EQ(read_file(outside), "precious bytes");
    EXPECT_EQ(read_file(at("out")), "new");
}

// Runs killed at random moments while they write large outputs (once the
// first is whole, so that a kill falls mid-write): the next run into the
// folder leaves only the output.
TEST_F(FileIo, AfterRunsKilledMidWriteTheNextLeavesNoTemporaryFile) {
    constexpr int kTrials = 40;
    const std::string big = patterned(4 << 20);
    std::mt19937 random(12345);
    int left_behind = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            remove_temporaries_on_signals();
            for (bool told = false;; told = true) {
                if (write_whole_file(at("out").c_str(), big.data(), big.size()).step != FILE_DONE) _exit(2);
                if (!told && write(ready[1], "w", 1) != 1) _exit(3);
            }
        }
        close(ready[1]);
        char said = 0;
        ASSERT_EQ(read(ready[0], &said, 1), 1) << "the child did not write";
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        left_behind += static_cast<int>(names().size()) - 1;
    }
    RecordProperty("temporary_files_left_by_the_kills", left_behind);
    EXPECT_EQ(in_child([&] { return write_new(at("out")); }), 0);
    EXPECT_EQ(names(), std::set<std::string>{"out"});
    EXPECT_EQ(read_file(at("out")), "new");
}

#if defined(__linux__)
// Without /proc an unnamed file could not be named: the new file is then
// made under its temporary name from the start, and still replaces the old
// one whole. In a child process with a mount namespace of its own.
TEST_F(FileIo, WithoutProcTheNewFileIsNamedFromTheStartAndReplacesTheOldOne) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser, to hide /proc in a mount namespace of its own";
    write_file(at("out"), "old contents");
    const int status = in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0)
            return 2;
        struct stat info;
        if (lstat("/proc/self/fd", &info) == 0) return 3;
        return write_new(at("out"));
    });
    if (status == 2) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(status, 0) << "1: not written, 3: /proc still there";
    EXPECT_EQ(read_file(at("out")), "new");
    EXPECT_EQ(names(), std::set<std::string>{"out"});
}
#endif

#if defined(__linux__)
// A file system with no block or no inode left for the new file: the output
// fails, under either rule for its links, and the old file stays as it was,
// with nothing beside it.
TEST_F(FileIo, NoSpaceOrNoInodeForTheNewFileLeavesTheOldOneAsItWas) {
    const std::string old = patterned(2709);
    const std::string replacement = patterned(12288 + 5000);
    for (const bool inodes : {false, true}) {
        for (const OutputLinks links : {LINKS_FOLLOWED, LINKS_REPLACED}) {
            SCOPED_TRACE(std::string(inodes ? "no inode" : "no space") + (links ? ", own name" : ", user's name"));
            test_support::SmallFileSystem small(dir_ / (inodes ? "inodes" : "space"),
                                                inodes ? "nr_inodes=6" : "size=64k");
            if (!small.mounted()) GTEST_SKIP() << small.reason();
            const std::string name = (small.path() / "out").string();
            write_file(name, old);
            ASSERT_EQ(read_file(name), old);
            test_support::fill_up(small.path(), inodes);
            std::set<std::string> before;
            for (const auto& entry : fs::directory_iterator(small.path())) before.insert(entry.path().filename());
            const FileResult result = write_whole_file(name.c_str(), replacement.data(), replacement.size(), links);
            EXPECT_NE(result.step, FILE_DONE);
            EXPECT_EQ(result.system_error, ENOSPC);
            EXPECT_TRUE(read_file(name) == old) << "the old file was changed";
            std::set<std::string> after;
            for (const auto& entry : fs::directory_iterator(small.path())) after.insert(entry.path().filename());
            EXPECT_EQ(after, before);
        }
    }
}
#endif

#endif  // !defined(_WIN32)

}  // namespace
