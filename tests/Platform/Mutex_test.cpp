/*
 * Checks that one thread can take the lock twice, and that two threads sharing it lose no
 * increment.
 */
#include "Platform/Mutex.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Mutex, IsRecursiveOnOneThread)
{
    Mutex m("TestMutex");
    EXPECT_TRUE(m.Lock());
    EXPECT_TRUE(m.Lock());
    m.Unlock();
    m.Unlock();
    m.Destroy();
    EXPECT_FALSE(m.IsInitialised());
}

TEST(Mutex, ExcludesOtherThreads)
{
    Mutex m("TestMutex");
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i)
        {
            MutexGuard guard(m);
            // A plain int: if the guard let both threads in, increments could overlap and be lost.
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 200000);
    m.Destroy();
}
