#pragma once
// Walking the instances that a target value names.

#include "Files/Function/Function_Game_Family.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"

#include <type_traits>

// Calls visit(instance) for each instance the target names, excluded ones too, in iterator order.
// A visitor that returns bool stops the walk by returning false.
template <typename Visit>
void Game_ForEachTargetCandidate(int32_t target, CInstance* self, CInstance* other, Visit visit)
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

// The same over the instances that the Game family's searches see: excluded ones are skipped.
template <typename Visit>
void Game_ForEachTargetInstance(int32_t target, CInstance* self, CInstance* other, Visit visit)
{
    Game_ForEachTargetCandidate(target, self, other, [&visit](CInstance* instance) {
        if (Game_IsExcluded(instance))
            return true;
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, CInstance*>, bool>) {
            return visit(instance);
        } else {
            visit(instance);
            return true;
        }
    });
}
