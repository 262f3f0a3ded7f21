// The work team (work_team.h): POSIX threads that wait for a round counter
// to change between rounds and count themselves out when their share is
// done.
#include "encoder/work_team.h"

#if VICLINE_THREADS
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>

#include "vicline.h"

namespace {

// How long a waiting thread keeps looking before it sleeps. Waking a
// sleeping thread took 30 to 40 microseconds a line on this project's test
// machine, as long as a cheap line's walks; between two rounds of a
// conversion the owner's own part of a line takes 0.1 to 0.5 ms, and a team
// that looks for that long starts the next round at once. So the threads
// burn a little processor time while the owner works alone, and sleep soon
// after a conversion ends.
constexpr std::chrono::microseconds kLookingTime{500};

struct Member {
    WorkTeam* team;
    int number;
    std::uint32_t round;  // the last round it has seen
};

}  // namespace

struct WorkTeam {
    // The round being run (each adds 1) and the threads still at their share
    // of it; a thread waits for the first to change, the owner for the
    // second to reach 0. Each is changed first and then, under `lock`,
    // signalled to any that sleep on it, which look at it again under the
    // lock before they sleep: so no signal is lost.
    std::atomic<std::uint32_t> round;
    std::atomic<int> running;
    pthread_mutex_t lock;
    pthread_cond_t new_round, round_done;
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

// Waits until `word`, which `signal` is signalled on under the team's lock
// after each change, satisfies `done`: looking (and letting other threads
// run) for kLookingTime, then sleeping.
template <typename Word, typename Done>
void await(WorkTeam* team, const std::atomic<Word>& word, pthread_cond_t* signal, Done done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done(word.load(std::memory_order_acquire))) {
        if (std::chrono::steady_clock::now() - start > kLookingTime) {
            pthread_mutex_lock(&team->lock);
            while (!done(word.load(std::memory_order_acquire))) pthread_cond_wait(signal, &team->lock);
            pthread_mutex_unlock(&team->lock);
            return;
        }
        std::this_thread::yield();
    }
}

void tell(WorkTeam* team, pthread_cond_t* signal) {
    pthread_mutex_lock(&team->lock);
    pthread_cond_broadcast(signal);
    pthread_mutex_unlock(&team->lock);
}

void* member_main(void* argument) {
    Member* member = static_cast<Member*>(argument);
    WorkTeam* team = member->team;
    for (;;) {
        const std::uint32_t seen = member->round;
        await(team, team->round, &team->new_round, [seen](std::uint32_t round) { return round != seen; });
        member->round = team->round.load(std::memory_order_acquire);
        if (team->stopping) return nullptr;
        team->task(team->user, member->number);
        if (team->running.fetch_sub(1, std::memory_order_acq_rel) == 1) tell(team, &team->round_done);
    }
}

// Starts a round of `task` on every thread of the team.
void start_round(WorkTeam* team, TeamTask task, void* user, bool stopping) {
    team->task = task;
    team->user = user;
    team->stopping = stopping;
    team->running.store(team->started, std::memory_order_relaxed);
    team->round.fetch_add(1, std::memory_order_release);
    tell(team, &team->new_round);
}

// Starts a member on a stack of the size the library states, not the
// system's default (8 MB on Linux), which an address-space limit counts
// whole however little of it is touched.
bool start_member(pthread_t* thread, Member* member) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool started = pthread_attr_setstacksize(&attributes, VICLINE_THREAD_STACK_BYTES) == 0 &&
                         pthread_create(thread, &attributes, member_main, member) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace

WorkTeam* team_create(int threads, const Heap& heap, const ThreadGate* gate) {
    void* block = heap_take(heap, sizeof(WorkTeam));
    if (!block) return nullptr;
    auto* team = new (block) WorkTeam{};
    // The system refuses a lock or a signal only for want of memory.
    const bool lock = pthread_mutex_init(&team->lock, nullptr) == 0;
    const bool new_round = lock && pthread_cond_init(&team->new_round, nullptr) == 0;
    const bool round_done = new_round && pthread_cond_init(&team->round_done, nullptr) == 0;
    if (!round_done) {
        if (new_round) pthread_cond_destroy(&team->new_round);
        if (lock) pthread_mutex_destroy(&team->lock);
        team->~WorkTeam();
        heap_release(heap, team);
        return nullptr;
    }
    const int wanted = threads < kMostTeamThreads ? threads : kMostTeamThreads;
    while (team->started < wanted) {
        const int number = team->started + 1;
        if (gate && !gate->allow(gate->user, number)) break;
        Member& member = team->members[team->started];
        member = Member{team, number, team->round.load(std::memory_order_relaxed)};
        if (!start_member(&team->threads[team->started], &member)) break;
        ++team->started;
    }
    return team;
}

void team_destroy(WorkTeam* team, const Heap& heap) {
    if (!team) return;
    start_round(team, nullptr, nullptr, true);
    for (int n = 0; n < team->started; ++n) pthread_join(team->threads[n], nullptr);
    pthread_cond_destroy(&team->round_done);
    pthread_cond_destroy(&team->new_round);
    pthread_mutex_destroy(&team->lock);
    team->~WorkTeam();
    heap_release(heap, team);
}

int team_size(const WorkTeam* team) { return team->started; }

void team_run(WorkTeam* team, TeamTask task, void* user) {
    start_round(team, task, user, false);
    task(user, 0);
    await(team, team->running, &team->round_done, [](int running) { return running == 0; });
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

void team_destroy(WorkTeam* team, const Heap& heap) { heap_release(heap, team); }

int team_size(const WorkTeam* team) { return team->started; }

void team_run(WorkTeam*, TeamTask task, void* user) { task(user, 0); }

int machine_threads() { return 1; }

bool team_threads_built() { return false; }

#endif
