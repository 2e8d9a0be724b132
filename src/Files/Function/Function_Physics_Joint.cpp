// The physics joint functions: the nine creators, values, motors and deletion.
#include "Files/Function/Function_Physics_Family.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {
// Carries what each joint creator needs once its two instance arguments have been checked. Ends
// fills it from arguments 0 and 1, Definition takes the two bodies from it, and Create uses its
// world to make the joint and return the id. The pointers are borrowed, and they are all set, with
// a body behind both objects, only when Ends returned true.
struct JointEnds {
    CPhysicsWorld* world = nullptr;
    CPhysicsObject* a = nullptr;
    CPhysicsObject* b = nullptr;
};

// The common steps of every creator: the result -1, both instances with bodies, and a world.
bool Ends(RValue* result, const char* name, CInstance* self, CInstance* other, RValue* args, JointEnds& ends)
{
    // The result is -1 from here on, so a creator can simply return on a failure and only Create
    // replaces it with an id.
    RValue_SetNumber(result, -1.0);
    CInstance* instances[2];
    for (int i = 0; i < 2; ++i) {
        const int32_t argument = KKGetInt32(args, i);
        // Both arguments are resolved before any physics state is looked at, so an unknown
        // instance is the first error reported. The message shows the argument as it was passed.
        instances[i] = Physics_ResolveInstance(argument, self, other);
        if (instances[i] == nullptr) {
            KKError("Unable to find instance: %d", argument);
            return false;
        }
    }
    // Physics_CurrentWorld is used and not PhysicsFunction_World, because the choice of error is
    // made below, after the bodies are known.
    ends.world = Physics_CurrentWorld();
    ends.a = Physics_ObjectOf(instances[0]);
    ends.b = Physics_ObjectOf(instances[1]);
    // An object alone isn't enough: the joint connects bodies, and m_pBody is used below and in
    // the creators without another check. When the world is missing too, that error is raised in
    // place of the one about the instance.
    if (ends.a == nullptr || ends.b == nullptr || ends.a->m_pBody == nullptr || ends.b->m_pBody == nullptr) {
        if (ends.world == nullptr)
            KKError("The current room does not have a physics world representation");
        else
            KKError("%s: An instance does not have an associated physics representation", name);
        return false;
    }
    if (ends.world == nullptr) {
        KKError("The current room does not have a physics world representation");
        return false;
    }
    // A sleeping body would not react to the new joint, so both are woken. This happens before the
    // creator reads its own arguments, so the bodies are awake even if no joint is made
    // afterwards.
    ends.a->m_pBody->SetAwake(true);
    ends.b->m_pBody->SetAwake(true);
    return true;
}

// Sets the kind and the two bodies; the other fields keep their defaults until the creator fills
// in those its kind uses. It needs ends for which Ends returned true.
host::PhysJointDef Definition(const JointEnds& ends, host::PhysJointKind kind)
{
    host::PhysJointDef def;
    def.kind = kind;
    def.bodyA = ends.a->m_pBody;
    def.bodyB = ends.b->m_pBody;
    return def;
}

// Reads two neighbouring arguments, so index 2 takes 2 and 3. Positions pass the world's scale for
// s; directions and values that must stay unscaled pass 1.
host::PhysVec Point(RValue* args, int index, float s)
{
    return {KKGetFloat(args, index) * s, KKGetFloat(args, index + 1) * s};
}

// When no joint could be made the result keeps the -1 that Ends stored.
void Create(RValue* result, const JointEnds& ends, const host::PhysJointDef& def)
{
    if (CPhysicsJoint* joint = CPhysicsJoint::Create(ends.world, def))
        RValue_SetNumber(result, joint->id);
}

void F_Distance(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_distance_create", self, other, args, e))
        return;
    // Both anchors are room positions, scaled to world units and handed over without being turned
    // into body coordinates.
    host::PhysJointDef def = Definition(e, host::PHYS_DISTANCE);
    def.anchorA = Point(args, 2, e.world->m_scale);
    def.anchorB = Point(args, 4, e.world->m_scale);
    def.collideConnected = KKGetBool(args, 6);
    Create(result, e, def);
}

