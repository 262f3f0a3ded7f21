/*
 * Divides the cores between photos and conversions, then lets the workers draw indexes from one
 * shared atomic counter until it passes the count.
 */
#include "photo/jobs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

JobPlan plan_jobs(unsigned cores, unsigned jobs, std::size_t photos) {
    const unsigned usable = std::max(cores, 1u);
    const unsigned wanted = jobs == 0 ? usable : jobs;
    const auto workers = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, photos)));
    // With 8 cores, 3 photos and jobs 0, 3 workers get 8 / 3 = 2 threads each; 16 workers would
    // get 0, raised to 1.
    return JobPlan{workers, std::max(1u, usable / workers)};
}

void run_jobs(unsigned workers, std::size_t count, const std::function<void(unsigned worker, std::size_t index)>& work) {
    std::atomic<std::size_t> next{0};
    auto worker = [&](unsigned id) {
        for (std::size_t index = next++; index < count; index = next++) work(id, index);
    };
    if (workers <= 1) {
        worker(0);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (unsigned id = 0; id < workers; ++id) threads.emplace_back(worker, id);
    for (std::thread& thread : threads) thread.join();
}
