// Helpers that every test program shares: whole files in and out, and a
// scratch directory of one test's own under the system's temporary directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

// The whole of a file, or nothing if it cannot be read.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file with exactly `bytes`.
inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A new empty directory, removed with all it holds when the object goes. Its
// name is drawn at random and taken only if the directory did not exist, so
// that parallel test programs never share one.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& purpose) {
        std::random_device seed;
        std::error_code error;
        const fs::path temp = fs::temp_directory_path(error);
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = temp / ("vicline-" + purpose + "-" + std::to_string(seed()));
            if (fs::create_directory(candidate, error)) path_ = candidate;
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty if no directory could be made.
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

}  // namespace test_support
