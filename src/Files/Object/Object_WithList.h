#pragma once
// The with collection list: a circular doubly linked list with a sentinel through which pushenv
// gathers the instances of an object index once each. Every instance carries one node, so an
// instance is on at most one list; appending it takes it off the list it was on.

#include <cstdint>
#include <vector>

class CInstance;
class KKObjectBase;
struct WithList;

struct WithListNode {
    WithListNode* next = nullptr;
    WithListNode* previous = nullptr;
    WithList* list = nullptr; // the list the node is on, null when on none
    CInstance* instance = nullptr;
};

struct WithList {
    WithList();
    WithList(const WithList&) = delete;
    WithList& operator=(const WithList&) = delete;
    ~WithList();

    WithListNode sentinel;
    int32_t count = 0;
};

// Links the instance's node at the end of the list, unlinking it first from any list it is on.
void WithList_Append(WithList* list, CInstance* instance);
// As WithList_Append, except that an instance already on this list keeps its place; true then.
bool WithList_AppendUnlessPresent(WithList* list, CInstance* instance);
// Takes the node off its list; nothing when it is on none.
void WithList_Unlink(WithListNode* node);
// Unlinks and returns the first instance of the list; null when the list is empty.
CInstance* WithList_TakeFirst(WithList* list);

// The list pushenv fills and empties again within one instruction.
extern WithList g_WithList;

// Appends, in visiting order, the active instances (not destroyed, deactivated or waiting to be
// destroyed) that a with block over the target visits: -3 those of the current room's list in list
// order; an object index those of the object and its descendants, then those of the pending
// object-change and activation lists not yet on the object's lists, each once; an instance id that
// instance.
void WithList_GatherTargets(int32_t target, std::vector<KKObjectBase*>* out);
