// The photo tools' memory budget: what a file costs before it is read, what
// an address-space limit leaves, and one budget shared by pictures prepared
// side by side.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "prep/photo_memory.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A device and a file larger than the budget are refused before a byte is
// read (a sparse file of 2 GB reads in no time only if it is never read); a
// file of the budget exactly is read whole; a FIFO is read up to the budget
// and refused beyond it.
TEST(PhotoMemory, RefusesWhatTheBudgetCannotHoldBeforeReadingIt) {
    test_support::ScratchDir scratch("photo_memory");
    const fs::path dir = scratch.path();
    put(dir / "exact", std::string(1000, 'e'));
    { std::ofstream sparse(dir / "sparse", std::ios::binary); }
    fs::resize_file(dir / "sparse", std::uint64_t{2} << 30);
    struct Case {
        const char* what;
        std::string name;
        std::uint64_t budget;
        PhotoReadStep step;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"a file of the budget", (dir / "exact").string(), 1000, PHOTO_READ_DONE, 0},
        {"a file a byte over", (dir / "exact").string(), 999, PHOTO_READ_TOO_LARGE, 1000},
        {"a sparse file of 2 GB", (dir / "sparse").string(), 1000, PHOTO_READ_TOO_LARGE, std::uint64_t{2} << 30},
        {"an endless device", "/dev/zero", 1000, PHOTO_READ_DEVICE, 0},
        {"a missing file", (dir / "missing").string(), 1000, PHOTO_READ_FILE, 0},
        {"a folder", dir.string(), 1000, PHOTO_READ_FILE, 0},
    };
    for (const Case& c : cases) {
        FileBytes bytes;
        const PhotoRead read = read_photo_file(c.name.c_str(), c.budget, &bytes);
        EXPECT_EQ(read.step, c.step) << c.what;
        if (c.step == PHOTO_READ_TOO_LARGE) {
            EXPECT_EQ(read.size, c.size) << c.what;
        }
        EXPECT_EQ(bytes.size, c.step == PHOTO_READ_DONE ? 1000u : 0u) << c.what;
        EXPECT_EQ(bytes.data == nullptr, c.step != PHOTO_READ_DONE) << c.what;
        file_bytes_release(&bytes);
    }
    bool device = false;
    EXPECT_EQ(photo_file_size("/dev/zero", &device), 0u);
    EXPECT_TRUE(device);
    EXPECT_EQ(photo_file_size((dir / "exact").c_str(), &device), 1000u);
    EXPECT_FALSE(device);

    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(photo_file_size(fifo.c_str(), &device), kUncountedBytes);
    for (const std::size_t written : {std::size_t{5000}, std::size_t{5001}}) {
        std::thread writer([&] {
            const int out = open(fifo.c_str(), O_WRONLY);
            const std::string data(written, 'f');
            std::size_t done = 0;
            while (out >= 0 && done < data.size()) {
                const ssize_t n = write(out, data.data() + done, data.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            if (out >= 0) close(out);
        });
        FileBytes bytes;
        const PhotoRead read = read_photo_file(fifo.c_str(), 5000, &bytes);
        writer.join();
        EXPECT_EQ(read.step, written == 5000 ? PHOTO_READ_DONE : PHOTO_READ_TOO_LARGE) << written;
        if (read.step == PHOTO_READ_TOO_LARGE) {
            EXPECT_EQ(read.size, kUncountedBytes);
        }
        EXPECT_EQ(bytes.size, written == 5000 ? 5000u : 0u);
        file_bytes_release(&bytes);
    }
}

// A photo read under a shared budget holds, once read, what it read: a
// regular file its size, a FIFO (which first takes the whole budget) what
// came through it; what is refused unread holds nothing.
TEST(PhotoMemory, AClaimHoldsWhatThePhotoReadOnceItIsRead) {
    test_support::ScratchDir scratch("photo_claim");
    const fs::path dir = scratch.path();
    put(dir / "photo", std::string(1000, 'p'));
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        fs::path name;
        PhotoReadStep step;
        std::uint64_t held;
    };
    const Case cases[] = {
        {"a file", dir / "photo", PHOTO_READ_DONE, 1000},
        {"a FIFO", fifo, PHOTO_READ_DONE, 5000},
        {"a device", "/dev/zero", PHOTO_READ_DEVICE, 0},
        {"a missing file", dir / "missing", PHOTO_READ_FILE, 0},
    };
    for (const Case& c : cases) {
        SharedMemory shared;
        shared.total = 100000;
        std::thread writer;
        if (c.name == fifo) {
            writer = std::thread([&] {
                std::ofstream out(fifo, std::ios::binary);
                out << std::string(5000, 'f');
            });
        }
        SharedMemoryClaim claim;
        FileBytes bytes;
        const PhotoRead read = read_photo_claimed(c.name.c_str(), &shared, &claim, &bytes);
        if (writer.joinable()) writer.join();
        EXPECT_EQ(read.step, c.step) << c.what;
        EXPECT_EQ(claim.held, c.held) << c.what;
        EXPECT_EQ(shared.used, c.held) << c.what;
        file_bytes_release(&bytes);
        claim_end(&claim);
        EXPECT_EQ(shared.used, 0u) << c.what;
    }
}

// The address space the process holds now, from the system's count of its
// pages.
std::uint64_t address_space_now() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// What one thread holds of the address space: the system's default stack of
// 8 MiB and its guard page.
constexpr std::uint64_t kThreadStack = 8 * 1024 * 1024 + 4096;

