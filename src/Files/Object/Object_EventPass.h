#pragma once
// The shape most event passes share: the instances of the objects listed for one event, each
// visited once unless the pass skips it (destroyed, deactivated, waiting for a deferred
// destruction, or created after the pass began).

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"

#include <cstdint>

inline bool Run_PassSkips(const CInstance* instance, int64_t stamp)
{
    return (instance->m_instanceFlags & INSTANCE_SKIP_MASK) != 0 || instance->m_eventPassStamp > stamp;
}

// Calls visit(instance) for every instance of the objects listed for the event that the pass does
// not skip. The next node is read before the visit, so the visit may destroy its instance.
template <typename Visit> void Run_ForListedInstances(int32_t type, int32_t subtype, int64_t stamp, Visit visit)
{
    const ObjectEventList* list = Object_GetEventList(type, subtype);
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < list->count; ++i) {
        CObject* object = Object_Data(list->items[i]);
        if (object == nullptr)
            continue;
        for (auto* node = object->m_instances.Head(); node != nullptr;) {
            auto* next = node->next;
            CInstance* instance = node->value;
            if (!Run_PassSkips(instance, stamp))
                visit(instance);
            node = next;
        }
    }
}

// The object-list pass: a new stamp, and the event on every listed instance the pass keeps.
inline void Run_ObjectListPass(int32_t type, int32_t subtype)
{
    const int64_t stamp = g_EventPassCounter++;
    Run_ForListedInstances(type, subtype, stamp,
                           [&](CInstance* instance) { PerformInstanceEvent(instance, instance, type, subtype); });
}

// The number of objects listed for the event.
inline int32_t Run_ListedObjectCount(int32_t type, int32_t subtype)
{
    const ObjectEventList* list = Object_GetEventList(type, subtype);
    return list != nullptr ? list->count : 0;
}
