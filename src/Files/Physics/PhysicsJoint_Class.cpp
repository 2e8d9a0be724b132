/*
 * Wraps the kit's joints in records that scripts reach by number. Two maps must stay in step: one
 * owns the records by id, the other leads from the kit's joint pointer back to the id. Create
 * fills both and Forget empties both, whether the joint was deleted by id or reported by the kit
 * as destroyed. GetValue and SetValue map the script's value numbers to the kit's values, and a
 * separate function resolves the instance arguments of joint creators.
 */
#include "Files/Physics/PhysicsJoint_Class.h"

#include "Files/Code/Code_Object.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Object/Object_IdMap.h"

#include <memory>
#include <unordered_map>

namespace {
std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>> s_joints;
std::unordered_map<const host::PhysJoint*, int32_t> s_byKitJoint;
int32_t s_lastId = 0;

using V = host::PhysJointValue;
constexpr float kDegrees = 180.0f / PHYSICS_PI;

float InverseStep()
{
    // The inverse of the step time equals the steps per second: a speed of 60 gives 60. Without a
    // current world, or with a speed of 0, the result is 0.
    const CPhysicsWorld* world = Physics_CurrentWorld();
    return world != nullptr && world->m_updateSpeed != 0 ? static_cast<float>(world->m_updateSpeed) : 0.0f;
}
} // namespace

CPhysicsJoint* CPhysicsJoint::Create(CPhysicsWorld* world, const host::PhysJointDef& def)
{
    host::PhysJoint* joint = world->Kit().CreateJoint(def);
    // A refused joint uses up no id and leaves both maps untouched.
    if (joint == nullptr)
        return nullptr;
    auto record = std::make_unique<CPhysicsJoint>();
    record->world = world;
    record->joint = joint;
    record->id = ++s_lastId;
    CPhysicsJoint* made = record.get();
    s_byKitJoint[joint] = made->id;
    s_joints[made->id] = std::move(record);
    return made;
}

CPhysicsJoint* CPhysicsJoint::Find(int32_t id)
{
    const auto it = s_joints.find(id);
    return it != s_joints.end() ? it->second.get() : nullptr;
}

CPhysicsJoint* CPhysicsJoint::FindByKitJoint(const host::PhysJoint* joint)
{
    // The lookup goes through the id, so the owning map alone decides whether a record exists.
    const auto it = s_byKitJoint.find(joint);
    return it != s_byKitJoint.end() ? Find(it->second) : nullptr;
}

bool CPhysicsJoint::Delete(int32_t id)
{
    CPhysicsJoint* record = Find(id);
    if (record == nullptr)
        return false;
    // The kit tells the listener, whose goodbye frees the record (and any gear's on it).
    host::PhysJoint* joint = record->joint;
    // The record may be freed during this call and must not be touched after it, which is why the
    // kit's pointer was copied out first.
    record->world->Kit().DestroyJoint(joint);
    // Does nothing when the listener has already removed the record. The pointer is only a map key
    // here and is not followed.
    Forget(joint);
    return true;
}

void CPhysicsJoint::Forget(const host::PhysJoint* joint)
{
    const auto it = s_byKitJoint.find(joint);
    if (it == s_byKitJoint.end())
        return;
    // The id is read from the second map's entry, so that entry has to be erased last.
    s_joints.erase(it->second);
    s_byKitJoint.erase(it);
}

int32_t CPhysicsJoint::Count()
{
    return static_cast<int32_t>(s_joints.size());
}

void CPhysicsJoint::EnableMotor(bool enable)
{
    joint->EnableMotor(enable);
}

