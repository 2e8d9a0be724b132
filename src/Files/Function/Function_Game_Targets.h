#pragma once
// Walking the instances that a target value names, as the Game family's searches see them.

#include "Files/Function/Function_Game_Family.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"

#include <type_traits>

// Calls visit(instance) for each instance of the target that is not excluded, in iterator order.
// A visitor that returns bool stops the walk by returning false.
template <typename Visit>
void Game_ForEachTargetInstance(int32_t target, CInstance* self, CInstance* other, Visit visit)
{
    WithIterator it;
    WithIterator_Init(&it, target, self, other, false);
    for (KKObjectBase* object = WithIterator_Next(&it); object != nullptr;
         WithIterator_Advance(&it), object = WithIterator_Next(&it)) {
        if (object->m_objectKind != OBJECT_KIND_INSTANCE)
            continue;
        auto* instance = static_cast<CInstance*>(object);
        if (Game_IsExcluded(instance))
            continue;
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, CInstance*>, bool>) {
            if (!visit(instance))
                return;
        } else {
            visit(instance);
        }
    }
}
