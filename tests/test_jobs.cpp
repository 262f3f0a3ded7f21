// How vicline-photo shares the cores among its photos, and the workers that
// run them: every photo once, on as many threads as planned.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>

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
        {16, 0, 100, 16, 1},   // as many as the cores by default
        {16, 4, 100, 4, 4},    // fewer photos at once leave the cores to the conversions
        {16, 0, 3, 3, 5},      // never more workers than photos
        {16, 32, 100, 32, 1},  // more than the cores when asked
        {0, 0, 10, 1, 1},      // cores unknown: one
        {8, 0, 0, 1, 8},       // no photo still plans a worker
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

// -j starts no more workers than a quarter of the budget holds at their own
// memory each, always one; the cores they leave go to the conversions.
TEST(Jobs, StartNoMoreWorkersThanTheBudgetHolds) {
    struct Case {
        unsigned cores, jobs;
        std::size_t photos;
        std::uint64_t budget;
        unsigned workers, threads_each;
    };
    constexpr std::uint64_t kMB = 1'000'000;
    const Case cases[] = {
        {16, 160, 160, 160 * kMB, 30, 1},    // the default budget holds 30
        {16, 8, 160, 160 * kMB, 8, 2},       // fewer asked: as asked
        {16, 160, 160, 2 * kMB, 1, 16},      // a tiny budget: one at a time, with every core
        {16, 200, 200, 1000 * kMB, 192, 1},  // a larger budget holds more
    };
    for (const Case& c : cases) {
        const JobPlan plan = fit_to_budget(plan_jobs(c.cores, c.jobs, c.photos), c.cores, c.budget);
        EXPECT_EQ(plan.workers, c.workers) << c.jobs << " jobs, " << c.budget / kMB << " MB";
        EXPECT_EQ(plan.threads_each, c.threads_each) << c.jobs << " jobs, " << c.budget / kMB << " MB";
        EXPECT_LE(plan.workers * kWorkerBytes, std::max(c.budget / kWorkersShare, kWorkerBytes));
    }
}

#if defined(__GLIBC__)
// Workers run on stacks of the stated size, not the system's 8 MB default.
TEST(Jobs, WorkersRunOnStacksOfTheStatedSize) {
    std::mutex lock;
    std::vector<std::size_t> sizes;
    run_jobs(4, 16, [&](unsigned, std::size_t) {
        pthread_attr_t attributes;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
        }
        const std::lock_guard<std::mutex> guard(lock);
        sizes.push_back(size);
    });
    ASSERT_EQ(sizes.size(), 16u);
    for (const std::size_t size : sizes) {
        EXPECT_GE(size, kWorkerStackBytes);
        EXPECT_LT(size, 2 * kWorkerStackBytes);
    }
}
#endif

}  // namespace
