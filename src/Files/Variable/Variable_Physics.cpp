// The phy_ variables: each reads or writes through the physics subsystem (g_PhysicsHooks), which
// knows the instance's body and the room's world. Without the subsystem reads give undefined and
// writes do nothing.
#include "Files/Variable/Variable_Physics.h"

#include "Files/Code/Code_Value.h"
#include "Files/Code/Variable_BuiltInTable.h"
#include "Files/Object/Object_PhysicsHooks.h"
#include "Files/Variable/Variable_Convert.h"

#include <cstdint>
#include <utility>

namespace {
template <int32_t N> bool GV_Physics(CInstance* self, int32_t index, RValue* out)
{
    if (g_PhysicsHooks.getVariable != nullptr)
        return g_PhysicsHooks.getVariable(self, N, index, out);
    Variable_SetKind(out, KIND_UNDEFINED, 0);
    return true;
}

template <int32_t N> bool SV_Physics(CInstance* self, int32_t index, RValue* value)
{
    return g_PhysicsHooks.setVariable == nullptr || g_PhysicsHooks.setVariable(self, N, index, value);
}

template <int32_t N> void Add(bool writable)
{
    Variable_BuiltIn_Add(PHYSICS_VARIABLE_NAMES[N], GV_Physics<N>, writable ? SV_Physics<N> : nullptr);
}

template <int32_t... N> void AddAll(std::integer_sequence<int32_t, N...>)
{
    (Add<N>(N < PHYSICS_VARIABLE_FIRST_READ_ONLY), ...);
}
} // namespace

void Variable_BuiltIn_AddPhysicsVariables()
{
    AddAll(std::make_integer_sequence<int32_t, PHYSICS_VARIABLE_COUNT>{});
}
