// The work team (work_team.h): POSIX threads that sleep on a round counter
// between rounds and count themselves out when their share is done.
#include "encoder/work_team.h"

#if VICLINE_THREADS
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>

namespace {

// How long a waiting thread keeps looking before it sleeps. Waking a
// sleeping thread took 30 to 40 microseconds a line on this project's test
// machine, as long as a cheap line's walks; between two rounds of a
// conversion the owner's own part of a line takes 0.1 to 0.5 ms, and a team
// that looks for that long starts the next round at once. So the threads
// burn a little processor time while the owner works alone, and sleep soon
// after a conversion ends.
constexpr std::chrono::microseconds kLookingTime{500};

// Waits until `word` no longer holds `seen`, looking (and letting other
// threads run) for kLookingTime before it sleeps.
template <typename Word>
void await_change(const std::atomic<Word>& word, Word seen) {
    const auto start = std::chrono::steady_clock::now();
    while (word.load(std::memory_order_acquire) == seen) {
        if (std::chrono::steady_clock::now() - start > kLookingTime) {
            word.wait(seen, std::memory_order_acquire);
            return;
        }
        std::this_thread::yield();
    }
}

struct Member {
    WorkTeam* team;
    int number;
    std::uint32_t round;  // the last round it has seen
};

}  // namespace

struct WorkTeam {
    // The round being run (each adds 1) and the threads still at their share
    // of it; a thread waits on the first, the owner on the second.
    std::atomic<std::uint32_t> round;
    std::atomic<int> running;
    // What the round runs, written by the owner before it starts the round
    // and read by the threads only during it; and whether the round is the
    // one that ends the threads.
    TeamTask task;
    void* user;
    bool stopping;
    int started;
    pthread_t threads[kMostTeamThreads];
    Member members[kMostTeamThreads];
};

namespace {

void* member_main(void* argument) {
    Member* member = static_cast<Member*>(argument);
    WorkTeam* team = member->team;
    for (;;) {
        await_change(team->round, member->round);
        member->round = team->round.load(std::memory_order_acquire);
        if (team->stopping) return nullptr;
        team->task(team->user, member->number);
        if (team->running.fetch_sub(1, std::memory_order_acq_rel) == 1) team->running.notify_one();
    }
}

// Starts a round of `task` on every thread of the team.
void start_round(WorkTeam* team, TeamTask task, void* user, bool stopping) {
    team->task = task;
    team->user = user;
    team->stopping = stopping;
    team->running.store(team->started, std::memory_order_relaxed);
    team->round.fetch_add(1, std::memory_order_release);
    team->round.notify_all();
}

}  // namespace

WorkTeam* team_create(int threads, const Heap& heap, const ThreadGate* gate) {
    void* block = heap_take(heap, sizeof(WorkTeam));
    if (!block) return nullptr;
    auto* team = new (block) WorkTeam{};
    const int wanted = threads < kMostTeamThreads ? threads : kMostTeamThreads;
    while (team->started < wanted) {
        const int number = team->started + 1;
        if (gate && !gate->allow(gate->user, number)) break;
        Member& member = team->members[team->started];
        member = Member{team, number, team->round.load(std::memory_order_relaxed)};
        if (pthread_create(&team->threads[team->started], nullptr, member_main, &member) != 0) break;
        ++team->started;
    }
    return team;
}

void team_destroy(WorkTeam* team, const Heap& heap) {
    if (!team) return;
    start_round(team, nullptr, nullptr, true);
    for (int n = 0; n < team->started; ++n) pthread_join(team->threads[n], nullptr);
    team->~WorkTeam();
    heap_give(heap, team);
}

int team_size(const WorkTeam* team) { return team->started; }

void team_run(WorkTeam* team, TeamTask task, void* user) {
    start_round(team, task, user, false);
    task(user, 0);
    for (int running = team->running.load(std::memory_order_acquire); running != 0;
         running = team->running.load(std::memory_order_acquire))
        await_change(team->running, running);
}

int machine_threads() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? static_cast<int>(processors) : 1;
}

bool team_threads_built() { return true; }

#else  // no threads: a team is only its owner

struct WorkTeam {
    int started;
};

WorkTeam* team_create(int, const Heap& heap, const ThreadGate*) {
    auto* team = static_cast<WorkTeam*>(heap_take(heap, sizeof(WorkTeam)));
    if (team) team->started = 0;
    return team;
}

void team_destroy(WorkTeam* team, const Heap& heap) { heap_give(heap, team); }

int team_size(const WorkTeam* team) { return team->started; }

void team_run(WorkTeam*, TeamTask task, void* user) { task(user, 0); }

int machine_threads() { return 1; }

bool team_threads_built() { return false; }

#endif
