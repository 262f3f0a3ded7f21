// How vicline-photo shares the cores among its photos, and the workers that
// run them: every photo once, on as many threads as planned.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "photo/jobs.h"

namespace {

TEST(Jobs, ArePlannedWithinTheCores) {
    struct Case {
        unsigned cores, jobs;
        std::size_t photos;
        unsigned workers, threads_each;
    };
    const Case cases[] = {
        {16, 0, 100, 16, 1},  // as many as the cores by default
        {16, 4, 100, 4, 4},   // fewer photos at once leave the cores to the conversions
        {16, 0, 3, 3, 5},     // never more workers than photos
        {16, 32, 100, 32, 1}, // more than the cores when asked
        {0, 0, 10, 1, 1},     // cores unknown: one
        {8, 0, 0, 1, 8},      // no photo still plans a worker
    };
    for (const Case& c : cases) {
        const JobPlan plan = plan_jobs(c.cores, c.jobs, c.photos);
        EXPECT_EQ(plan.workers, c.workers) << c.cores << " " << c.jobs << " " << c.photos;
        EXPECT_EQ(plan.threads_each, c.threads_each) << c.cores << " " << c.jobs << " " << c.photos;
    }
}

TEST(Jobs, RunEveryIndexOnceOnTheirWorkers) {
    for (unsigned workers : {1u, 3u, 8u}) {
        constexpr std::size_t kCount = 200;
        std::vector<std::atomic<int>> runs(kCount);
        std::mutex lock;
        std::set<unsigned> ids;
        std::set<std::thread::id> threads;
        run_jobs(workers, kCount, [&](unsigned worker, std::size_t index) {
            ++runs[index];
            const std::lock_guard<std::mutex> guard(lock);
            ids.insert(worker);
            threads.insert(std::this_thread::get_id());
        });
        for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(runs[i].load(), 1) << i << " with " << workers;
        EXPECT_LE(ids.size(), workers);
        EXPECT_LT(*ids.rbegin(), workers);
        EXPECT_EQ(ids.size(), threads.size()) << "a worker number is one thread";
        if (workers == 1) {
            EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
        }
    }
}

}  // namespace
