#include "Platform/MemoryManager_Lock.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

constinit RecursiveLock g_MemoryManagerMutex;

namespace {
// Rounds of waiting for a short hold to end before going to sleep.
constexpr int kSpins = 16;

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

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
    for (int spin = 0; spin < kSpins; ++spin) {
        int expected = kFree;
        if (m_state.load(std::memory_order_relaxed) == kFree &&
            m_state.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        CpuRelax();
    }
    // Announce a sleeper, so that the holder wakes one thread when it leaves.
    while (m_state.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
        Sleep(kHeldWithWaiters);
}
