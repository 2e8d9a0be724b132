// The phy_ variables.
// stand-in: rooms keep no physics world and instances no physics body until the physics subsystem is
// built, so every variable meets its requirement's failure: reads give undefined and writes report
// why they fail.
#include "Files/Variable/Variable_Physics.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Convert.h"

#include <cstdint>

namespace {
bool HasBody(const CInstance* self)
{
    return self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE && self->m_pPhysicsObject != nullptr;
}

// The current room's world; no room keeps one yet.
bool RoomHasWorld()
{
    return false;
}

bool Undefined(RValue* out)
{
    Variable_SetKind(out, KIND_UNDEFINED, 0);
    return true;
}

bool BodyError(const CInstance* self)
{
    const char* name = "<undefined>";
    if (self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE && self->m_pObject != nullptr &&
        self->m_pObject->m_pName != nullptr)
        name = self->m_pObject->m_pName;
    KKError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
            name);
    return false;
}

// "Body" variables need the instance's body; "World" ones also a room with a world.
bool GV_Body(CInstance*, int32_t, RValue* out)
{
    return Undefined(out);
}

bool SV_Body(CInstance* self, int32_t, RValue*)
{
    return HasBody(self) || BodyError(self);
}

bool GV_World(CInstance*, int32_t, RValue* out)
{
    return Undefined(out);
}

bool SV_World(CInstance* self, int32_t, RValue*)
{
    if (Run_CurrentRoom == nullptr)
        return true;
    if (!RoomHasWorld()) {
        KKError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    return HasBody(self) || BodyError(self);
}

bool GV_CollisionPoints(CInstance*, int32_t, RValue* out)
{
    if (Run_CurrentRoom == nullptr || !RoomHasWorld())
        return Undefined(out);
    Variable_SetNumber(out, 0.0);
    return true;
}

// Contact point and normal of point [index] of the contact being handled; the index is checked
// first whenever a room exists.
template <const char* Message> bool GV_Contact(CInstance*, int32_t index, RValue* out)
{
    if (Run_CurrentRoom == nullptr)
        return Undefined(out);
    if (index < 0) {
        KKError(Message, index);
        return false;
    }
    return Undefined(out);
}

constexpr char kCollisionX[] = "Invalid index passed to phy_collision_x %d";
constexpr char kCollisionY[] = "Invalid index passed to phy_collision_y %d";
constexpr char kNormalX[] = "Invalid index passed to phy_col_normal_x %d";
constexpr char kNormalY[] = "Invalid index passed to phy_col_normal_y %d";
} // namespace

void Variable_BuiltIn_AddPhysicsVariables()
{
    Variable_BuiltIn_Add("phy_rotation", GV_Body, SV_Body);
    Variable_BuiltIn_Add("phy_position_x", GV_World, SV_World);
    Variable_BuiltIn_Add("phy_position_y", GV_World, SV_World);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_Body, SV_Body);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_World, SV_World);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_World, SV_World);
    Variable_BuiltIn_Add("phy_speed_x", GV_World, SV_World);
    Variable_BuiltIn_Add("phy_speed_y", GV_World, SV_World);
    Variable_BuiltIn_Add("phy_angular_damping", GV_Body, SV_Body);
    Variable_BuiltIn_Add("phy_linear_damping", GV_Body, SV_Body);
    Variable_BuiltIn_Add("phy_bullet", GV_Body, SV_Body);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_Body, SV_Body);
    Variable_BuiltIn_Add("phy_active", GV_Body, SV_Body);
    Variable_BuiltIn_Add("phy_mass", GV_Body, nullptr);
    Variable_BuiltIn_Add("phy_inertia", GV_Body, nullptr);
    Variable_BuiltIn_Add("phy_com_x", GV_World, nullptr);
    Variable_BuiltIn_Add("phy_com_y", GV_World, nullptr);
    Variable_BuiltIn_Add("phy_speed", GV_World, nullptr);
    Variable_BuiltIn_Add("phy_dynamic", GV_Body, nullptr);
    Variable_BuiltIn_Add("phy_kinematic", GV_Body, nullptr);
    Variable_BuiltIn_Add("phy_sleeping", GV_Body, nullptr);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_World, nullptr);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_World, nullptr);
    Variable_BuiltIn_Add("phy_collision_points", GV_CollisionPoints, nullptr);
    Variable_BuiltIn_Add("phy_collision_x", GV_Contact<kCollisionX>, nullptr);
    Variable_BuiltIn_Add("phy_collision_y", GV_Contact<kCollisionY>, nullptr);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_Contact<kNormalX>, nullptr);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_Contact<kNormalY>, nullptr);
}
