// Running a program as a user runs it, for the tests of the four programs:
// in a child process of its own, in a folder, with standard input empty and
// standard output caught, sent to a full device or closed. POSIX only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace test_support {

// Bounds that only a hung run reaches: a full conversion takes seconds, even
// under the sanitizers; a refusal is instant.
constexpr double kConversionTimeout = 300;
constexpr double kRefusalTimeout = 20;

enum StandardOutput {
    OUTPUT_CAUGHT,  // into a file, given back
    OUTPUT_FULL,    // /dev/full: every write fails, no room left
    OUTPUT_CLOSED,  // no descriptor 1 at all
};

struct ProcessRun {
    int status = -1;  // exit status, or -1 after a signal or the timeout
    int signal = 0;   // the signal that ended it, or 0
    bool timed_out = false;
    long peak_kilobytes = 0;  // the program's peak resident memory
    std::string errors;       // what it wrote on standard error
    std::string output;       // what it wrote on standard output, when caught
};

// Runs `binary` with `args` in the folder `dir`, its standard error (and
// output) caught in files in `scratch`, which must be another folder;
// `meanwhile` runs in this process while the program runs, given its process
// number. A program still
// running after `timeout` seconds is killed.
inline ProcessRun run_process(const std::string& binary, const std::vector<std::string>& args,
                              const std::filesystem::path& dir, const std::filesystem::path& scratch, double timeout,
                              StandardOutput standard_output = OUTPUT_CAUGHT,
                              const std::function<void(pid_t child)>& meanwhile = {}) {
    const std::filesystem::path errors_path = scratch / "stderr";
    const std::filesystem::path output_path = scratch / "stdout";
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int output = standard_output == OUTPUT_FULL
                               ? open("/dev/full", O_WRONLY)
                               : open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_RDWR);
        if (errors < 0 || output < 0 || nothing < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(errors, 2);
        dup2(nothing, 0);
        dup2(output, 1);
        if (standard_output == OUTPUT_CLOSED) close(1);
        for (const int descriptor : {errors, output, nothing})
            if (descriptor > 2) close(descriptor);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    ProcessRun result;
    if (child < 0) return result;
    if (meanwhile) meanwhile(child);
    int wait_status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t done = wait4(child, &wait_status, WNOHANG, &usage);
        if (done == child) break;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() > timeout) {
            kill(child, SIGKILL);
            wait4(child, &wait_status, 0, &usage);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    result.peak_kilobytes = usage.ru_maxrss;
    if (!result.timed_out && WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    if (!result.timed_out && WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    result.errors = read_file(errors_path);
    if (standard_output == OUTPUT_CAUGHT) result.output = read_file(output_path);
    return result;
}

// A scratch folder of one test's own: the program runs in its folder "work",
// and what the program prints is caught beside that.
class WorkFolderTest : public ::testing::Test {
  protected:
    explicit WorkFolderTest(const std::string& purpose) : scratch_(purpose) {}

    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        std::filesystem::create_directory(dir_);
    }

    ScratchDir scratch_;
    const std::filesystem::path root_ = scratch_.path();
    const std::filesystem::path dir_ = root_ / "work";
};

}  // namespace test_support
