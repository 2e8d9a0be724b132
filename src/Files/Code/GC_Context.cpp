// The collector's context stack and mark stack.
#include "Files/Code/GC_Context.h"

#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_GrowDoubling.h"
#include "Files/Code/GC_State.h"
#include "Platform/MemoryManager.h"

namespace {
KKObjectBase** g_contextStack = nullptr;
int32_t g_contextDepth = 0;
int32_t g_contextCapacity = 0;

GCMarkStackEntry* g_markStack = nullptr;
int32_t g_markCount = 0;
int32_t g_markRead = 0; // entries below it have been taken
int32_t g_markCapacity = 0;

// Keeps at most one waiting entry per object through the on-stack flag, and the epoch test keeps
// out objects already marked in this collection. Forcing lifts only the generation test, not these
// two.
void Push(KKObjectBase* object, bool forced, bool root)
{
    if (object == nullptr || (object->m_flags & OBJECT_FLAG_ON_MARK_STACK) != 0 || object->m_markEpoch >= g_GC.epoch)
        return;
    if (!forced && object->m_generation > g_GC.collectedGeneration)
        return;
    if (!GC_GrowDoubling(&g_markStack, &g_markCapacity, g_markCount))
        return;
    // Set only once the entry has room, so a flagged object has an entry waiting.
    object->m_flags |= OBJECT_FLAG_ON_MARK_STACK;
    g_markStack[g_markCount++] = GCMarkStackEntry{object, root};
}
} // namespace

void PushContextStack(KKObjectBase* object)
{
    if (!g_GC.enabled || !GC_GrowDoubling(&g_contextStack, &g_contextCapacity, g_contextDepth))
        return;
    g_contextStack[g_contextDepth++] = object;
}

void PopContextStack(int32_t count)
{
    if (!g_GC.enabled)
        return;
    // Popping more than is there empties the stack: a count of 5 at depth 3 leaves 0.
    g_contextDepth = count >= g_contextDepth ? 0 : g_contextDepth - count;
}

KKObjectBase* GetContextStackTop()
{
    return g_contextDepth > 0 ? g_contextStack[g_contextDepth - 1] : nullptr;
}

int32_t GetContextStackDepth()
{
    return g_contextDepth;
}

KKObjectBase* GetContextStackEntry(int32_t index)
{
    return g_contextStack[index];
}

void GC_PushMarkStack(KKObjectBase* object, bool forced)
{
    Push(object, forced, false);
}

void GC_PushMarkStackRoot(KKObjectBase* object)
{
    // Forced past the generation test here, and flagged as a root so that whoever takes the entry
    // can do the same when marking.
    Push(object, true, true);
}

// Takes entries in the order they were pushed, not last in first out. Entries nulled by
// GC_ForgetMarkStackEntry are passed over, so false can come back even though GC_MarkStackPending
// was above 0.
bool GC_PopMarkStack(GCMarkStackEntry* entry)
{
    while (g_markRead < g_markCount) {
        *entry = g_markStack[g_markRead++];
        // Drained: start again at the bottom, so that the stack only holds what still waits.
        if (g_markRead == g_markCount)
            g_markRead = g_markCount = 0;
        if (entry->object != nullptr) {
            entry->object->m_flags &= ~OBJECT_FLAG_ON_MARK_STACK;
            return true;
        }
    }
    return false;
}

int32_t GC_MarkStackPending()
{
    // After five pushes and two pops this gives 3, while GC_MarkStackCount still gives 5; popping
    // the last entry sets both to 0.
    return g_markCount - g_markRead;
}

int32_t GC_MarkStackCount()
{
    return g_markCount;
}

const GCMarkStackEntry* GC_MarkStackEntries()
{
    return g_markStack;
}

void GC_ClearMarkStack()
{
    // Entries already taken may name objects freed since: only the waiting ones are touched.
    for (int32_t i = g_markRead; i < g_markCount; ++i) {
        if (g_markStack[i].object != nullptr)
            g_markStack[i].object->m_flags &= ~OBJECT_FLAG_ON_MARK_STACK;
    }
    g_markRead = g_markCount = 0;
}

// The entry is nulled rather than removed, which keeps the read position and the order of the
// others intact. It takes a scan of all waiting entries.
void GC_ForgetMarkStackEntry(KKObjectBase* object)
{
    for (int32_t i = g_markRead; i < g_markCount; ++i) {
        if (g_markStack[i].object == object)
            g_markStack[i].object = nullptr;
    }
    object->m_flags &= ~OBJECT_FLAG_ON_MARK_STACK;
}
