/*
 * Keeps one global stack of the objects under evaluation in a growing array. Pushes and pops must
 * pair up, since the contents serve as the key path. Popping keeps the storage for later use; only
 * SequenceEvalStack_Free releases it and resets the stack to empty.
 */
#include "Files/TimeLine/Sequence_EvalStack.h"

#include "Platform/MemoryManager.h"

SequenceEvalStack g_SequenceEvalStack;

void SequenceEvalStack_Push(KKObjectBase* object)
{
    SequenceEvalStack& stack = g_SequenceEvalStack;
    // Capacity goes 1, 2, 4, 8: the fifth push finds 4 slots full and grows them to 8.
    if (stack.count == stack.capacity) {
        const int32_t grown = stack.capacity == 0 ? 1 : stack.capacity * 2;
        stack.items = static_cast<KKObjectBase**>(
            MemoryManager::ReAlloc(stack.items, uint64_t(grown) * sizeof(KKObjectBase*), __FILE__, __LINE__));
        stack.capacity = grown;
    }
    stack.items[stack.count++] = object;
}

void SequenceEvalStack_Pop()
{
    if (g_SequenceEvalStack.count > 0)
        --g_SequenceEvalStack.count;
}

bool SequenceEvalStack_Contains(const KKObjectBase* object)
{
    for (int32_t i = 0; i < g_SequenceEvalStack.count; ++i) {
        if (g_SequenceEvalStack.items[i] == object)
            return true;
    }
    return false;
}

void SequenceEvalStack_Free()
{
    MemoryManager::Free(g_SequenceEvalStack.items);
    g_SequenceEvalStack = SequenceEvalStack{};
}
