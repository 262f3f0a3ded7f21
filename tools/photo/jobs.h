// Many photos at once: how many run side by side, and the workers that run
// them.
#pragma once

#include <cstddef>
#include <functional>

// The most photos run at once that -j takes.
constexpr unsigned kMaxJobs = 1024;

// How the cores are shared: `workers` photos at once, and the threads each
// conversion may use (its options' thread count), so that workers times
// threads stays within the cores.
struct JobPlan {
    unsigned workers;
    unsigned threads_each;
};

// The plan for `photos` photos on `cores` cores (0 when unknown, taken as 1),
// with at most `jobs` photos at once (0 for as many as the cores): never more
// workers than photos, and the cores a smaller batch leaves idle go to the
// conversions.
JobPlan plan_jobs(unsigned cores, unsigned jobs, std::size_t photos);

// Runs work(worker, index) for every index below `count`, each once, on
// `workers` threads (worker 0..workers-1, in the calling thread when there
// is only one), handing out the indexes in order as workers come free; gives
// once all are done.
void run_jobs(unsigned workers, std::size_t count, const std::function<void(unsigned worker, std::size_t index)>& work);
