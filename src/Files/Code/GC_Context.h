#pragma once
// The collector's context stack and mark-stack entry point, in the least form the object model
// needs; the collection passes own the rest of the mark stack's life.

#include <cstdint>

class KKObjectBase;

// Holds a container while it is filled; the top is the container of reference copies.
void PushContextStack(KKObjectBase* object);
void PopContextStack(int32_t count);
KKObjectBase* GetContextStackTop();
int32_t GetContextStackDepth();

struct GCMarkStackEntry {
    KKObjectBase* object;
    bool isValue;
    bool isRoot;
};

// Pushes the object unless it is null, already on the stack or marked in this epoch; unless
// forced, an object of a generation above the collected one is skipped.
void GC_PushMarkStack(KKObjectBase* object, bool forced);
int32_t GC_MarkStackCount();
const GCMarkStackEntry* GC_MarkStackEntries();
// Empties the stack and clears its objects' on-stack flags.
void GC_ClearMarkStack();
