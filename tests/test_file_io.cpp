// Whole files in and out: a file is read whole up to its limit, and a file
// written replaces the old one only when all of it is written, leaving no
// temporary file behind on any failure.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "prep/file_io.h"
#include "prep_fixtures.h"

namespace fs = std::filesystem;

namespace {

using prep_fixtures::contents;
using prep_fixtures::Scratch;


TEST(FileIo, ReadsWholeFilesUpToTheLimit) {
    Scratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
    const fs::path name = scratch.path / "big";
    std::ofstream(name, std::ios::binary) << big;
    FileBytes bytes;
    int error_number = 0;
    ASSERT_TRUE(file_read(name.c_str(), big.size(), &bytes, &error_number));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data), bytes.size), big);
    file_bytes_release(&bytes);
    EXPECT_FALSE(file_read(name.c_str(), big.size() - 1, &bytes, &error_number));
    EXPECT_EQ(error_number, EFBIG);
    EXPECT_EQ(bytes.data, nullptr);

    const fs::path empty = scratch.path / "empty";
    std::ofstream(empty, std::ios::binary).flush();
    ASSERT_TRUE(file_read(empty.c_str(), 10, &bytes, &error_number));
    EXPECT_EQ(bytes.size, 0u);
    file_bytes_release(&bytes);
}

TEST(FileIo, ReadingGivesTheSystemsReason) {
    Scratch scratch;
    FileBytes bytes;
    int error_number = 0;
    EXPECT_FALSE(file_read((scratch.path / "missing").c_str(), 10, &bytes, &error_number));
    EXPECT_EQ(error_number, ENOENT);
    EXPECT_FALSE(file_read(scratch.path.c_str(), 10, &bytes, &error_number));
    EXPECT_EQ(error_number, EISDIR);
}

TEST(FileIo, ReplaceWritesTheWholeFileWithUsualPermissions) {
    Scratch scratch;
    const fs::path name = scratch.path / "out.ppm";
    std::ofstream(name, std::ios::binary) << "old contents, longer than the new";
    int error_number = 0;
    ASSERT_TRUE(file_replace(name.c_str(), "new", 3, &error_number));
    EXPECT_EQ(contents(name), "new");
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(scratch.files().size(), 1u);
}

// A missing directory, a directory in the way of the name and a full device
// (a file size limit, in a child process): each fails with its reason and
// leaves the directory as it was.
TEST(FileIo, ReplaceLeavesNothingBehindOnFailure) {
    Scratch scratch;
    int error_number = 0;
    EXPECT_FALSE(file_replace((scratch.path / "no" / "such").c_str(), "x", 1, &error_number));
    EXPECT_EQ(error_number, ENOENT);
    fs::create_directory(scratch.path / "taken");
    EXPECT_FALSE(file_replace((scratch.path / "taken").c_str(), "x", 1, &error_number));
    EXPECT_EQ(error_number, EISDIR);
    EXPECT_EQ(scratch.files().size(), 1u);

    const fs::path full = scratch.path / "full";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(100000, 'x');
        int child_error = 0;
        const bool ok = file_replace(full.c_str(), big.data(), big.size(), &child_error);
        _exit(ok ? 0 : child_error == EFBIG ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: written, 1: refused as too large, 2: refused for another reason";
    EXPECT_EQ(scratch.files().size(), 1u);
}

}  // namespace
