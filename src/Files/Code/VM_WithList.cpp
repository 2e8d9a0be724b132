/*
 * Keeps instances in a circular list through a node embedded in each one, so linking allocates
 * nothing and an instance is on at most one list.
 */
#include "Files/Code/VM_WithList.h"

#include "Files/Object/Object_Instance.h"

WithList g_WithList;

WithList::WithList()
{
    // Empty means the sentinel points at itself, which spares the linking code any end-of-list
    // test.
    sentinel.next = sentinel.previous = &sentinel;
}

WithList::~WithList()
{
    while (WithList_TakeFirst(this) != nullptr) {
    }
}

void WithList_Unlink(WithListNode* node)
{
    if (node->list == nullptr)
        return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    --node->list->count;
    node->next = node->previous = nullptr;
    node->list = nullptr;
}

void WithList_Append(WithList* list, CInstance* instance)
{
    WithListNode* node = &instance->m_withNode;
    // Appending an instance already listed here moves it to the end.
    WithList_Unlink(node);
    node->previous = list->sentinel.previous;
    node->next = &list->sentinel;
    node->previous->next = node;
    list->sentinel.previous = node;
    node->list = list;
    ++list->count;
}

bool WithList_AppendUnlessPresent(WithList* list, CInstance* instance)
{
    if (instance->m_withNode.list == list)
        return true;
    WithList_Append(list, instance);
    return false;
}

CInstance* WithList_TakeFirst(WithList* list)
{
    WithListNode* first = list->sentinel.next;
    if (first == &list->sentinel)
        return nullptr;
    WithList_Unlink(first);
    // Unlinking clears the links and the list, not the instance pointer.
    return first->instance;
}
