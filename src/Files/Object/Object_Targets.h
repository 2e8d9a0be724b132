#pragma once
// The instances a target value names (-1 self, -2 other, -3 all, an object or an instance id), and
// destroying them.

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"

#include <cstdint>
#include <type_traits>

// Calls visit(instance) for each instance the target names, excluded ones too, in iterator order.
// A visitor that returns bool stops the walk by returning false.
template <typename Visit> void Instance_ForEachTarget(int32_t target, CInstance* self, CInstance* other, Visit visit)
{
    WithIterator it;
    WithIterator_Init(&it, target, self, other, false);
    for (KKObjectBase* object = WithIterator_Next(&it); object != nullptr;
         WithIterator_Advance(&it), object = WithIterator_Next(&it)) {
        if (object->m_objectKind != OBJECT_KIND_INSTANCE)
            continue;
        auto* instance = static_cast<CInstance*>(object);
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, CInstance*>, bool>) {
            if (!visit(instance))
                return;
        } else {
            visit(instance);
        }
    }
}

// Destroys every instance the target denotes: with the Destroy event through Command_Destroy, else
// with Clean Up only. Managed instances of a running rollback session wait for their frame to be
// confirmed unless forced.
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force);
