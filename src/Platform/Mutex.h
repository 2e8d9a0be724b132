#pragma once
// A recursive lock. Its state lives on the system heap (not the tracked allocator), because the
// tracked allocator's own lock is one of these.

#include <mutex>

class Mutex
{
public:
    Mutex() = default;
    explicit Mutex(const char* name) { Init(name); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Init(const char* name);
    bool Lock();
    void Unlock();
    void Destroy();
    bool IsInitialised() const { return m_lock != nullptr; }

private:
    std::recursive_mutex* m_lock = nullptr;
};

// Holds a Mutex for the lifetime of a scope.
class MutexGuard
{
public:
    explicit MutexGuard(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexGuard() { m_mutex.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& m_mutex;
};