// Under an address-space limit the budget is lowered to what the limit
// leaves once the process's own address space, a stack for each of the
// program's threads and the image library's three, and 32 MB of room are
// set aside, and marked as lowered; without one, or with room to spare, it
// stays as asked. Each case runs in a child process, where the limit is set.
TEST(PhotoMemory, LowersTheBudgetToWhatTheAddressSpaceLimitLeaves) {
    struct Settled {
        std::uint64_t budget = 0, in_use = 0;
        bool lowered = false;
    };
    const auto budget_under = [](rlim_t limit, std::uint64_t asked, unsigned threads) {
        Settled settled;
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return settled;
        const pid_t child = fork();
        if (child == 0) {
            PrepOptions options = prep_default_options();
            options.max_memory = asked;
            if (limit != RLIM_INFINITY) {
                struct rlimit cap;
                getrlimit(RLIMIT_AS, &cap);
                cap.rlim_cur = limit;
                if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
            }
            const std::uint64_t in_use = address_space_now();
            settle_memory(&options, threads * kThreadStack);
            const std::uint64_t answer[3] = {options.max_memory, options.memory_lowered ? 1u : 0u, in_use};
            _exit(write(pipe_ends[1], answer, sizeof answer) == sizeof answer ? 0 : 3);
        }
        close(pipe_ends[1]);
        std::uint64_t answer[3] = {0, 0, 0};
        const bool got = read(pipe_ends[0], answer, sizeof answer) == sizeof answer;
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            settled = Settled{answer[0], answer[2], answer[1] != 0};
        return settled;
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory fills the address space";
#endif
    struct rlimit now;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &now), 0);
    if (now.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "an address-space limit is set already";
    Settled free = budget_under(RLIM_INFINITY, kDefaultMaxMemory, 1);
    EXPECT_EQ(free.budget, kDefaultMaxMemory);
    EXPECT_FALSE(free.lowered);
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30, kMB = 1'000'000;
    free = budget_under(64 * kGiB, kDefaultMaxMemory, 1);
    EXPECT_EQ(free.budget, kDefaultMaxMemory);
    EXPECT_FALSE(free.lowered);
    for (const unsigned threads : {1u, 5u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Settled tight = budget_under(static_cast<rlim_t>(2 * kGiB), 64 * kGiB, threads);
        EXPECT_TRUE(tight.lowered);
        ASSERT_GT(tight.in_use, 0u);
        // What is set aside beside the address space in use: the stacks and
        // the room, within the little that settling takes on the way.
        const std::uint64_t set_aside = 2 * kGiB - tight.in_use - tight.budget;
        const std::uint64_t stacks = (threads + 3) * kThreadStack;
        EXPECT_GE(set_aside, stacks + 32 * kMB - kMB);
        EXPECT_LE(set_aside, stacks + 32 * kMB + kMB);
    }
    const Settled none = budget_under(static_cast<rlim_t>(1024 * 1024), kDefaultMaxMemory, 1);
    EXPECT_EQ(none.budget, 0u);
    EXPECT_TRUE(none.lowered);
}

// One budget for pictures side by side: a claim takes its file's bytes, the
// gate takes the estimate when it fits beside the others' and ends the
// reading turn, and refuses for now when it does not; what one gives back
// lets the waiting one through. Never more is held than the total.
TEST(PhotoMemory, SharedBudgetLetsEachPictureThroughWhenThereIsRoom) {
    SharedMemory shared;
    shared.total = 100;
    SharedMemoryClaim first;
    claim_start(&first, &shared, 30);
    EXPECT_EQ(shared.used, 30u);
    EXPECT_TRUE(first.reading.owns_lock());
    const PrepGate gate = claim_gate(&first);
    EXPECT_FALSE(gate.admit(gate.context, 101)) << "more than the total";
    EXPECT_TRUE(first.reading.owns_lock()) << "the turn goes on until it is admitted";
    EXPECT_TRUE(gate.admit(gate.context, 70));
    EXPECT_EQ(shared.used, 70u);
    EXPECT_FALSE(first.reading.owns_lock());
    EXPECT_TRUE(gate.admit(gate.context, 50)) << "what it holds already";
    EXPECT_EQ(shared.used, 70u);

    std::atomic<bool> second_through{false};
    std::atomic<std::uint64_t> seen_used{0};
    std::thread second([&] {
        SharedMemoryClaim claim;
        claim_start(&claim, &shared, 10);
        const PrepGate own = claim_gate(&claim);
        while (!own.admit(own.context, 60)) claim_wait(&claim, 60);
        {
            const std::lock_guard<std::mutex> guard(shared.lock);
            seen_used = shared.used;
        }
        second_through = true;
        claim_end(&claim);
    });
    // The second fits its file (10) beside the first's 70, but not its
    // estimate (60): it can only get through once the first gives back.
    for (bool claimed = false; !claimed; std::this_thread::yield()) {
        const std::lock_guard<std::mutex> guard(shared.lock);
        claimed = shared.used == 80;
    }
    EXPECT_FALSE(second_through);
    claim_end(&first);
    second.join();
    EXPECT_TRUE(second_through);
    EXPECT_EQ(seen_used, 60u);
    EXPECT_EQ(shared.used, 0u);
}

}  // namespace
