// The phy_ variables on the instance's body, in pixels, degrees and the game's steps.
#include "Files/Physics/Physics_Main.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Variable/Variable_Convert.h"
#include "Files/Variable/Variable_Physics.h"

#include <cmath>

namespace {
// The kit's angles are in radians: half of pi times this gives 90.
constexpr float kDegrees = 180.0f / PHYSICS_PI;

// The physics object of a real instance that has a body, else null. Callers may therefore use
// m_pBody without testing it again.
CPhysicsObject* BodyOf(CInstance* self)
{
    if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE)
        return nullptr;
    CPhysicsObject* object = Physics_ObjectOf(self);
    return object != nullptr && object->m_pBody != nullptr ? object : nullptr;
}

// True for the variables measured in pixels, which need the world's scale to convert. A new
// variable that uses the scale must be listed here, or it would be converted with the stand-by
// scale of 1 when there is no world.
bool NeedsWorld(int32_t variable)
{
    switch (variable) {
    case PHY_POSITION_X:
    case PHY_POSITION_Y:
    case PHY_LINEAR_VELOCITY_X:
    case PHY_LINEAR_VELOCITY_Y:
    case PHY_SPEED_X:
    case PHY_SPEED_Y:
    case PHY_COM_X:
    case PHY_COM_Y:
    case PHY_SPEED:
    case PHY_POSITION_XPREVIOUS:
    case PHY_POSITION_YPREVIOUS:
        return true;
    default:
        return false;
    }
}

// Steps per second that the per-step speeds count by.
float StepRate()
{
    // Newer games keep one speed for the whole game, older ones a speed for each room. The 0 given
    // without a room is never divided by in Physics_GetVariable: the speed variables need a world
    // there, and a world needs a room.
    if (Runner_IsNewerGame())
        return static_cast<float>(GameSpeedTimer::GetFPS());
    return Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_speed) : 0.0f;
}

// Returns true so that a case can set its value and report success in one statement.
bool Number(RValue* out, double value)
{
    Variable_SetNumber(out, value);
    return true;
}

// Reads the contact whose collision events are running. A false result means that an error was
// raised; true with an undefined value means there was nothing to read from.
bool ContactValue(CInstance* self, int32_t variable, int32_t index, RValue* out)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (Run_CurrentRoom == nullptr) {
        Variable_SetKind(out, KIND_UNDEFINED, 0);
        return true;
    }
    // The point count takes no index, so only the other variables have theirs checked.
    if (variable != PHY_COLLISION_POINTS && index < 0) {
        KKError("Invalid index passed to %s %d", PHYSICS_VARIABLE_NAMES[variable], index);
        return false;
    }
    if (world == nullptr) {
        Variable_SetKind(out, KIND_UNDEFINED, 0);
        return true;
    }
    const PhysicsContactRecord* record = world->CurrentContactFor(self);
    // Outside a collision event, or for an instance that is not part of the running contact, the
    // count is 0 and not an error.
    if (variable == PHY_COLLISION_POINTS)
        return Number(out, record != nullptr ? PhysicsContact_PointCount(*record) : 0);
    host::PhysVec normal;
    host::PhysVec point;
    if (record == nullptr || !PhysicsContact_Find(*record, index, &normal, &point))
        return true; // unset: the interpreter reports the variable as not set
    switch (variable) {
    case PHY_COLLISION_X:
        // Points are scaled back to pixels, so 3.2 metres at scale 0.1 reads as 32. The normals
        // below are directions and stay unscaled.
        return Number(out, point.x / world->m_scale);
    case PHY_COLLISION_Y:
        return Number(out, point.y / world->m_scale);
    case PHY_COL_NORMAL_X:
        return Number(out, normal.x);
    default:
        return Number(out, normal.y);
    }
}
} // namespace

