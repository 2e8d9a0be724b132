#pragma once
// The collector's context stack (the container currently being filled) and its mark stack (the
// objects waiting to be marked, read from a position that moves forward as they are marked).

#include <cstdint>

class KKObjectBase;

// Holds a container while it is filled; the top is the container of reference copies.
void PushContextStack(KKObjectBase* object);
void PopContextStack(int32_t count);
KKObjectBase* GetContextStackTop();
int32_t GetContextStackDepth();
// Entry i of the context stack (0 is the bottom); the caller keeps i below the depth.
KKObjectBase* GetContextStackEntry(int32_t index);

struct GCMarkStackEntry {
    KKObjectBase* object; // null once the object was freed while waiting
    bool isRoot;          // marked even when its generation is above the collected one
};

// Pushes the object unless it is null, already on the stack or marked in this epoch; unless
// forced, an object of a generation above the collected one is skipped.
void GC_PushMarkStack(KKObjectBase* object, bool forced);
// Pushes a root of the collection (forced).
void GC_PushMarkStackRoot(KKObjectBase* object);
// The next entry from the read position, its object's on-stack flag cleared; false when none is
// left (the stack is then empty).
bool GC_PopMarkStack(GCMarkStackEntry* entry);
// Entries pushed and not yet taken by GC_PopMarkStack, and all entries since the stack was last
// emptied.
int32_t GC_MarkStackPending();
int32_t GC_MarkStackCount();
const GCMarkStackEntry* GC_MarkStackEntries();
// Empties the stack and clears the on-stack flags of the objects still waiting.
void GC_ClearMarkStack();
// An object freed while it waits on the stack leaves it (its entry is skipped).
void GC_ForgetMarkStackEntry(KKObjectBase* object);
