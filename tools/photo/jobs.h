// Many photos at once: how many run side by side, and the workers that run
// them.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The stack of each worker thread the jobs start (a lone worker runs on the
// calling thread): explicit, since the system's default (8 MB on Linux) is
// counted whole by an address-space limit however little of it is touched.
constexpr std::size_t kWorkerStackBytes = 2 * 1024 * 1024;

// What a worker holds beyond its photo's file and decoding, measured with
// the project's photos and rounded up: its converter context (0.8 MB, and
// 80 KB for each conversion thread after the first), the prepared picture,
// the preview and the bytes of the seven outputs.
constexpr std::uint64_t kWorkerBytes = 1'300'000;

// The share of the memory budget that workers' own memory may take: -j
// starts no more workers than it holds (always one), so that with the default
// 160 MB budget they add at most 40 MB beside it.
constexpr std::uint64_t kWorkersShare = 4;  // a quarter

// The plan with no more workers than kWorkersShare of `budget` holds at
// kWorkerBytes each (at least one), the cores they leave going to the
// conversions as plan_jobs gives them.
JobPlan fit_to_budget(const JobPlan& plan, unsigned cores, std::uint64_t budget);

// The address space the plan's threads take beyond the calling thread's:
// each worker's stack (none for a lone worker) and the stacks of each
// conversion's own threads, with a guard page each, and each worker's own
// memory (with what the subject gravity's finder takes while it prepares).
std::uint64_t plan_address_space(const JobPlan& plan);

// Runs work(worker, index) for every index below `count`, each once, on
// `workers` threads (worker 0..workers-1, in the calling thread when there
// is only one), handing out the indexes in order as workers come free; gives
// once all are done.
void run_jobs(unsigned workers, std::size_t count, const std::function<void(unsigned worker, std::size_t index)>& work);
