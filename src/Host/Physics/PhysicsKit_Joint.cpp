/*
 * Makes Box2D joints from the kit's definitions and serves later reads and writes of them.
 * CreateJoint checks a definition, builds the Box2D joint of its kind and ties it to a B2Joint
 * record: the joint's user data points to the record and the record points back. The record keeps
 * the frequency, damping ratio and limits as the caller gave them, because Box2D holds stiffness,
 * damping and sorted limits instead. Get and Set go by the record's kind to cast the Box2D joint.
 * m_joints owns the records, so a joint pointer is dead once DestroyJoint has run.
 */
#include "Host/Physics/PhysicsKit_Box2D.h"
#include "Host/Physics/PhysicsKit_Check.h"

#include <algorithm>
#include <cfloat>

namespace host {
namespace {
// The order matters: null bodies are ruled out before World() is called on them, and the numbers
// are known to be finite before the rules of the kind compare them. Numbers are checked whatever
// the kind, so a NaN in a field this kind does not use still refuses the joint.
bool CheckDefinition(const PhysJointDef& d)
{
    if (d.bodyA == nullptr || d.bodyB == nullptr)
        return Phys_Refuse("joint: a body is missing");
    if (d.bodyA == d.bodyB)
        return Phys_Refuse("joint: both ends are the same body");
    if (d.bodyA->World() != d.bodyB->World())
        return Phys_Refuse("joint: the bodies are in different worlds");
    // lower and upper are angles for a revolute joint and distances for a prismatic one; both fall
    // under the tighter bound of 1e6. The second check runs after the first has passed, so a
    // definition bad in both gives one report.
    if (!Phys_CheckLength({d.anchorA.x, d.anchorA.y, d.anchorB.x, d.anchorB.y, d.groundA.x, d.groundA.y, d.groundB.x,
                           d.groundB.y, d.localA.x, d.localA.y, d.localB.x, d.localB.y, d.lower, d.upper, d.maxLength},
                          "joint definition") ||
        !Phys_CheckFinite({d.axis.x, d.axis.y, d.maxMotorTorque, d.maxMotorForce, d.motorSpeed, d.ratio, d.frequency,
                           d.dampingRatio, d.referenceAngle, d.maxForce, d.maxTorque},
                          "joint definition"))
        return false;
    switch (d.kind) {
    case PHYS_REVOLUTE:
        return true;
    case PHYS_PRISMATIC:
        // CreateJoint scales the axis to length 1, so (3, 4) serves as (0.6, 0.8); a zero axis has
        // no direction to keep. A NaN would pass this test, which is why the finite check comes
        // first.
        return (d.axis.x != 0.0f || d.axis.y != 0.0f) || Phys_Refuse("joint: the axis has no length");
    case PHYS_WHEEL:
        return (d.axis.x != 0.0f || d.axis.y != 0.0f) || Phys_Refuse("joint: the axis has no length");
    case PHYS_PULLEY:
        // Box2D asserts the same bound when the pulley definition is initialised, so a ratio of 0
        // has to be stopped here.
        return d.ratio > FLT_EPSILON || Phys_Refuse("joint: the pulley ratio must be positive");
    case PHYS_GEAR: {
        // Box2D's gear accepts these two kinds alone. The null test comes first because Kind() is
        // called on the joint.
        const auto geared = [](const PhysJoint* j) {
            return j != nullptr && (j->Kind() == PHYS_REVOLUTE || j->Kind() == PHYS_PRISMATIC);
        };
        return (geared(d.joint1) && geared(d.joint2)) ||
               Phys_Refuse("joint: a gear needs two revolute or prismatic joints");
    }
    case PHYS_FRICTION:
        return (d.maxForce >= 0.0f && d.maxTorque >= 0.0f) ||
               Phys_Refuse("joint: the maximum force and torque must not be negative");
    case PHYS_DISTANCE:
    case PHYS_ROPE:
    case PHYS_WELD:
        return true;
    }
    // Reached when kind holds a number outside the enumerators above, such as one cast from an
    // integer.
    return Phys_Refuse("joint: unknown kind");
}

} // namespace

namespace {
b2Body* B(PhysBody* body)
{
    return Phys_B2Body(body)->body;
}

// A distance joint without a spring holds its length; with one it springs towards it. A rope is a
// distance joint that only keeps the bodies from moving further apart than its maximum length.
void SetDistanceRange(b2DistanceJoint* joint, bool rope, bool spring)
{
    // The maximum is already in place from the rope's definition, so the lower end is all there is
    // to open.
    if (rope) {
        joint->SetMinLength(0.0f);
        return;
    }
    // Box2D clamps the minimum to the current maximum and the maximum to the current minimum, so
    // the old minimum is dropped first. Shortening from 5 to 2 with the minimum still at 5 would
    // leave the maximum at 5. Without a spring the minimum is raised last, once the maximum allows
    // it, and equal ends make the joint rigid.
    joint->SetMinLength(0.0f);
    joint->SetMaxLength(spring ? FLT_MAX : joint->GetLength());
    if (!spring)
        joint->SetMinLength(joint->GetLength());
}
} // namespace

// Returns null, with nothing made, when the world is stepping or the definition is refused.
// Otherwise the pointer belongs to m_joints and lives until DestroyJoint.
PhysJoint* B2World::CreateJoint(const PhysJointDef& d)
{
    if (IsLocked()) {
        Phys_Refuse("the world is stepping: no joint can be made now");
        return nullptr;
    }
    if (!CheckDefinition(d))
        return nullptr;
    b2Body* a = B(d.bodyA);
    b2Body* b = B(d.bodyB);
    const b2Vec2 anchorA = Phys_B2(d.anchorA);
    const b2Vec2 anchorB = Phys_B2(d.anchorB);
    // The record is made before the Box2D joint because its address goes into the joint's user
    // data. It lives on the heap, so moving the unique_ptr into m_joints later does not change
    // that address.
    auto joint = std::make_unique<B2Joint>(d.kind);
    joint->frequency = d.frequency;
    joint->dampingRatio = d.dampingRatio;
    joint->lower = d.lower;
    joint->upper = d.upper;
    b2Joint* made = nullptr;
    // The shared end of each case. The user data must be in the definition before Box2D copies it,
    // and Box2D picks the joint class from the type held in the definition, so passing the base
    // class is enough.
    const auto create = [&](b2JointDef& def) {
        def.collideConnected = d.collideConnected;
        def.userData.pointer = reinterpret_cast<uintptr_t>(joint.get());
        made = m_world->CreateJoint(&def);
    };
    switch (d.kind) {
    case PHYS_DISTANCE: {
        b2DistanceJointDef def;
        // Initialize measures the length between the two world anchors: (0, 0) and (3, 4) give 5.
        def.Initialize(a, b, anchorA, anchorB);
        create(def);
        break;
    }
    case PHYS_ROPE: {
        b2DistanceJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        // A rope takes its anchors in each body's own frame and its length from maxLength, not
        // from where the bodies stand, so bodies that start closer together hang slack.
        def.localAnchorA = Phys_B2(d.localA);
        def.localAnchorB = Phys_B2(d.localB);
        def.length = d.maxLength;
        def.minLength = 0.0f;
        def.maxLength = d.maxLength;
        create(def);
        break;
    }
    case PHYS_REVOLUTE: {
        b2RevoluteJointDef def;
        def.Initialize(a, b, anchorA);
        // Box2D needs lower <= upper, so limits given as 2 and -1 become -1 and 2.
        def.lowerAngle = std::min(d.lower, d.upper);
        def.upperAngle = std::max(d.lower, d.upper);
        def.enableLimit = d.limit;
        def.maxMotorTorque = d.maxMotorTorque;
        def.motorSpeed = d.motorSpeed;
        def.enableMotor = d.motor;
        create(def);
        break;
    }
    case PHYS_PRISMATIC: {
        b2PrismaticJointDef def;
        b2Vec2 axis = Phys_B2(d.axis);
        axis.Normalize();
        def.Initialize(a, b, anchorA, axis);
        def.lowerTranslation = std::min(d.lower, d.upper);
        def.upperTranslation = std::max(d.lower, d.upper);
        def.enableLimit = d.limit;
        def.maxMotorForce = d.maxMotorForce;
        def.motorSpeed = d.motorSpeed;
        def.enableMotor = d.motor;
        create(def);
        break;
    }
    case PHYS_PULLEY: {
        b2PulleyJointDef def;
        def.Initialize(a, b, Phys_B2(d.groundA), Phys_B2(d.groundB), anchorA, anchorB, d.ratio);
        create(def);
        break;
    }
    case PHYS_WHEEL: {
        b2WheelJointDef def;
        b2Vec2 axis = Phys_B2(d.axis);
        axis.Normalize();
        def.Initialize(a, b, anchorA, axis);
        def.enableMotor = d.motor;
        def.maxMotorTorque = d.maxMotorTorque;
        def.motorSpeed = d.motorSpeed;
        create(def);
        break;
    }
    case PHYS_WELD: {
        b2WeldJointDef def;
        def.Initialize(a, b, anchorA);
        // Initialize has just set the reference angle from the bodies' present angles; the
        // definition's own angle must be written after it to count.
        def.referenceAngle = d.referenceAngle;
        create(def);
        break;
    }
    case PHYS_FRICTION: {
        b2FrictionJointDef def;
        def.Initialize(a, b, anchorA);
        def.maxForce = d.maxForce;
        def.maxTorque = d.maxTorque;
        create(def);
        break;
    }
    case PHYS_GEAR: {
        b2GearJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.joint1 = Phys_B2Joint(d.joint1)->joint;
        def.joint2 = Phys_B2Joint(d.joint2)->joint;
        def.ratio = d.ratio;
        create(def);
        // DestroyJoint looks for these two pointers to find the gears that must go before a joint
        // they are built on.
        joint->gearOf[0] = Phys_B2Joint(d.joint1);
        joint->gearOf[1] = Phys_B2Joint(d.joint2);
        break;
    }
    }
    // SetDistanceRange and ApplySpring below work on the finished joint, and ApplySpring reaches
    // it through this pointer.
    joint->joint = made;
    // ApplySpring sets the range of a distance joint again but has no case for a rope, so a rope's
    // range is set here.
    if (d.kind == PHYS_DISTANCE || d.kind == PHYS_ROPE)
        SetDistanceRange(static_cast<b2DistanceJoint*>(made), d.kind == PHYS_ROPE, d.frequency > 0.0f);
    joint->ApplySpring();
    m_joints.push_back(std::move(joint));
    return m_joints.back().get();
}

// Takes dependent gears first, then tells the listener while the joint is still whole, then
// destroys the Box2D joint, and frees the record last because the Box2D pointer is read from it. A
// null joint is ignored.
void B2World::DestroyJoint(PhysJoint* joint)
{
    if (joint == nullptr)
        return;
    if (IsLocked())
        return (void)Phys_Refuse("the world is stepping: no joint can be destroyed now");
    // A gear joint keeps pointers to its two joints: it goes first.
    for (bool again = true; again;) {
        // Destroying a gear erases it from m_joints and so invalidates the loop's iterators: the
        // search stops there and starts again. A gear cannot be built on another gear, so the
        // recursion is one level deep.
        again = false;
        for (const auto& other : m_joints)
            if (other->gearOf[0] == joint || other->gearOf[1] == joint) {
                DestroyJoint(other.get());
                again = true;
                break;
            }
    }
    if (m_listener != nullptr)
        m_listener->JointGone(joint);
    m_world->DestroyJoint(Phys_B2Joint(joint)->joint);
    ForgetJoint(joint);
}

PhysBody* B2Joint::BodyA() const
{
    return Phys_BodyOf(joint->GetBodyA());
}

PhysVec B2Joint::AnchorA() const
{
    return Phys_Vec(joint->GetAnchorA());
}

PhysVec B2Joint::AnchorB() const
{
    return Phys_Vec(joint->GetAnchorB());
}

PhysVec B2Joint::GroundAnchorA() const
{
    // The cast is valid for a pulley alone; other kinds give a default vector.
    return m_kind == PHYS_PULLEY ? Phys_Vec(static_cast<b2PulleyJoint*>(joint)->GetGroundAnchorA()) : PhysVec{};
}

PhysVec B2Joint::GroundAnchorB() const
{
    return m_kind == PHYS_PULLEY ? Phys_Vec(static_cast<b2PulleyJoint*>(joint)->GetGroundAnchorB()) : PhysVec{};
}

PhysVec B2Joint::ReactionForce(float inverseDt) const
{
    // Box2D multiplies the impulse of its last step by inverseDt: an impulse of 2 at 60 steps a
    // second reads as a force of 120.
    return Phys_Vec(joint->GetReactionForce(inverseDt));
}

float B2Joint::ReactionTorque(float inverseDt) const
{
    return joint->GetReactionTorque(inverseDt);
}

void B2Joint::ApplySpring()
{
    b2Body* a = joint->GetBodyA();
    b2Body* b = joint->GetBodyB();
    float stiffness = 0.0f;
    float damping = 0.0f;
    switch (m_kind) {
    case PHYS_DISTANCE: {
        auto* j = static_cast<b2DistanceJoint*>(joint);
        if (frequency > 0.0f)
            b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        // The range follows the spring: a positive frequency frees the length, and going back to 0
        // pins both ends to the joint's length again.
        SetDistanceRange(j, false, frequency > 0.0f);
        j->SetStiffness(stiffness);
        j->SetDamping(damping);
        break;
    }
    case PHYS_WHEEL:
        if (frequency > 0.0f)
            b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    // A weld's spring works on the angle, so it is worked out from rotational inertia instead of
    // mass.
    case PHYS_WELD:
        if (frequency > 0.0f)
            b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    default:
        break;
    }
}

void B2Joint::EnableMotor(bool enable)
{
    if (!IsMotorJoint())
        return;
    // A sleeping body is not simulated, so both are woken for the change to show in the next step.
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
    switch (m_kind) {
    case PHYS_REVOLUTE:
        static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enable);
        break;
    case PHYS_PRISMATIC:
        static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enable);
        break;
    // The cast is right as long as IsMotorJoint accepts no kind besides revolute, prismatic and
    // wheel; another motor kind needs its own case.
    default:
        static_cast<b2WheelJoint*>(joint)->EnableMotor(enable);
        break;
    }
}