void F_Rope(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_rope_create", self, other, args, e))
        return;
    const float s = e.world->m_scale;
    host::PhysJointDef def = Definition(e, host::PHYS_ROPE);
    // The rope stores its anchors relative to each body, so the scaled room points go through
    // LocalPoint of the body they belong to. They must be scaled first, as the body works in world
    // units.
    def.localA = e.a->m_pBody->LocalPoint(Point(args, 2, s));
    def.localB = e.b->m_pBody->LocalPoint(Point(args, 4, s));
    // The length is a distance and is scaled like the points: 200 at a scale of 0.1 becomes 20.
    def.maxLength = KKGetFloat(args, 6) * s;
    def.collideConnected = KKGetBool(args, 7);
    Create(result, e, def);
}

void F_Revolute(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_revolute_create", self, other, args, e))
        return;
    host::PhysJointDef def = Definition(e, host::PHYS_REVOLUTE);
    // One room point serves both bodies as the pivot.
    def.anchorA = Point(args, 2, e.world->m_scale);
    // The limits come in degrees and are stored in radians, so -90 and 90 become about -1.57 and
    // 1.57. Motor torque and speed are passed on as given.
    def.lower = KKGetFloat(args, 4) * PHYSICS_PI / 180.0f;
    def.upper = KKGetFloat(args, 5) * PHYSICS_PI / 180.0f;
    def.limit = KKGetBool(args, 6);
    def.maxMotorTorque = KKGetFloat(args, 7);
    def.motorSpeed = KKGetFloat(args, 8);
    def.motor = KKGetBool(args, 9);
    def.collideConnected = KKGetBool(args, 10);
    Create(result, e, def);
}

void F_Prismatic(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_prismatic_create", self, other, args, e))
        return;
    const float s = e.world->m_scale;
    host::PhysJointDef def = Definition(e, host::PHYS_PRISMATIC);
    def.anchorA = Point(args, 2, s);
    // The axis is a direction, so it is read with a factor of 1 and keeps the numbers it was
    // given.
    def.axis = Point(args, 4, 1.0f);
    // Along an axis the limits are distances, not angles as in F_Revolute, so they are scaled: -50
    // and 50 at a scale of 0.1 become -5 and 5.
    def.lower = KKGetFloat(args, 6) * s;
    def.upper = KKGetFloat(args, 7) * s;
    def.limit = KKGetBool(args, 8);
    def.maxMotorForce = KKGetFloat(args, 9);
    def.motorSpeed = KKGetFloat(args, 10);
    def.motor = KKGetBool(args, 11);
    def.collideConnected = KKGetBool(args, 12);
    Create(result, e, def);
}

void F_Pulley(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_pulley_create", self, other, args, e))
        return;
    const float s = e.world->m_scale;
    host::PhysJointDef def = Definition(e, host::PHYS_PULLEY);
    // The ground points are room positions and are scaled. The anchors below are read as points
    // relative to their own body, unscaled, and WorldPoint turns them into world positions.
    def.groundA = Point(args, 2, s);
    def.groundB = Point(args, 4, s);
    def.anchorA = e.a->m_pBody->WorldPoint(Point(args, 6, 1.0f));
    def.anchorB = e.b->m_pBody->WorldPoint(Point(args, 8, 1.0f));
    def.ratio = KKGetFloat(args, 10);
    def.collideConnected = KKGetBool(args, 11);
    Create(result, e, def);
}

void F_Wheel(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_wheel_create", self, other, args, e))
        return;
    host::PhysJointDef def = Definition(e, host::PHYS_WHEEL);
    def.anchorA = Point(args, 2, e.world->m_scale);
    // As for the prismatic joint, the axis is an unscaled direction while the anchor is a scaled
    // position. This kind is given no limits.
    def.axis = Point(args, 4, 1.0f);
    def.motor = KKGetBool(args, 6);
    def.maxMotorTorque = KKGetFloat(args, 7);
    def.motorSpeed = KKGetFloat(args, 8);
    def.frequency = KKGetFloat(args, 9);
    def.dampingRatio = KKGetFloat(args, 10);
    def.collideConnected = KKGetBool(args, 11);
    Create(result, e, def);
}

void F_Weld(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_weld_create", self, other, args, e))
        return;
    host::PhysJointDef def = Definition(e, host::PHYS_WELD);
    def.anchorA = Point(args, 2, e.world->m_scale);
    // The angle changes sign as well as unit: 90 degrees becomes about -1.57 radians. The limits
    // of F_Revolute keep their sign.
    def.referenceAngle = -KKGetFloat(args, 4) * PHYSICS_PI / 180.0f;
    def.frequency = KKGetFloat(args, 5);
    def.dampingRatio = KKGetFloat(args, 6);
    def.collideConnected = KKGetBool(args, 7);
    Create(result, e, def);
}

