#pragma once
// Walking the instances that a target value names.

#include "Files/Function/Function_Game_Family.h"
#include "Files/Object/Object_Targets.h"

#include <type_traits>

// Calls visit(instance) for each instance the target names that the Game family's searches see
// (excluded ones are skipped), in iterator order. A visitor that returns bool stops the walk by
// returning false.
template <typename Visit>
void Game_ForEachTargetInstance(int32_t target, CInstance* self, CInstance* other, Visit visit)
{
    Instance_ForEachTarget(target, self, other, [&visit](CInstance* instance) {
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
