// Replays saved fuzz inputs through the fuzz target's body without libFuzzer,
// linked with the failing test heap. Each input must load or be refused
// without a crash, and must leave no block and no file open: once as it is,
// then once with each of the heap requests it makes failing in turn.
//
// usage: fuzz_replay FILE_OR_DIRECTORY...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

long open_descriptors() {
    long count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Runs one input, failing request `fail_at` (0: none); gives false, with a
// line on the standard error stream, if it kept a block or a file.
bool replay(const fs::path& path, const std::string& bytes, long fail_at, long* requests) {
    fake_heap_reset();
    const long blocks = fake_heap_live_blocks();
    const long descriptors = open_descriptors();
    fake_heap_fail_at(fail_at);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    *requests = fake_heap_requests();
    fake_heap_fail_at(0);
    const long kept_blocks = fake_heap_live_blocks() - blocks;
    const long kept_files = open_descriptors() - descriptors;
    if (kept_blocks == 0 && kept_files == 0) return true;
    std::fprintf(stderr, "%s (request %ld failing): %ld blocks and %ld files kept\n", path.c_str(), fail_at,
                 kept_blocks, kept_files);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "fuzz_replay: no inputs\n");
        return 1;
    }
    long passed = 0, failed = 0;
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        long requests = 0;
        bool ok = replay(path, bytes, 0, &requests);
        const long made = requests;
        for (long n = 1; n <= made; ++n) ok = replay(path, bytes, n, &requests) && ok;
        ++(ok ? passed : failed);
    }
    std::printf("%ld passed, %ld failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
