// A small file system of a test's own, mounted for the test and gone after
// it: a tmpfs of a few pages or a few inodes, so that a full disk or a file
// system out of inodes is real. Mounting needs the superuser; a test skips
// with the reason when it cannot mount. Linux only.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class SmallFileSystem {
  public:
    // Mounts a tmpfs with `options` (such as "size=64k" or "nr_inodes=8") on
    // the new folder `where`.
    SmallFileSystem(const std::filesystem::path& where, const std::string& options) : where_(where) {
        std::error_code ignored;
        std::filesystem::create_directory(where_, ignored);
        if (mount("vicline-test", where_.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            reason_ = std::string("cannot mount a tmpfs (") + std::strerror(errno) + "): it needs the superuser";
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted, for the skip.
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return where_; }

  private:
    std::filesystem::path where_;
    bool mounted_ = false;
    std::string reason_;
};

// Fills the file system below `folder` to its last block (`inodes` false)
// or its last inode (true), with files named fill-N; gives how many it made.
inline int fill_up(const std::filesystem::path& folder, bool inodes) {
    int made = 0;
    for (;;) {
        const std::string name = (folder / ("fill-" + std::to_string(made))).string();
        const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0) return made;
        ++made;
        if (!inodes) {
            static const char kBlock[4096] = {};
            for (const std::size_t piece : {sizeof kBlock, std::size_t{1}})
                while (write(file, kBlock, piece) == static_cast<ssize_t>(piece)) {
                }
            close(file);
            return made;
        }
        close(file);
    }
}

}  // namespace test_support
