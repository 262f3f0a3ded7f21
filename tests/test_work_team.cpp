// The work team: every member runs its share of every round once, the owner
// as member 0, and what the shares wrote is the owner's to read when the
// round returns; a thread the gate refuses ends the starting, and a team
// whose memory is refused is none. A build without threads has teams
// without threads, whose rounds the owner runs alone.
#include <gtest/gtest.h>
#if defined(__GLIBC__)
#include <pthread.h>
#endif

#include <chrono>
#include <thread>
#include <vector>

#include "encoder/work_team.h"
#include "vicline.h"
#include "fake_heap.h"
#include "support/heap.h"

namespace {

// The threads a team asked for `threads` should have in this build.
int started_in_this_build(int threads) { return team_threads_built() ? threads : 0; }

// What the members of a round write: plain counts, each member its own, so
// that a round that returned before a share was done, or a write the owner
// does not see, shows as a wrong count (and to ThreadSanitizer as a race).
struct Tally {
    std::vector<long> runs;
    std::vector<long> last_round;
    long round = 0;
    static void count(void* user, int member) {
        auto* tally = static_cast<Tally*>(user);
        ++tally->runs[static_cast<std::size_t>(member)];
        tally->last_round[static_cast<std::size_t>(member)] = tally->round;
    }
};

TEST(WorkTeam, EveryMemberRunsItsShareOfEveryRoundOnceAndTheOwnerSeesWhatItWrote) {
    for (const int threads : {1, 3, 8}) {
        WorkTeam* team = team_create(threads, default_heap());
        ASSERT_NE(team, nullptr);
        const int size = team_size(team);
        EXPECT_EQ(size, started_in_this_build(threads));
        Tally tally;
        tally.runs.assign(static_cast<std::size_t>(size) + 1, 0);
        tally.last_round.assign(static_cast<std::size_t>(size) + 1, -1);
        constexpr long kRounds = 200;
        for (long round = 0; round < kRounds; ++round) {
            tally.round = round;
            team_run(team, Tally::count, &tally);
            for (int member = 0; member <= size; ++member)
                ASSERT_EQ(tally.last_round[static_cast<std::size_t>(member)], round)
                    << "member " << member << " of " << threads;
        }
        for (int member = 0; member <= size; ++member)
            EXPECT_EQ(tally.runs[static_cast<std::size_t>(member)], kRounds) << "member " << member;
        team_destroy(team, default_heap());
    }
}

// Between conversions the threads stop looking for rounds and sleep; a round
// after that wakes them all the same.
TEST(WorkTeam, ARoundAfterTheThreadsHaveGoneToSleepStillRunsEveryShare) {
    WorkTeam* team = team_create(4, default_heap());
    ASSERT_NE(team, nullptr);
    const int size = team_size(team);
    Tally tally;
    tally.runs.assign(static_cast<std::size_t>(size) + 1, 0);
    tally.last_round.assign(static_cast<std::size_t>(size) + 1, -1);
    for (long round = 0; round < 3; ++round) {
        // Well past the time the threads look before they sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tally.round = round;
        team_run(team, Tally::count, &tally);
    }
    for (int member = 0; member <= size; ++member) EXPECT_EQ(tally.runs[static_cast<std::size_t>(member)], 3);
    team_destroy(team, default_heap());
}

// A gate that lets threads 1 .. allowed start, and counts what it was asked.
struct Gate {
    int allowed;
    int asked = 0;
    static bool allow(void* user, int thread) {
        auto* gate = static_cast<Gate*>(user);
        ++gate->asked;
        return thread <= gate->allowed;
    }
};

TEST(WorkTeam, AThreadThatCannotStartEndsTheStartingAndTheTeamRunsWithThoseBefore) {
    struct Case {
        int threads, allowed, size, asked;
    };
    // Asked is the gate's count: once per thread up to and with the refused one.
    const Case cases[] = {{6, 0, 0, 1}, {6, 3, 3, 4}, {6, 6, 6, 6}, {2, 5, 2, 2}};
    for (const Case& c : cases) {
        if (!team_threads_built()) GTEST_SKIP() << "this build starts no thread";
        Gate gate{c.allowed};
        const ThreadGate door{Gate::allow, &gate};
        WorkTeam* team = team_create(c.threads, default_heap(), &door);
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(team_size(team), c.size) << c.threads << " threads, " << c.allowed << " allowed";
        EXPECT_EQ(gate.asked, c.asked) << c.threads << " threads, " << c.allowed << " allowed";
        Tally tally;
        tally.runs.assign(static_cast<std::size_t>(c.size) + 1, 0);
        tally.last_round.assign(static_cast<std::size_t>(c.size) + 1, -1);
        team_run(team, Tally::count, &tally);
        for (int member = 0; member <= c.size; ++member) EXPECT_EQ(tally.runs[static_cast<std::size_t>(member)], 1);
        team_destroy(team, default_heap());
    }
}

TEST(WorkTeam, ATeamWhoseMemoryIsRefusedIsNoneAndStartsNoThread) {
    fake_heap_reset();
    const long live = fake_heap_live_blocks();
    fake_heap_fail_at(1);
    Gate gate{kMostTeamThreads};
    const ThreadGate door{Gate::allow, &gate};
    EXPECT_EQ(team_create(4, default_heap(), &door), nullptr);
    fake_heap_fail_at(0);
    EXPECT_EQ(gate.asked, 0);
    EXPECT_EQ(fake_heap_live_blocks(), live);
}

TEST(WorkTeam, AskingForMoreThreadsThanATeamHoldsStartsAsManyAsItHolds) {
    WorkTeam* team = team_create(kMostTeamThreads * 4, default_heap());
    ASSERT_NE(team, nullptr);
    EXPECT_LE(team_size(team), kMostTeamThreads);
    EXPECT_EQ(team_size(team) > 0, team_threads_built());
    team_destroy(team, default_heap());
    team_destroy(nullptr, default_heap());
}

#if defined(__GLIBC__)
// Each thread of a team runs on the stack the library states, not on the
// system's default of 8 MB, which an address-space limit counts whole.
TEST(WorkTeam, EveryThreadRunsOnAStackOfTheStatedSize) {
    struct Stacks {
        std::size_t size[kMostTeamThreads + 1];
        static void look(void* user, int member) {
            pthread_attr_t attributes;
            auto* self = static_cast<Stacks*>(user);
            self->size[member] = 0;
            if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
            pthread_attr_getstacksize(&attributes, &self->size[member]);
            pthread_attr_destroy(&attributes);
        }
    } stacks{};
    if (!team_threads_built()) GTEST_SKIP() << "a build without threads";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer adds room of its own to every thread's stack";
#endif
    WorkTeam* team = team_create(6, default_heap());
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team_size(team), 6);
    team_run(team, Stacks::look, &stacks);
    for (int member = 1; member <= 6; ++member) {
        EXPECT_GE(stacks.size[member], VICLINE_THREAD_STACK_BYTES) << member;
        EXPECT_LT(stacks.size[member], 2 * VICLINE_THREAD_STACK_BYTES) << member;
    }
    team_destroy(team, default_heap());
}
#endif

}  // namespace
