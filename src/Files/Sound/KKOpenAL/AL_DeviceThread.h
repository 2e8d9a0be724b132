#pragma once
// The mixing or recording thread of a device: a thread record, its "TermMutex" and the stop flag
// that is set under it.

#include "Platform/Mutex.h"
#include "Platform/Thread.h"

#include <atomic>

struct ALDeviceThread {
    ALDeviceThread() = default;
    ALDeviceThread(const ALDeviceThread&) = delete;
    ALDeviceThread& operator=(const ALDeviceThread&) = delete;
    // The owning device has stopped and joined the thread before its lock goes with it.
    ~ALDeviceThread() { mutex.Destroy(); }

    Thread thread;
    Mutex mutex{"TermMutex"};
    std::atomic<bool> stop{false};

    bool Start(Thread::Procedure procedure, void* device, int32_t priority)
    {
        Join();
        stop.store(false);
        return thread.Start(procedure, device, priority);
    }
    void RequestStop()
    {
        MutexGuard guard(mutex);
        stop.store(true);
    }
    bool StopRequested() const { return stop.load(); }
    void Join()
    {
        if (thread.joinable)
            thread.Join();
    }
    bool Running() const { return thread.running.load() != 0; }
};
