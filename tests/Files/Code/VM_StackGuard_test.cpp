#include "Files/Code/VM_StackGuard.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <thread>

namespace {
// The thread library's own account of the calling thread's stack: its lowest address.
uintptr_t ThreadLibraryLow()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    const int result = pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    return result == 0 ? reinterpret_cast<uintptr_t>(address) : 0;
}

// The main thread's bound comes from the top of its stack and the stack size limit, without
// reading the memory map: the thread library's bound, to the page.
TEST(VMStackGuard, MainThreadBoundMatchesTheThreadLibrarys)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    if (limit.rlim_cur == RLIM_INFINITY)
        GTEST_SKIP() << "the stack size is unlimited: the thread library's bound is used as it is";
    const uintptr_t system = ThreadLibraryLow();
    ASSERT_NE(system, 0u);
    const uintptr_t low = VM_MachineStackLow();
    EXPECT_EQ(low, system);
    const char here = 0;
    EXPECT_GT(reinterpret_cast<uintptr_t>(&here), low + VM_MACHINE_STACK_RESERVE);
}

TEST(VMStackGuard, OtherThreadsTakeTheThreadLibrarysBound)
{
    uintptr_t low = 0;
    uintptr_t system = 0;
    std::thread([&] {
        low = VM_MachineStackLow();
        system = ThreadLibraryLow();
    }).join();
    ASSERT_NE(system, 0u);
    EXPECT_EQ(low, system);
}
} // namespace
