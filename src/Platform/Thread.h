#pragma once
// Worker threads with a coarse priority, the thread-local slot that marks the main thread, and a
// millisecond sleep.

#include <pthread.h>

#include <atomic>
#include <cstdint>

// A worker thread record, owned by whoever starts it. The owner signals its procedure to stop,
// then calls Join; afterwards the running flag reads 0 and the record may be started again.
struct Thread {
    using Procedure = int64_t (*)(Thread* thread);

    // Priorities: 0 below normal, 1 normal, 2 time critical; any other value keeps the priority
    // the thread inherits from its creator.
    bool Start(Procedure proc, void* arg, int32_t priority);
    void Join();

    pthread_t handle{};
    uint32_t lastError = 0; // errno-style code when the start failed
    uint8_t unused = 0;
    std::atomic<uint8_t> running{0}; // 1 from Start until the procedure has returned
    void* userArg = nullptr;
    Procedure procedure = nullptr;
    int32_t priority = 1;
    bool joinable = false; // a started thread that has not been joined yet

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // A record dropped without Join lets its finished thread go instead of leaking it.
    ~Thread();
};

constexpr uint32_t TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

// The process-wide slot of the main-thread mark: start-up allocates it and stores 1 on the main
// thread; threads started by Thread::Start store null in it.
extern uint32_t g_MainThreadSlot;

// A new slot index, or TLS_OUT_OF_INDEXES when all are taken.
uint32_t TLS_Alloc();
// Stores the calling thread's value of the slot; false for an index TLS_Alloc did not hand out.
bool TLS_SetValue(uint32_t slot, void* value);
// The calling thread's value of the slot (null until set, and for a bad index).
void* TLS_GetValue(uint32_t slot);
// True on the thread that carries the main-thread mark.
bool TLS_IsMainThread();

void Sleep_ms(uint32_t milliseconds);
