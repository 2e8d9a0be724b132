#include "Platform/MemoryManager_Lock.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

constinit RecursiveLock g_MemoryManagerMutex;

// The futex calls take the state's address as a plain int.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

void RecursiveLock::Sleep(int seen)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<int*>(&m_state), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
    m_state.wait(seen, std::memory_order_relaxed);
#endif
}

void RecursiveLock::WakeOne()
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<int*>(&m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
    m_state.notify_one();
#endif
}

void RecursiveLock::LockContended()
{
    // Holds are short: spinning costs the holder more than sleeping does. Announce a sleeper, so
    // that the holder wakes one thread when it leaves.
    while (m_state.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
        Sleep(kHeldWithWaiters);
}
