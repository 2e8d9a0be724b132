/*
 * Frees swept objects in batches, on a second thread or on the main thread, and finishes on the
 * main thread what that freeing leaves over. Objects are gathered with GC_AddThreadWork,
 * GC_HandOverThreadWork passes the batch on, and GC_ProcessReleaseLists waits for it, drains the
 * release and pending lists and empties the work list for the next batch. Both sides share one
 * static state, whose requested and done counters decide who may touch the work list.
 */
#include "Files/Code/GC_CollectorThread.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_ValuePool.h"
#include "Files/Code/GC_ReleaseList.h"
#include "Files/Code/GC_State.h"
#include "Files/Code/VM_Services.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {
// Caps the pacing deadline in ThreadProc; it takes effect below 25 frames per second, where a
// frame lasts longer than this.
constexpr int64_t kLongestPass = 40000; // microseconds
// The smallest batch that starts the requested thread: fewer objects are freed on the main thread
// sooner than a thread starts.
constexpr int32_t kBatchWorthAThread = 64;

struct GCThreadState {
    Thread thread;
    Mutex termMutex;
    bool stop = false; // guarded by termMutex
    bool started = false;
    bool wanted = false; // asked for at load, started by the first hand-over

    // Written by the main thread only while the thread is idle, read by the thread after it saw
    // requested rise.
    KKObjectBase** work = nullptr;
    int32_t workCount = 0;
    int32_t workCapacity = 0;
    // Length of the batch as FreeBatch reads it, copied from workCount at the hand-over.
    int32_t handedCount = 0;

    // Counts batches handed over, while done counts batches freed: the thread owns the work list
    // as long as done is the smaller.
    std::atomic<int32_t> requested{0};
    // Raised with each hand-over and with the stop request; an idle thread sleeps on it.
    std::atomic<uint32_t> wakeups{0};
    std::atomic<int32_t> done{0};
    std::atomic<int64_t> collectionTime{0};
    std::atomic<double> frameRate{30.0};
};

GCThreadState& State()
{
    static GCThreadState state;
    return state;
}

bool StopRequested(GCThreadState& state)
{
    MutexGuard guard(state.termMutex);
    return state.stop;
}

bool HasWork(const GCThreadState& state)
{
    // The acquire loads pair with the release increments. Seeing requested rise makes the work
    // list visible to the thread, and seeing done rise makes the lists it filled visible to the
    // main thread.
    return state.done.load(std::memory_order_acquire) < state.requested.load(std::memory_order_acquire);
}

void Wake(GCThreadState& state)
{
    // The value has to change before the notify, since an atomic wait that still finds the value
    // it was given goes back to sleep.
    state.wakeups.fetch_add(1, std::memory_order_release);
    state.wakeups.notify_one();
}

// An idle thread sleeps until a batch is handed over or it is asked to stop, instead of waking on
// a timer to look. The wake count is read before the checks, so a hand-over between the checks
// and the wait ends the wait at once.
void AwaitWork(GCThreadState& state)
{
    for (;;) {
        const uint32_t seen = state.wakeups.load(std::memory_order_acquire);
        if (HasWork(state) || StopRequested(state))
            return;
        state.wakeups.wait(seen, std::memory_order_acquire);
    }
}

// Runs on the thread, or on the main thread when none is started. Raising done comes last, because
// from then on the main thread may read the release lists and refill the work array.
void FreeBatch(GCThreadState& state)
{
    for (int32_t i = 0; i < state.handedCount; ++i)
        KKObjectBase_FreeToPending(state.work[i], false, &g_GCReleaseList);
    state.done.fetch_add(1, std::memory_order_release);
}

// Each round waits for work, frees one batch, then sleeps for part of the time left before a
// deadline. The first round has no previous start to measure from, so it neither sleeps nor
// records a collection time.
int64_t ThreadProc(Thread*)
{
    pthread_setname_np(pthread_self(), "GC Thread");
    GCThreadState& state = State();
    bool havePrevious = false;
    bool firstSleep = true;
    int64_t previous = 0;
    int64_t previousSleep = 0;
    for (;;) {
        AwaitWork(state);
        if (StopRequested(state))
            break;
        const int64_t now = g_VMServices.clockTime();
        const bool busy = HasWork(state);
        bool haveDeadline = false;
        int64_t deadline = 0;
        if (havePrevious) {
            double fps = state.frameRate.load(std::memory_order_relaxed);
            // Keeps the division below away from zero and negative rates; the period is then one
            // second.
            if (fps < 2.0)
                fps = 1.0;
            const auto period = static_cast<int64_t>(1000000.0 / fps);
            const int64_t elapsed = busy ? now - previous : period;
            // The deadline is the shortest of the time since the last batch, one frame and the
            // cap. At 60 fps the frame is 16666: a batch 10000 after the last one gets 10000, one
            // 50000 after it gets 16666.
            deadline = now + std::min({elapsed, period, kLongestPass});
            haveDeadline = true;
        }
        previous = now;
        havePrevious = true;
        if (busy)
            FreeBatch(state);
        if (!haveDeadline)
            continue;
        const int64_t clock = g_VMServices.clockTime();
        state.collectionTime.store(clock - now, std::memory_order_relaxed);
        const int64_t left = deadline - clock;
        int64_t sleep = 0;
        if (firstSleep)
            firstSleep = false;
        else {
            // The sleep creeps up by 2% of the gap to the time left but drops at once to 70% of it
            // when above that. With 10000 left, a previous sleep of 0 gives 200 and one of 200
            // gives 396, while one of 8000 falls to 7000.
            const auto target = static_cast<int64_t>(double(left) * 0.7);
            sleep = previousSleep > target ? target
                                           : previousSleep + static_cast<int64_t>(double(left - previousSleep) * 0.02);
        }
        // A pass that overran its deadline makes the time left negative, which ends here as a
        // sleep of 0.
        sleep = std::max<int64_t>(sleep, 0);
        g_VMServices.sleep(sleep, false);
        previousSleep = sleep;
    }
    return 0;
}
} // namespace

