#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
int OwnNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

int MainNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
}

// What a worker saw of itself.
struct Probe {
    Thread* self = nullptr;
    int nice = 0;
    bool isMain = true;
    void* slotValue = reinterpret_cast<void*>(0x55);
};

int64_t ProbeProc(Thread* thread)
{
    auto* probe = static_cast<Probe*>(thread->userArg);
    probe->self = thread;
    probe->nice = OwnNice();
    probe->isMain = TLS_IsMainThread();
    probe->slotValue = TLS_GetValue(g_MainThreadSlot);
    return 7;
}

// Marks the calling (test) thread as the main thread for the whole program, as start-up does.
void MarkMainThread()
{
    if (g_MainThreadSlot == TLS_OUT_OF_INDEXES)
        g_MainThreadSlot = TLS_Alloc();
    ASSERT_NE(g_MainThreadSlot, TLS_OUT_OF_INDEXES);
    ASSERT_TRUE(TLS_SetValue(g_MainThreadSlot, reinterpret_cast<void*>(1)));
}

// Starts a probe thread with the priority from a creator thread whose nice level is raised by
// creatorRaise (raising is always allowed), and reports what the worker saw.
Probe RunProbe(int32_t priority, int creatorRaise, int* creatorNice)
{
    Probe probe;
    std::thread creator([&] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(OwnNice() + creatorRaise, 19));
        *creatorNice = OwnNice();
        Thread thread;
        EXPECT_TRUE(thread.Start(ProbeProc, &probe, priority));
        thread.Join();
    });
    creator.join();
    return probe;
}
} // namespace

TEST(Thread, StartsProcedureWithRecordAndJoins)
{
    MarkMainThread();
    Probe probe;
    Thread thread;
    ASSERT_TRUE(thread.Start(ProbeProc, &probe, 1));
    EXPECT_EQ(thread.userArg, &probe);
    EXPECT_EQ(thread.procedure, &ProbeProc);
    thread.Join();
    EXPECT_EQ(thread.running.load(), 0);
    EXPECT_EQ(thread.lastError, 0u);
    EXPECT_EQ(probe.self, &thread);
    // The worker's slot was cleared, so only this thread carries the main-thread mark.
    EXPECT_FALSE(probe.isMain);
    EXPECT_EQ(probe.slotValue, nullptr);
    EXPECT_TRUE(TLS_IsMainThread());
}

TEST(Thread, RunningFlagFollowsTheProcedure)
{
    struct Gate {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
    } gate;
    Thread thread;
    ASSERT_TRUE(thread.Start(
        [](Thread* t) -> int64_t {
            auto* g = static_cast<Gate*>(t->userArg);
            g->entered = true;
            while (!g->release)
                std::this_thread::yield();
            return 0;
        },
        &gate, 1));
    while (!gate.entered)
        std::this_thread::yield();
    EXPECT_EQ(thread.running.load(), 1);
    gate.release = true;
    thread.Join();
    EXPECT_EQ(thread.running.load(), 0);
}

TEST(Thread, RecordCanBeStartedAgainAfterJoin)
{
    std::atomic<int> runs{0};
    Thread thread;
    auto proc = [](Thread* t) -> int64_t {
        ++*static_cast<std::atomic<int>*>(t->userArg);
        return 0;
    };
    ASSERT_TRUE(thread.Start(proc, &runs, 1));
    thread.Join();
    ASSERT_TRUE(thread.Start(proc, &runs, 1));
    thread.Join();
    thread.Join(); // a second join of the same run returns at once
    EXPECT_EQ(runs.load(), 2);
}

TEST(Thread, RestartWhileRunningIsRefused)
{
    std::atomic<bool> release{false};
    Thread thread;
    auto proc = [](Thread* t) -> int64_t {
        while (!*static_cast<std::atomic<bool>*>(t->userArg))
            std::this_thread::yield();
        return 0;
    };
    ASSERT_TRUE(thread.Start(proc, &release, 1));
    EXPECT_FALSE(thread.Start(proc, &release, 1));
    EXPECT_NE(thread.lastError, 0u);
    EXPECT_EQ(thread.running.load(), 1);
    release = true;
    thread.Join();
    EXPECT_EQ(thread.running.load(), 0);
}

TEST(Thread, JoinWithoutStartReturns)
{
    Thread thread;
    thread.Join();
    EXPECT_EQ(thread.running.load(), 0);
}

TEST(Thread, NullProcedureFailsWithError)
{
    Thread thread;
    EXPECT_FALSE(thread.Start(nullptr, nullptr, 1));
    EXPECT_NE(thread.lastError, 0u);
    EXPECT_EQ(thread.running.load(), 0);
    thread.Join();
}

TEST(Thread, PriorityMapsToNiceLevels)
{
    const int normal = MainNice();
    struct Case {
        int32_t priority;
        int creatorRaise;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {-1, 2}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "priority " << c.priority << ", creator raised by " << c.creatorRaise);
        int creatorNice = 0;
        Probe probe = RunProbe(c.priority, c.creatorRaise, &creatorNice);
        switch (c.priority) {
        case 0: // below normal: always allowed, since it only lowers the thread
            EXPECT_EQ(probe.nice, std::min(normal + 5, 19));
            break;
        case 1: // normal: the main thread's level, or the creator's when raising is refused
            EXPECT_TRUE(probe.nice == normal || probe.nice == creatorNice) << probe.nice;
            break;
        case 2: // time critical: raised as far as allowed
            EXPECT_LE(probe.nice, creatorNice);
            break;
        default: // left as inherited
            EXPECT_EQ(probe.nice, creatorNice);
            break;
        }
    }
}

TEST(Thread, TlsSlotsArePerThread)
{
    uint32_t slot = TLS_Alloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    EXPECT_EQ(TLS_GetValue(slot), nullptr);
    int mine = 0;
    ASSERT_TRUE(TLS_SetValue(slot, &mine));
    void* seenElsewhere = &mine;
    std::thread other([&] { seenElsewhere = TLS_GetValue(slot); });
    other.join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(TLS_GetValue(slot), &mine);
    // An index that was never handed out stores nothing.
    EXPECT_FALSE(TLS_SetValue(TLS_OUT_OF_INDEXES, &mine));
    EXPECT_EQ(TLS_GetValue(TLS_OUT_OF_INDEXES), nullptr);
}

TEST(Thread, SleepBlocksAtLeastTheRequestedTime)
{
    auto start = std::chrono::steady_clock::now();
    Sleep_ms(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}
