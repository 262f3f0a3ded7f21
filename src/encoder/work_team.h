// A team of threads that run a task together with the thread that owns the
// team, one round at a time: the threads are started once and wait between
// rounds, so a round costs one wake-up, not a thread.
//
// Where the build has no threads (VICLINE_THREADS is 0: the CMake option
// VICLINE_THREADS is off, or the platform has none, such as WebAssembly
// without shared memory), no thread can be started and a team has none: the
// owner then runs each round alone.
#pragma once

#include "support/heap.h"

struct WorkTeam;

// Runs the share of a round of team member `member`: 0 is the owner, 1 ..
// team_size the team's threads.
using TeamTask = void (*)(void* user, int member);

// Tells whether the team may start its thread number `thread` (1 for the
// first): a test's way to have a start fail as the system may. Without one
// every start is tried.
struct ThreadGate {
    bool (*allow)(void* user, int thread);
    void* user;
};

// The most threads a team holds beside its owner.
constexpr int kMostTeamThreads = 64;

// Starts up to `threads` threads (at most kMostTeamThreads) and gives their
// team, or null when the team's memory cannot be had from `heap` (or the
// system has none for its lock). A thread
// that cannot be started ends the starting: the team has the threads started
// before it, which may be none.
WorkTeam* team_create(int threads, const Heap& heap, const ThreadGate* gate = nullptr);

// Stops and joins the team's threads and releases the team to the heap it
// came from; null does nothing.
void team_destroy(WorkTeam* team, const Heap& heap);

// The threads of the team, the owner's not counted.
int team_size(const WorkTeam* team);

// Runs task(user, m) for every member m, the owner's share (m = 0) on the
// calling thread, and returns when every share has returned; all that the
// shares wrote is then seen by the caller. Only the team's owner may call it.
void team_run(WorkTeam* team, TeamTask task, void* user);

// The processors that the machine offers this program, at least 1 (1 where
// the build has no threads).
int machine_threads();

// Whether the build has threads at all.
bool team_threads_built();