bool GC_StartThread()
{
    GCThreadState& state = State();
    if (!g_GC.enabled || state.started)
        return false;
    if (!state.termMutex.IsInitialised())
        state.termMutex.Init("TermMutex");
    {
        MutexGuard guard(state.termMutex);
        // GC_StopThread leaves the flag set, so without this a restarted thread would end at once.
        state.stop = false;
    }
    state.started = state.thread.Start(ThreadProc, nullptr, 1);
    return state.started;
}

void GC_RequestThread()
{
    State().wanted = g_GC.enabled;
}

bool GC_ThreadWanted()
{
    const GCThreadState& state = State();
    return state.started || state.wanted;
}

void GC_StopThread()
{
    GCThreadState& state = State();
    state.wanted = false;
    if (!state.started)
        return;
    // The thread tests for stop before it frees, so a batch still waiting when the flag rises
    // would never be freed.
    GC_WaitForThread();
    {
        MutexGuard guard(state.termMutex);
        state.stop = true;
    }
    // A thread asleep in AwaitWork notices the flag only once the wake count changes.
    Wake(state);
    state.thread.Join();
    state.started = false;
}

bool GC_ThreadRunning()
{
    return State().started;
}

bool GC_ThreadBusy()
{
    return HasWork(State());
}

void GC_WaitForThread()
{
    while (GC_ThreadBusy())
        std::this_thread::yield();
}

void GC_AddThreadWork(KKObjectBase* object)
{
    GCThreadState& state = State();
    if (state.workCount == state.workCapacity) {
        const int32_t capacity = state.workCapacity == 0 ? 64 : state.workCapacity * 2;
        auto* grown = static_cast<KKObjectBase**>(
            MemoryManager::ReAlloc(state.work, uint64_t(capacity) * sizeof(KKObjectBase*), __FILE__, __LINE__));
        if (grown == nullptr)
            return;
        state.work = grown;
        state.workCapacity = capacity;
    }
    state.work[state.workCount++] = object;
}

int32_t GC_ThreadWorkCount()
{
    return State().workCount;
}

void GC_HandOverThreadWork()
{
    GCThreadState& state = State();
    if (state.workCount == 0) {
        state.collectionTime.store(0, std::memory_order_relaxed);
        return;
    }
    // A failed start withdraws the request, so GC_ThreadWanted turns false and this batch is freed
    // below on the main thread.
    if (!state.started && state.wanted && state.workCount >= kBatchWorthAThread && !GC_StartThread())
        state.wanted = false;
    state.handedCount = state.workCount;
    // Publishes the work array and handedCount, so both must be written before it.
    state.requested.fetch_add(1, std::memory_order_release);
    if (state.started)
        Wake(state);
    else {
        FreeBatch(state);
        state.collectionTime.store(0, std::memory_order_relaxed);
    }
}

int64_t GC_GetCollectionTime()
{
    return State().collectionTime.load(std::memory_order_relaxed);
}

void GC_SetThreadFrameRate(double fps)
{
    State().frameRate.store(fps, std::memory_order_relaxed);
}

void GC_ProcessReleaseLists()
{
    GC_WaitForThread();
    GCReleaseList& list = g_GCReleaseList;
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        ObjectPendingList& pending = g_ObjectPendingLists[kind];
        if (pending.head == nullptr)
            continue;
        KKObjectBase* previous = nullptr;
        // Pending lists are linked forwards only, so the back links are filled in here before the
        // whole list goes in front of the pool. For A, B, C and a pool starting at X, the pool
        // becomes A, B, C, X with X pointing back to C.
        for (KKObjectBase* object = pending.head; object != pending.tail; object = object->m_pNext) {
            object->m_pPrev = previous;
            previous = object;
        }
        pending.tail->m_pPrev = previous;
        KKObjectBase*& pool = g_ObjectFreePools[kind];
        pending.tail->m_pNext = pool;
        if (pool != nullptr)
            pool->m_pPrev = pending.tail;
        pool = pending.head;
        pending = ObjectPendingList{};
    }
    for (int32_t i = list.deferredCount - 1; i >= 0; --i) {
        RValue* value = list.deferredValues[i];
        const uint32_t kind = value->kind & KIND_MASK;
        if (kind == KIND_ARRAY) {
            if (value->pArray != nullptr)
                value->pArray->DecRef();
        } else if (kind == KIND_STRING)
            RValue_Free(value);
        else
            DebugConsole.Output("Invalid rval found in decref list\n");
        // The cell is reset to unset before it may be recycled, so it no longer refers to the
        // string or array just released.
        value->v64 = 0;
        value->flags = 0;
        value->kind = KIND_UNSET;
        if (list.deferredMarks[i] != 0)
            RValuePool_Recycle(value, &list);
    }
    for (int32_t i = list.arrayCount - 1; i >= 0; --i) {
        if (list.arrays[i] == nullptr)
            DebugConsole.Output("NULL array found in free list\n");
        else
            delete list.arrays[i];
    }
    // Comes after the deferred pass, which gives RValuePool_Recycle this same list.
    RValuePool_SpliceChain(list.cellHead, list.cellTail);
    // The work list is emptied only here. A new batch started without this call would append to
    // the old one and hand over objects already freed.
    State().workCount = 0;
    list.cellHead = list.cellTail = nullptr;
    list.deferredCount = 0;
    list.arrayCount = 0;
}
