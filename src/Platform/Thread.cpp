#include "Platform/Thread.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

uint32_t g_MainThreadSlot = TLS_OUT_OF_INDEXES;

namespace {
constexpr uint32_t kSlotCount = 64;
std::atomic<uint32_t> g_slotsHandedOut{0};
thread_local void* t_slots[kSlotCount];

// Nice offsets from the process's normal level: below normal is a clear step down, time
// critical as far up as the system lets an ordinary process go.
constexpr int kBelowNormalNice = 5;
constexpr int kTimeCriticalNice = -15;
constexpr int kLowestNice = 19;
constexpr int kHighestNice = -20;

// Best effort: the nice level of the calling thread relative to the main thread's. Raising it
// usually needs privileges; a refusal leaves the inherited level.
void ApplyPriority(int32_t priority)
{
    int offset;
    switch (priority) {
    case 0:
        offset = kBelowNormalNice;
        break;
    case 1:
        offset = 0;
        break;
    case 2:
        offset = kTimeCriticalNice;
        break;
    default:
        return;
    }
    errno = 0;
    int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (errno != 0)
        return;
    int target = std::clamp(normal + offset, kHighestNice, kLowestNice);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), target);
}

void* Trampoline(void* param)
{
    auto* thread = static_cast<Thread*>(param);
    TLS_SetValue(g_MainThreadSlot, nullptr);
    ApplyPriority(thread->priority);
    int64_t result = thread->procedure(thread);
    // The owner may release the record once it reads 0: nothing touches it after this store.
    thread->running.store(0, std::memory_order_release);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}
} // namespace

bool Thread::Start(Procedure proc, void* arg, int32_t newPriority)
{
    if (joinable) {
        if (running.load(std::memory_order_acquire) != 0) {
            lastError = EBUSY;
            return false;
        }
        Join();
    }
    userArg = arg;
    procedure = proc;
    priority = newPriority;
    if (proc == nullptr) {
        lastError = EINVAL;
        running.store(0);
        return false;
    }
    running.store(1, std::memory_order_release);
    int error = pthread_create(&handle, nullptr, Trampoline, this);
    if (error != 0) {
        lastError = static_cast<uint32_t>(error);
        running.store(0);
        return false;
    }
    lastError = 0;
    joinable = true;
    return true;
}

void Thread::Join()
{
    if (!joinable)
        return;
    pthread_join(handle, nullptr);
    joinable = false;
}

Thread::~Thread()
{
    if (joinable)
        pthread_detach(handle);
}

uint32_t TLS_Alloc()
{
    uint32_t slot = g_slotsHandedOut.load();
    while (slot < kSlotCount)
        if (g_slotsHandedOut.compare_exchange_weak(slot, slot + 1))
            return slot;
    return TLS_OUT_OF_INDEXES;
}

bool TLS_SetValue(uint32_t slot, void* value)
{
    if (slot >= g_slotsHandedOut.load())
        return false;
    t_slots[slot] = value;
    return true;
}

void* TLS_GetValue(uint32_t slot)
{
    if (slot >= g_slotsHandedOut.load())
        return nullptr;
    return t_slots[slot];
}

bool TLS_IsMainThread()
{
    return TLS_GetValue(g_MainThreadSlot) == reinterpret_cast<void*>(1);
}

void Sleep_ms(uint32_t milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