// A value the joint's kind does not have reads as 0, which a caller cannot tell from a real 0.
// inverseDt matters for the motor torque and motor force alone.
float B2Joint::Get(PhysJointValue value, float inverseDt) const
{
    auto* revolute = m_kind == PHYS_REVOLUTE ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* prismatic = m_kind == PHYS_PRISMATIC ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* wheel = m_kind == PHYS_WHEEL ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* distance = m_kind == PHYS_DISTANCE || m_kind == PHYS_ROPE ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    auto* pulley = m_kind == PHYS_PULLEY ? static_cast<b2PulleyJoint*>(joint) : nullptr;
    auto* friction = m_kind == PHYS_FRICTION ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    const bool spring = m_kind == PHYS_DISTANCE || m_kind == PHYS_WHEEL || m_kind == PHYS_WELD;
    switch (value) {
    case PhysJointValue::MotorSpeed:
        return revolute    ? revolute->GetMotorSpeed()
               : prismatic ? prismatic->GetMotorSpeed()
               : wheel     ? wheel->GetMotorSpeed()
                           : 0.0f;
    case PhysJointValue::JointAngle:
        return revolute ? revolute->GetJointAngle() : 0.0f;
    case PhysJointValue::ReferenceAngle:
        return m_kind == PHYS_WELD ? static_cast<b2WeldJoint*>(joint)->GetReferenceAngle() : 0.0f;
    case PhysJointValue::MotorTorque:
        return revolute ? revolute->GetMotorTorque(inverseDt) : wheel ? wheel->GetMotorTorque(inverseDt) : 0.0f;
    case PhysJointValue::MaxMotorTorque:
        return revolute ? revolute->GetMaxMotorTorque() : wheel ? wheel->GetMaxMotorTorque() : 0.0f;
    case PhysJointValue::Translation:
        return prismatic ? prismatic->GetJointTranslation() : wheel ? wheel->GetJointTranslation() : 0.0f;
    // The unit depends on the kind: metres per second along a prismatic axis, radians per second
    // for a wheel.
    case PhysJointValue::JointSpeed:
        return prismatic ? prismatic->GetJointSpeed() : wheel ? wheel->GetJointAngularSpeed() : 0.0f;
    case PhysJointValue::MotorForce:
        return prismatic ? prismatic->GetMotorForce(inverseDt) : 0.0f;
    case PhysJointValue::MaxMotorForce:
        return prismatic ? prismatic->GetMaxMotorForce() : 0.0f;
    case PhysJointValue::Length:
        // A rope shares Box2D's distance class but answers 0 here; its length is read as
        // MaxLength.
        return m_kind == PHYS_DISTANCE ? distance->GetLength() : pulley ? pulley->GetLengthA() : 0.0f;
    case PhysJointValue::LengthB:
        return pulley ? pulley->GetLengthB() : 0.0f;
    case PhysJointValue::DampingRatio:
        return spring ? dampingRatio : 0.0f;
    case PhysJointValue::Frequency:
        return spring ? frequency : 0.0f;
    case PhysJointValue::LowerLimit:
        // Read from the record in the order given: limits set as 2 and -1 read back so, though
        // Box2D works with -1 to 2.
        return revolute || prismatic ? lower : 0.0f;
    case PhysJointValue::UpperLimit:
        return revolute || prismatic ? upper : 0.0f;
    case PhysJointValue::LimitEnabled:
        return revolute    ? (revolute->IsLimitEnabled() ? 1.0f : 0.0f)
               : prismatic ? (prismatic->IsLimitEnabled() ? 1.0f : 0.0f)
                           : 0.0f;
    case PhysJointValue::MaxLength:
        return m_kind == PHYS_ROPE ? distance->GetMaxLength() : 0.0f;
    case PhysJointValue::MaxTorque:
        return friction ? friction->GetMaxTorque() : 0.0f;
    case PhysJointValue::MaxForce:
        return friction ? friction->GetMaxForce() : 0.0f;
    }
    return 0.0f;
}

