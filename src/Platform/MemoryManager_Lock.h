#pragma once
// The tracked allocator's lock, shared by its source files, and the lock type it uses.

#include <atomic>
#include <cstdint>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

// A recursive lock built for the allocator: entering it when free is one compare-and-swap and
// leaving it one exchange, with no call into the system; while the process has a single thread,
// plain stores do. A thread that finds it held sleeps until woken. It needs no construction at run
// time, so it can guard allocations made before any constructor runs.
class RecursiveLock {
public:
    constexpr RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Lock()
    {
        const uintptr_t self = ThreadTag();
        // Only this thread ever stores its own tag, so reading it back means this thread holds the lock.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        int expected = kFree;
        if (SingleThreaded())
            m_state.store(kHeld, std::memory_order_relaxed);
        else if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
            LockContended();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    void Unlock()
    {
        if (--m_depth != 0)
            return;
        m_owner.store(0, std::memory_order_relaxed);
        // With one thread there is no one to hand the lock to, and no one to wake.
        if (SingleThreaded())
            m_state.store(kFree, std::memory_order_relaxed);
        else if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
            WakeOne();
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kHeldWithWaiters = 2;

    // The process starts its first other thread only from a thread outside this lock's hold, and
    // never becomes single-threaded again, so the answer cannot change while the lock is held by
    // one thread and wanted by another.
    static bool SingleThreaded()
    {
#if __has_include(<sys/single_threaded.h>)
        return __libc_single_threaded != 0;
#else
        return false;
#endif
    }

    // A nonzero number unique to the calling thread while it lives.
    static uintptr_t ThreadTag()
    {
        static thread_local const char tag = 0;
        return reinterpret_cast<uintptr_t>(&tag);
    }

    void LockContended();
    // Sleeps while the state still reads `seen`.
    void Sleep(int seen);
    void WakeOne();

    std::atomic<int> m_state{kFree};
    std::atomic<uintptr_t> m_owner{0};
    uint32_t m_depth = 0; // entries of the owner; touched only by the owner
};

class RecursiveLockGuard {
public:
    explicit RecursiveLockGuard(RecursiveLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~RecursiveLockGuard() { m_lock.Unlock(); }
    RecursiveLockGuard(const RecursiveLockGuard&) = delete;
    RecursiveLockGuard& operator=(const RecursiveLockGuard&) = delete;

private:
    RecursiveLock& m_lock;
};

// "MemoryManagerMutex": the one lock of the tracked allocator.
extern RecursiveLock g_MemoryManagerMutex;

inline RecursiveLock& MemoryManagerMutex()
{
    return g_MemoryManagerMutex;
}
