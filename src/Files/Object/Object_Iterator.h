#pragma once
// Instance iteration: turns a target value (self, other, all, the global object, an instance id
// or an object index with its descendants) into a sequence of candidate instances. Candidates are
// not filtered: users skip destroyed, deactivated and deferred-destroyed ones themselves. The
// lists walked are live, so instances created, changed or activated during the walk are reached.

#include "Files/Object/Object_LinkedList.h"

#include <cstdint>

class CInstance;
class CObject;
class KKObjectBase;

constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;
constexpr int32_t TARGET_INSTANCE_BASE = 100000;

struct WithIterator {
    SLinkedListNode<CInstance*>* node;
    CInstance* roomCursor;
    CInstance* tailCursor;
    CObject* object;
    KKObjectBase* single;
    int32_t target;
    int32_t state; // -2 room list, -1 single, 0 object list, 1 changed, 2 activation, 3 deactivated
    int32_t index;
    bool includeDeactivated;
};

void WithIterator_Init(WithIterator* it, int32_t target, KKObjectBase* self, KKObjectBase* other,
                       bool includeDeactivated);
// The current candidate (the same until Advance), or null when the sequence is over.
KKObjectBase* WithIterator_Next(WithIterator* it);
void WithIterator_Advance(WithIterator* it);

// The first object the target reaches from self and other: an instance id still reaches a
// deactivated instance, an object index only active ones; a struct or the global object as itself.
// Null when none.
KKObjectBase* Instance_FirstOfTarget(KKObjectBase* self, KKObjectBase* other, int32_t target);