void F_Friction(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_friction_create", self, other, args, e))
        return;
    host::PhysJointDef def = Definition(e, host::PHYS_FRICTION);
    def.anchorA = Point(args, 2, e.world->m_scale);
    // The largest force and torque aren't lengths, so they are passed on without the scale.
    def.maxForce = KKGetFloat(args, 4);
    def.maxTorque = KKGetFloat(args, 5);
    def.collideConnected = KKGetBool(args, 6);
    Create(result, e, def);
}

void F_Gear(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    JointEnds e;
    if (!Ends(result, "physics_joint_gear_create", self, other, args, e))
        return;
    // A gear joins two existing joints, named by id, in addition to the two instances that Ends
    // has checked. The ratio is read before the check, so all the arguments are converted either
    // way.
    CPhysicsJoint* joint1 = CPhysicsJoint::Find(KKGetInt32(args, 2));
    CPhysicsJoint* joint2 = CPhysicsJoint::Find(KKGetInt32(args, 3));
    const float ratio = KKGetFloat(args, 4);
    if (joint1 == nullptr || joint2 == nullptr)
        return KKError("A joint does not exist");
    // Only revolute and prismatic joints can be geared. Another kind ends the call without an
    // error and leaves the result at -1, whereas an unknown id raises one.
    const auto geared = [](const CPhysicsJoint* j) {
        return j->joint->Kind() == host::PHYS_REVOLUTE || j->joint->Kind() == host::PHYS_PRISMATIC;
    };
    if (!geared(joint1) || !geared(joint2))
        return;
    host::PhysJointDef def = Definition(e, host::PHYS_GEAR);
    // The definition takes the kit's joints held inside the two wrappers, not the CPhysicsJoint
    // objects themselves.
    def.joint1 = joint1->joint;
    def.joint2 = joint2->joint;
    def.ratio = ratio;
    Create(result, e, def);
}

// Raises the error for an unknown id itself, so callers only need to test for null. They read
// their other arguments before that test.
CPhysicsJoint* JointArg(RValue* args)
{
    CPhysicsJoint* joint = CPhysicsJoint::Find(KKGetInt32(args, 0));
    if (joint == nullptr)
        KKError("A joint does not exist");
    return joint;
}

void F_EnableMotor(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsJoint* joint = JointArg(args);
    const bool enable = KKGetBool(args, 1);
    if (joint != nullptr)
        joint->EnableMotor(enable);
}

void F_GetValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsJoint* joint = JointArg(args);
    const int32_t number = KKGetInt32(args, 1);
    // The result is written only when the joint exists; otherwise it is left as the caller passed
    // it in.
    if (joint != nullptr)
        RValue_SetNumber(result, joint->GetValue(number));
}

void F_SetValue(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsJoint* joint = JointArg(args);
    const int32_t number = KKGetInt32(args, 1);
    const float value = KKGetFloat(args, 2);
    // The number selects the value inside CPhysicsJoint, and it is passed on unscaled from here.
    if (joint != nullptr)
        joint->SetValue(number, value);
}

void F_Delete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    // A current world is required before the id is used. Unlike the functions above, this one
    // doesn't look the joint up, so it raises no error of its own for an unknown id.
    if (PhysicsFunction_World() != nullptr)
        CPhysicsJoint::Delete(id);
}
} // namespace

void InitPhysicsJointFunctions()
{
    // Each count is the highest argument index read plus one. F_Prismatic reads up to 12 and is
    // registered with 13, so a new argument in a creator needs its count raised here.
    Function_Add("physics_joint_distance_create", F_Distance, 7);
    Function_Add("physics_joint_rope_create", F_Rope, 8);
    Function_Add("physics_joint_revolute_create", F_Revolute, 11);
    Function_Add("physics_joint_prismatic_create", F_Prismatic, 13);
    Function_Add("physics_joint_pulley_create", F_Pulley, 12);
    Function_Add("physics_joint_wheel_create", F_Wheel, 12);
    Function_Add("physics_joint_gear_create", F_Gear, 5);
    Function_Add("physics_joint_weld_create", F_Weld, 8);
    Function_Add("physics_joint_friction_create", F_Friction, 7);
    Function_Add("physics_joint_enable_motor", F_EnableMotor, 2);
    Function_Add("physics_joint_get_value", F_GetValue, 2);
    Function_Add("physics_joint_set_value", F_SetValue, 3);
    Function_Add("physics_joint_delete", F_Delete, 1);
}
