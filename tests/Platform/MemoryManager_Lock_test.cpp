// The allocator's recursive lock: nested entries, exclusion under contention, and the hand-over
// from the single-thread path to the contended one when a second thread starts.
#include "Platform/MemoryManager_Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
constinit RecursiveLock g_testLock;

// Starts a thread that takes the lock, then raises `entered`.
std::thread Contender(RecursiveLock& lock, std::atomic<bool>& entered)
{
    return std::thread([&lock, &entered] {
        RecursiveLockGuard guard(lock);
        entered = true;
    });
}

// Gives a waiting thread time to get in if it wrongly could.
void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}
} // namespace

TEST(RecursiveLock, HeldUntilTheLastNestedEntryLeaves)
{
    g_testLock.Lock();
    g_testLock.Lock();
    std::atomic<bool> entered{false};
    std::thread other = Contender(g_testLock, entered);
    Pause();
    EXPECT_FALSE(entered);
    g_testLock.Unlock();
    Pause();
    EXPECT_FALSE(entered);
    g_testLock.Unlock();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(RecursiveLock, ThreadsTakeTurns)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 200000;
    // Plain counters: only the lock keeps the increments from being lost.
    long counter = 0;
    int depthSeen = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                RecursiveLockGuard outer(g_testLock);
                RecursiveLockGuard inner(g_testLock);
                ++depthSeen;
                ++counter;
                --depthSeen;
                if (depthSeen != 0)
                    std::abort();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST(RecursiveLockDeathTest, TakenAloneThenWantedByANewThread)
{
    // A fresh process that starts with one thread: the lock is taken on the single-thread path and
    // must still be handed to the thread started while it is held.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
#if __has_include(<sys/single_threaded.h>)
            if (!__libc_single_threaded) {
                std::fprintf(stderr, "the test process already runs other threads\n");
                std::exit(2);
            }
#endif
            g_testLock.Lock();
            std::atomic<bool> entered{false};
            std::thread other = Contender(g_testLock, entered);
            Pause();
            const bool excluded = !entered;
            g_testLock.Unlock();
            other.join();
            if (!excluded || !entered) {
                std::fprintf(stderr, "excluded %d entered %d\n", int(excluded), int(entered.load()));
                std::exit(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