bool Physics_GetVariable(CInstance* self, int32_t variable, int32_t index, RValue* out)
{
    // This relies on the numbering, with the collision variables coming last and
    // PHY_COLLISION_POINTS first among them. They are handled ahead of the body lookup because
    // they are read from the contact record.
    if (variable >= PHY_COLLISION_POINTS)
        return ContactValue(self, variable, index, out);
    CPhysicsObject* object = BodyOf(self);
    CPhysicsWorld* world = Physics_CurrentWorld();
    // Reading without a body gives undefined, whereas Physics_SetVariable raises an error for the
    // same instance.
    if (object == nullptr || (NeedsWorld(variable) && world == nullptr)) {
        Variable_SetKind(out, KIND_UNDEFINED, 0);
        return true;
    }
    const host::PhysBody& body = *object->m_pBody;
    // The 1 is never used for a conversion, since each variable that divides by s was turned away
    // above when there is no world.
    const float s = world != nullptr ? world->m_scale : 1.0f;
    const host::PhysVec v = body.LinearVelocity();
    const float rate = StepRate();
    switch (variable) {
    case PHY_ROTATION:
        // Given with the body's own sign, while SyncInstances negates the angle for the instance:
        // a body at half of pi reads 90 here and its instance is placed at -90.
        return Number(out, body.Angle() * kDegrees);
    case PHY_POSITION_X:
        return Number(out, body.Position().x / s);
    case PHY_POSITION_Y:
        return Number(out, body.Position().y / s);
    case PHY_ANGULAR_VELOCITY:
        return Number(out, body.AngularVelocity() * kDegrees);
    case PHY_LINEAR_VELOCITY_X:
        return Number(out, v.x / s);
    case PHY_LINEAR_VELOCITY_Y:
        return Number(out, v.y / s);
    case PHY_SPEED_X:
        // Metres per second become pixels per second and then pixels per step: 6 at scale 0.1 is
        // 60, which at 60 steps per second is 1.
        return Number(out, v.x / s / rate);
    case PHY_SPEED_Y:
        return Number(out, v.y / s / rate);
    case PHY_ANGULAR_DAMPING:
        return Number(out, body.AngularDamping());
    case PHY_LINEAR_DAMPING:
        return Number(out, body.LinearDamping());
    case PHY_BULLET:
        return Number(out, body.IsBullet() ? 1 : 0);
    case PHY_FIXED_ROTATION:
        return Number(out, body.IsFixedRotation() ? 1 : 0);
    case PHY_ACTIVE:
        return Number(out, body.IsActive() ? 1 : 0);
    case PHY_MASS:
        return Number(out, body.Mass());
    case PHY_INERTIA: {
        const host::PhysVec c = body.LocalCentre();
        // Adds the parallel-axis term, mass times the squared distance from the body's origin to
        // its centre of mass. Mass 2 with the centre at (3, 4) adds 50.
        return Number(out, body.Inertia() + body.Mass() * (c.x * c.x + c.y * c.y));
    }
    case PHY_COM_X:
        return Number(out, body.WorldCentre().x / s);
    case PHY_COM_Y:
        return Number(out, body.WorldCentre().y / s);
    case PHY_SPEED: {
        // The length of the two per-step speeds, so it has no sign: 3 and 4 give 5.
        const float x = v.x / s / rate;
        const float y = v.y / s / rate;
        return Number(out, std::sqrt(x * x + y * y));
    }
    case PHY_DYNAMIC:
        return Number(out, body.Type() == host::PHYS_DYNAMIC ? 1 : 0);
    case PHY_KINEMATIC:
        return Number(out, body.Type() == host::PHYS_KINEMATIC ? 1 : 0);
    case PHY_SLEEPING:
        // The kit keeps the opposite state, so the answer is turned round.
        return Number(out, body.IsAwake() ? 0 : 1);
    case PHY_POSITION_XPREVIOUS:
        return Number(out, object->PreviousPosition().x / s);
    case PHY_POSITION_YPREVIOUS:
        return Number(out, object->PreviousPosition().y / s);
    default:
        Variable_SetKind(out, KIND_UNDEFINED, 0);
        return true;
    }
}

bool Physics_SetVariable(CInstance* self, int32_t variable, int32_t, RValue* value)
{
    CPhysicsObject* object = BodyOf(self);
    // The world is tested before the body. For a variable in pixels, a write without any room is
    // dropped silently, and one in a room without a world is an error even if the instance has no
    // body.
    if (NeedsWorld(variable)) {
        if (Run_CurrentRoom == nullptr)
            return true;
        if (Physics_CurrentWorld() == nullptr) {
            KKError("Can not set any physics properties as physics has not been in this room.");
            return false;
        }
    }
    if (object == nullptr) {
        // Only a real instance has an object type to name; anything else takes -1 and is reported
        // as "<undefined>".
        const int32_t index = self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE ? self->m_objectIndex : -1;
        const char* name = Object_Exists(index) ? Object_GetName(index) : "<undefined>";
        KKError("Can not set the physics property for object \"%s\", as physics have not been enabled for this "
                "object.",
                name);
        return false;
    }
    const auto number = static_cast<float>(Variable_Number(value));
    host::PhysBody& body = *object->m_pBody;
    const CPhysicsWorld* world = Physics_CurrentWorld();
    const float s = world != nullptr ? world->m_scale : 1.0f;
    // Position and velocity are read first because the setters take both axes: writing one passes
    // the other back unchanged.
    const host::PhysVec p = body.Position();
    const host::PhysVec v = body.LinearVelocity();
    switch (variable) {
    case PHY_ROTATION:
        // The number goes on in degrees as the script gave it, as does the angular velocity below;
        // no conversion happens here.
        object->SetAngle(number);
        break;
    case PHY_POSITION_X:
        object->SetPosition(number * s, p.y);
        break;
    case PHY_POSITION_Y:
        object->SetPosition(p.x, number * s);
        break;
    case PHY_ANGULAR_VELOCITY:
        object->SetAngularVelocity(number);
        break;
    case PHY_LINEAR_VELOCITY_X:
        object->SetLinearVelocity(number * s, v.y);
        break;
    case PHY_LINEAR_VELOCITY_Y:
        object->SetLinearVelocity(v.x, number * s);
        break;
    case PHY_SPEED_X:
        // The reverse of the read: 1 pixel per step at scale 0.1 and 60 steps per second is stored
        // as 6 metres per second.
        object->SetLinearVelocity(number * s * StepRate(), v.y);
        break;
    case PHY_SPEED_Y:
        object->SetLinearVelocity(v.x, number * s * StepRate());
        break;
    case PHY_ANGULAR_DAMPING:
        body.SetAngularDamping(number);
        break;
    case PHY_LINEAR_DAMPING:
        body.SetLinearDamping(number);
        break;
    case PHY_BULLET:
        // Switches count as on above 0.5, so 0.5 itself is off.
        body.SetBullet(number > 0.5f);
        break;
    case PHY_FIXED_ROTATION:
        body.SetFixedRotation(number > 0.5f);
        break;
    case PHY_ACTIVE:
        body.SetActive(number > 0.5f);
        break;
    // Variables with no case, such as mass, inertia, the centre of mass and phy_speed, are
    // read-only: the write changes nothing and still reports success.
    default:
        break;
    }
    return true;
}