// False means a refusal: a number that is not finite or is too large, or a negative friction
// maximum. A value the joint's kind does not take is ignored and still returns true.
bool B2Joint::Set(PhysJointValue value, float number)
{
    if (!Phys_CheckFinite({number}, "joint value"))
        return false;
    auto* revolute = m_kind == PHYS_REVOLUTE ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* prismatic = m_kind == PHYS_PRISMATIC ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* wheel = m_kind == PHYS_WHEEL ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* friction = m_kind == PHYS_FRICTION ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    const bool spring = m_kind == PHYS_DISTANCE || m_kind == PHYS_WHEEL || m_kind == PHYS_WELD;
    switch (value) {
    case PhysJointValue::MotorSpeed:
        if (IsMotorJoint()) {
            joint->GetBodyA()->SetAwake(true);
            joint->GetBodyB()->SetAwake(true);
        }
        if (revolute)
            revolute->SetMotorSpeed(number);
        else if (prismatic)
            prismatic->SetMotorSpeed(number);
        else if (wheel)
            wheel->SetMotorSpeed(number);
        return true;
    case PhysJointValue::MaxMotorTorque:
        if (revolute)
            revolute->SetMaxMotorTorque(number);
        else if (wheel)
            wheel->SetMaxMotorTorque(number);
        return true;
    case PhysJointValue::MaxMotorForce:
        if (prismatic)
            prismatic->SetMaxMotorForce(number);
        return true;
    case PhysJointValue::Length:
        if (m_kind == PHYS_DISTANCE) {
            auto* j = static_cast<b2DistanceJoint*>(joint);
            // The length goes in first because SetDistanceRange reads it back from the joint to
            // pin a springless one.
            j->SetLength(number);
            SetDistanceRange(j, false, frequency > 0.0f);
        }
        return true;
    case PhysJointValue::DampingRatio:
    case PhysJointValue::Frequency:
        // Stiffness and damping both depend on the frequency, so a change to either number works
        // out the pair again.
        if (spring) {
            (value == PhysJointValue::Frequency ? frequency : dampingRatio) = number;
            ApplySpring();
        }
        return true;
    case PhysJointValue::LowerLimit:
    case PhysJointValue::UpperLimit:
        if (revolute) {
            (value == PhysJointValue::LowerLimit ? lower : upper) = number;
            // The raw limits stay in the record, so they may cross while being changed one at a
            // time: moving 0..1 to 5..6 passes through 5 and 1, which Box2D sees as 1..5.
            revolute->SetLimits(std::min(lower, upper), std::max(lower, upper));
        }
        return true;
    case PhysJointValue::LimitEnabled:
        // The flag travels as a number: above 0.5 is on, matching the 1 and 0 that Get returns.
        if (revolute)
            revolute->EnableLimit(number > 0.5f);
        return true;
    case PhysJointValue::MaxLength:
        if (m_kind == PHYS_ROPE) {
            auto* j = static_cast<b2DistanceJoint*>(joint);
            // The length is kept equal to the maximum, as CreateJoint made it.
            j->SetMaxLength(number);
            j->SetLength(number);
        }
        return true;
    case PhysJointValue::MaxTorque:
    case PhysJointValue::MaxForce:
        if (friction) {
            if (number < 0.0f)
                return Phys_Refuse("joint: the maximum force and torque must not be negative");
            if (value == PhysJointValue::MaxTorque)
                friction->SetMaxTorque(number);
            else
                friction->SetMaxForce(number);
        }
        return true;
    // Measured values, such as the joint angle or motor force, end here: accepted without effect.
    default:
        return true;
    }
}

} // namespace host
