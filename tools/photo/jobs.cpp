/*
 * Splits the cores between photos worked on side by side and the threads within each, shrinks that
 * split to a memory budget, estimates the address space it takes, and runs the work on pthreads.
 * The running workers share one atomic counter, from which each draws its next index until `count`
 * is reached.
 */
#include "photo/jobs.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "subject/subject.h"
#include "vicline.h"

namespace {

// The guard page the system puts below each thread's stack.
std::uint64_t guard_bytes() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

struct WorkerStart {
    const std::function<void(unsigned)>* body;
    unsigned id;
};

void* worker_main(void* argument) {
    const auto* start = static_cast<const WorkerStart*>(argument);
    (*start->body)(start->id);
    return nullptr;
}

}  // namespace

// A `jobs` of 0 asks for one worker per core. With 8 cores and 3 photos that gives 3 workers of 8
// / 3 = 2 threads each; with no photos there is still 1 worker.
JobPlan plan_jobs(unsigned cores, unsigned jobs, std::size_t photos) {
    const unsigned usable = std::max(cores, 1u);
    const unsigned wanted = jobs == 0 ? usable : jobs;
    const auto workers = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, photos)));
    return JobPlan{workers, std::max(1u, usable / workers)};
}

JobPlan fit_to_budget(const JobPlan& plan, unsigned cores, std::uint64_t budget) {
    // At least 1, since plan_jobs would take 0 as one worker per core.
    const std::uint64_t most = std::max<std::uint64_t>(1, budget / kWorkersShare / kWorkerBytes);
    if (plan.workers <= most) return plan;
    // Planned anew so that the cores of the dropped workers go to those left: on 8 cores, 8
    // workers of 1 thread cut to 2 become 2 workers of 4.
    return plan_jobs(cores, static_cast<unsigned>(most), plan.workers);
}

std::uint64_t plan_address_space(const JobPlan& plan) {
    const std::uint64_t guard = guard_bytes();
    const std::uint64_t worker_stacks = plan.workers > 1 ? plan.workers * (kWorkerStackBytes + guard) : 0;
    // The worker's own thread counts as one of its `threads_each`, so only the others add a stack
    // here.
    const std::uint64_t conversion_stacks =
        std::uint64_t{plan.workers} * (plan.threads_each - 1) * (VICLINE_THREAD_STACK_BYTES + guard);
    return worker_stacks + conversion_stacks + std::uint64_t{plan.workers} * (kWorkerBytes + kSubjectWorkingBytes);
}

void run_jobs(unsigned workers, std::size_t count,
              const std::function<void(unsigned worker, std::size_t index)>& work) {
    std::atomic<std::size_t> next{0};
    auto worker = [&](unsigned id) {
        for (std::size_t index = next++; index < count; index = next++) work(id, index);
    };
    if (workers <= 1) {
        worker(0);
        return;
    }
    const std::function<void(unsigned)> body = worker;
    // Sized before any thread starts, because each thread is handed a pointer to its element.
    std::vector<WorkerStart> starts(workers);
    std::vector<pthread_t> threads;
    threads.reserve(workers);
    pthread_attr_t attributes;
    const bool sized = pthread_attr_init(&attributes) == 0;
    if (sized) pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
    for (unsigned id = 0; id < workers; ++id) {
        starts[id] = WorkerStart{&body, id};
        pthread_t thread;
        // A worker the system refuses is done without: the others take its
        // photos, and the calling thread takes all when none starts.
        if (pthread_create(&thread, sized ? &attributes : nullptr, worker_main, &starts[id]) != 0) break;
        threads.push_back(thread);
    }
    if (sized) pthread_attr_destroy(&attributes);
    if (threads.empty()) worker(0);
    // The threads use `next`, `body` and `starts`, which end with this call, so it must not return
    // before they have all finished.
    for (const pthread_t thread : threads) pthread_join(thread, nullptr);
}
