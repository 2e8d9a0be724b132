// The physics functions on self's body: forces, impulses, mass, overlap tests and its fixtures.
#include "Files/Function/Function_Physics_Family.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Game_Targets.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {
using ObjectVec = void (CPhysicsObject::*)(host::PhysVec, host::PhysVec);

// The four-argument appliers: a point in pixels (× scale) and an unscaled vector.
template <ObjectVec Apply> void F_ApplyAt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // All four arguments are converted before the object and the world are looked up, so they are
    // read even when the call then does nothing.
    float v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = KKGetFloat(args, i);
    // The object is asked for before the world, so an instance without one gets that error and the
    // world isn't looked at. Both helpers raise their own error, which is why a plain return is
    // enough.
    CPhysicsObject* object = PhysicsFunction_Object(self);
    if (object == nullptr)
        return;
    // The world is needed for its scale. With an m_scale of 0.1 the point (100, 50) reaches Apply
    // as (10, 5), while a vector (3, 4) stays (3, 4).
    CPhysicsWorld* world = PhysicsFunction_World();
    if (world == nullptr)
        return;
    (object->*Apply)({v[0] * world->m_scale, v[1] * world->m_scale}, {v[2], v[3]});
}

// A torque has no position to scale, so no world is asked for and only a missing object raises an
// error.
void F_ApplyTorque(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float torque = KKGetFloat(args, 0);
    if (CPhysicsObject* object = PhysicsFunction_Object(self))
        object->ApplyTorque(torque);
}

void F_ApplyAngularImpulse(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float impulse = KKGetFloat(args, 0);
    // The && stops at a missing object, so one call raises at most one of the two errors. The
    // world is only checked for presence here, since the impulse isn't scaled.
    CPhysicsObject* object = PhysicsFunction_Object(self);
    if (object != nullptr && PhysicsFunction_World() != nullptr)
        object->ApplyAngularImpulse(impulse);
}

void F_MassProperties(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    float v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = KKGetFloat(args, i);
    // The second and third values are multiplied by the scale as lengths are; the first and the
    // last go to the object as given.
    CPhysicsObject* object = PhysicsFunction_Object(self);
    if (object == nullptr)
        return;
    if (CPhysicsWorld* world = PhysicsFunction_World())
        object->SetMassProperties(v[0], v[1] * world->m_scale, v[2] * world->m_scale, v[3]);
}

void F_DrawDebug(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    // A missing world raises an error, but an instance without a physics object is passed over
    // silently, because Physics_ObjectOf is used in place of PhysicsFunction_Object.
    if (PhysicsFunction_World() == nullptr)
        return;
    if (const CPhysicsObject* object = Physics_ObjectOf(self))
        object->DrawDebug();
}

void F_TestOverlap(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // The result is set to 0 first, so each early return below answers "no overlap".
    RValue_SetNumber(result, 0.0);
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const float angle = KKGetFloat(args, 2);
    int32_t target = KKGetInt32(args, 3);
    CPhysicsObject* object = PhysicsFunction_Object(self);
    if (object == nullptr)
        return;
    CPhysicsWorld* world = PhysicsFunction_World();
    if (world == nullptr)
        return;
    // A target of -1 stands for self and is replaced by self's id before the instances are walked.
    if (target == -1)
        target = self->m_id;
    const float s = world->m_scale;
    bool found = false;
    // Here self's object is the one tested, placed at the scaled point and turned by the angle in
    // radians (90 becomes about 1.57). Since found is overwritten for each instance, the answer
    // relies on the walk ending once the lambda returns false.
    Game_ForEachTargetInstance(target, self, other, [&](CInstance* instance) {
        found = object->TestOverlap(instance, x * s, y * s, angle * PHYSICS_PI / 180.0f);
        return !found;
    });
    RValue_SetNumber(result, found ? 1.0 : 0.0);
}

void F_RemoveFixture(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // The result stays -1 when there is no world or when no target has a physics object.
    RValue_SetNumber(result, -1.0);
    const int32_t target = KKGetInt32(args, 0);
    const int32_t index = KKGetInt32(args, 1);
    if (Physics_CurrentWorld() == nullptr)
        return KKError("Cannot bind a fixture if no physics world exists for the current room");
    // Targets without a physics object are skipped. Each of the others overwrites the result, so
    // with several targets the caller sees 1 or 0 for the last one handled.
    Game_ForEachTargetInstance(target, self, other, [&](CInstance* instance) {
        if (CPhysicsObject* object = Physics_ObjectOf(instance))
            RValue_SetNumber(result, object->RemoveFixture(index) ? 1.0 : 0.0);
    });
}

template <float (CPhysicsObject::*Get)(int32_t) const>
void F_FixtureGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // One template serves the three getters, with the member to call as its parameter. The 0 set
    // here is what remains after the missing object error.
    RValue_SetNumber(result, 0.0);
    const int32_t index = KKGetInt32(args, 0);
    if (const CPhysicsObject* object = PhysicsFunction_Object(self))
        RValue_SetNumber(result, (object->*Get)(index));
}

template <void (CPhysicsObject::*Set)(int32_t, float)>
void F_FixtureSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The setters share this shape: a fixture index, then the value, passed on unscaled to the
    // member given as the template parameter.
    const int32_t index = KKGetInt32(args, 0);
    const float value = KKGetFloat(args, 1);
    if (CPhysicsObject* object = PhysicsFunction_Object(self))
        (object->*Set)(index, value);
}
} // namespace

void InitPhysicsBodyFunctions()
{
    // The last number is the argument count and must cover the highest index the function reads:
    // F_ApplyAt reads 0 to 3, so it is registered with 4.
    Function_Add("physics_apply_force", F_ApplyAt<&CPhysicsObject::ApplyForce>, 4);
    Function_Add("physics_apply_impulse", F_ApplyAt<&CPhysicsObject::ApplyImpulse>, 4);
    Function_Add("physics_apply_angular_impulse", F_ApplyAngularImpulse, 1);
    Function_Add("physics_apply_local_force", F_ApplyAt<&CPhysicsObject::ApplyLocalForce>, 4);
    Function_Add("physics_apply_local_impulse", F_ApplyAt<&CPhysicsObject::ApplyLocalImpulse>, 4);
    Function_Add("physics_apply_torque", F_ApplyTorque, 1);
    Function_Add("physics_mass_properties", F_MassProperties, 4);
    Function_Add("physics_draw_debug", F_DrawDebug, 0);
    Function_Add("physics_test_overlap", F_TestOverlap, 4);
    Function_Add("physics_remove_fixture", F_RemoveFixture, 2);
    Function_Add("physics_get_friction", F_FixtureGet<&CPhysicsObject::GetFriction>, 1);
    Function_Add("physics_get_density", F_FixtureGet<&CPhysicsObject::GetDensity>, 1);
    Function_Add("physics_get_restitution", F_FixtureGet<&CPhysicsObject::GetRestitution>, 1);
    Function_Add("physics_set_friction", F_FixtureSet<&CPhysicsObject::SetFriction>, 2);
    Function_Add("physics_set_density", F_FixtureSet<&CPhysicsObject::SetDensity>, 2);
    Function_Add("physics_set_restitution", F_FixtureSet<&CPhysicsObject::SetRestitution>, 2);
}