float CPhysicsJoint::GetValue(int32_t number) const
{
    // Positions and lengths are divided by the scale to give pixels: an anchor at 3.2 metres with
    // a scale of 0.1 reads as 32.
    const float s = world->m_scale;
    const float inverseDt = InverseStep();
    const host::PhysJointKind kind = joint->Kind();
    switch (number) {
    case 0:
        return joint->AnchorA().x / s;
    case 1:
        return joint->AnchorA().y / s;
    case 2:
        return joint->AnchorB().x / s;
    case 3:
        return joint->AnchorB().y / s;
    case 4:
        return joint->ReactionForce(inverseDt).x;
    case 5:
        return joint->ReactionForce(inverseDt).y;
    case 6:
        return joint->ReactionTorque(inverseDt);
    case 7:
        return joint->Get(V::MotorSpeed);
    case 8:
        // A weld joint answers with its reference angle, and every other kind with its joint
        // angle.
        return kind == host::PHYS_WELD ? joint->Get(V::ReferenceAngle) : joint->Get(V::JointAngle);
    case 9:
        return joint->Get(V::MotorTorque, inverseDt);
    case 10:
        return joint->Get(V::MaxMotorTorque);
    case 11:
        return joint->Get(V::Translation) / s;
    case 12:
        return joint->Get(V::JointSpeed);
    case 13:
        return joint->Get(V::MotorForce, inverseDt);
    case 14:
        return joint->Get(V::MaxMotorForce);
    case 15:
        return joint->Get(V::Length) / s;
    case 16:
        return joint->Get(V::LengthB) / s;
    case 17:
        return joint->Get(V::DampingRatio);
    case 18:
        return joint->Get(V::Frequency);
    case 19:
        // Limits are read only from revolute joints, in degrees; for other kinds the three limit
        // values read 0.
        return kind == host::PHYS_REVOLUTE ? joint->Get(V::LowerLimit) * kDegrees : 0.0f;
    case 20:
        return kind == host::PHYS_REVOLUTE ? joint->Get(V::UpperLimit) * kDegrees : 0.0f;
    case 21:
        return kind == host::PHYS_REVOLUTE ? joint->Get(V::LimitEnabled) : 0.0f;
    case 22:
        return joint->Get(V::MaxLength) / s;
    case 23:
        return joint->Get(V::MaxTorque);
    case 24:
        return joint->Get(V::MaxForce);
    default:
        return 0.0f;
    }
}

void CPhysicsJoint::SetValue(int32_t number, float value)
{
    // Numbers 0 to 6, 8, 9, 11 to 13 and 16 can be read through GetValue but not set, so they are
    // ignored here along with unknown ones.
    switch (number) {
    case 7:
        joint->Set(V::MotorSpeed, value);
        break;
    case 10:
        joint->Set(V::MaxMotorTorque, value);
        break;
    case 14:
        joint->Set(V::MaxMotorForce, value);
        break;
    case 15:
        joint->Set(V::Length, value);
        break;
    case 17:
        joint->Set(V::DampingRatio, value);
        break;
    case 18:
        joint->Set(V::Frequency, value);
        break;
    case 19:
        // Scripts give limits in degrees and the kit takes radians: 90 becomes about 1.571.
        joint->Set(V::LowerLimit, value * PHYSICS_PI / 180.0f);
        break;
    case 20:
        joint->Set(V::UpperLimit, value * PHYSICS_PI / 180.0f);
        break;
    case 21:
        joint->Set(V::LimitEnabled, value);
        break;
    case 22:
        joint->Set(V::MaxLength, value);
        break;
    case 23:
        joint->Set(V::MaxTorque, value);
        break;
    case 24:
        joint->Set(V::MaxForce, value);
        break;
    default:
        break;
    }
}

CInstance* Physics_ResolveInstance(int32_t argument, CInstance* self, CInstance* other)
{
    if (argument == -1)
        return self;
    if (argument == -2)
        return other;
    if (argument >= 0 && argument < 100000) {
        // An unknown object, or one without instances, gives null, so callers have to test the
        // result.
        const CObject* object = Object_Data(argument);
        const auto* node = object != nullptr ? object->m_instances.Head() : nullptr;
        return node != nullptr ? node->value : nullptr;
    }
    // Negative numbers other than -1 and -2 are also looked up as ids.
    KKObjectBase* found = Instance_FindByID(argument);
    // The id may belong to another kind of object, so the kind is tested before the downcast.
    return found != nullptr && found->m_objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(found) : nullptr;
}
