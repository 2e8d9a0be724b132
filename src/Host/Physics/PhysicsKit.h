#pragma once
// The physics kit: a world of rigid bodies, fixtures, joints and contacts in kit units (metres,
// radians, seconds), shaped like the calls the engine's physics world makes. This is its interface;
// the back end (PhysicsKit_Box2D.h and its sources) stands on Box2D and bridges where Box2D differs
// from what the engine expects:
// - collision filters are 32 bits wide: the kit keeps them in its own fixture record and decides
//   contacts with its own filter;
// - everything Box2D would assert on (a locked world, bad polygons, short chains, bad joint
//   definitions, values that are not finite) is checked first and reported to the assertion
//   handler, and the call is refused, so bad input never ends the process;
// - edges and chains collide on both sides (a chain is one two-sided edge per segment);
// - a rope joint is a distance joint with a maximum length; springs are set as frequency and
//   damping ratio, and limits in either order, and all read back as set;
// - destroying a body or joint tells the listener of every fixture and joint that goes with it,
//   gear joints of a destroyed joint included, so no record keeps a dangling one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct PhysVec {
    float x = 0.0f;
    float y = 0.0f;
};

enum PhysBodyType : int32_t { PHYS_STATIC = 0, PHYS_KINEMATIC = 1, PHYS_DYNAMIC = 2 };
enum PhysShapeKind : int32_t { PHYS_CIRCLE = 0, PHYS_EDGE = 1, PHYS_POLYGON = 2, PHYS_CHAIN = 3 };
// The kit's joint kinds; their numbers are the ones scripts see.
enum PhysJointKind : int32_t {
    PHYS_REVOLUTE = 1,
    PHYS_PRISMATIC = 2,
    PHYS_DISTANCE = 3,
    PHYS_PULLEY = 4,
    PHYS_GEAR = 6,
    PHYS_WHEEL = 7,
    PHYS_WELD = 8,
    PHYS_FRICTION = 9,
    PHYS_ROPE = 10,
};

// Skin radius of new edge, polygon and chain shapes.
constexpr float PHYS_POLYGON_RADIUS = 0.01f;

struct PhysShape {
    PhysShapeKind kind = PHYS_CIRCLE;
    float radius = 0.0f;         // circle radius; the skin of the other kinds
    PhysVec centre;              // circle centre
    std::vector<PhysVec> points; // edge (2), polygon (3 to 8, the kit makes the hull) or chain points
    bool loop = false;           // chain closed into a loop
};

struct PhysFilter {
    uint32_t category = 1;
    uint32_t mask = 0xFFFF;
    int16_t group = 0;
};

struct PhysFixtureDef {
    PhysShape shape;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    PhysFilter filter;
};

struct PhysBodyDef {
    PhysBodyType type = PHYS_STATIC;
    PhysVec position;
    float angle = 0.0f;
    PhysVec linearVelocity;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    float gravityScale = 1.0f;
    void* user = nullptr;
};

class PhysBody;
class PhysJoint;
class PhysWorld;

// Every joint definition in one record; each kind reads its own fields. Anchors and ground anchors
// are world points, local anchors body points, all in metres.
struct PhysJointDef {
    PhysJointKind kind = PHYS_DISTANCE;
    PhysBody* bodyA = nullptr;
    PhysBody* bodyB = nullptr;
    bool collideConnected = false;
    PhysVec anchorA, anchorB;
    PhysVec groundA, groundB;
    PhysVec localA, localB;
    PhysVec axis;
    float lower = 0.0f, upper = 0.0f;
    bool limit = false;
    bool motor = false;
    float maxMotorTorque = 0.0f, maxMotorForce = 0.0f, motorSpeed = 0.0f;
    float ratio = 1.0f;
    float frequency = 0.0f, dampingRatio = 0.0f;
    float referenceAngle = 0.0f;
    float maxLength = 0.0f;
    float maxForce = 0.0f, maxTorque = 0.0f;
    PhysJoint* joint1 = nullptr;
    PhysJoint* joint2 = nullptr;
};

// What a joint reports or takes, kit units; a query its kind lacks reads 0 and is ignored.
enum class PhysJointValue {
    MotorSpeed,
    JointAngle,
    ReferenceAngle,
    MotorTorque, // needs the inverse time step
    MaxMotorTorque,
    Translation,
    JointSpeed, // prismatic: along the axis; wheel: angular speed of body B minus body A
    MotorForce, // needs the inverse time step
    MaxMotorForce,
    Length, // distance length, pulley length A
    LengthB,
    DampingRatio,
    Frequency,
    LowerLimit,
    UpperLimit,
    LimitEnabled,
    MaxLength,
    MaxTorque,
    MaxForce,
};

struct PhysColour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// Receives the kit's debug drawing, in metres.
class PhysDraw {
public:
    virtual ~PhysDraw() = default;
    virtual void Polygon(const PhysVec* points, int32_t count, const PhysColour& colour) = 0;
    virtual void SolidPolygon(const PhysVec* points, int32_t count, const PhysColour& colour) = 0;
    virtual void Circle(PhysVec centre, float radius, const PhysColour& colour) = 0;
    virtual void SolidCircle(PhysVec centre, float radius, PhysVec axis, const PhysColour& colour) = 0;
    virtual void Segment(PhysVec p1, PhysVec p2, const PhysColour& colour) = 0;
    virtual void Transform(PhysVec position, float angle) = 0;
};

// Debug draw flags of the kit.
constexpr uint32_t PHYS_DRAW_SHAPES = 1;
constexpr uint32_t PHYS_DRAW_JOINTS = 2;
constexpr uint32_t PHYS_DRAW_AABBS = 4;
constexpr uint32_t PHYS_DRAW_PAIRS = 8;
constexpr uint32_t PHYS_DRAW_CENTRES = 16;

class PhysFixture;

// One touch of two fixtures: the world normal and up to two world points.
struct PhysContact {
    PhysFixture* a = nullptr;
    PhysFixture* b = nullptr;
    int32_t pointCount = 0;
    PhysVec normal;
    PhysVec points[2];
};

// The world's callbacks. Contacts come from inside a step (begin contact when a sensor is
// involved, post-solve otherwise); the goodbyes come before a fixture or joint is destroyed, by
// any path.
class PhysListener {
public:
    virtual ~PhysListener() = default;
    // Whether a touch of the two fixtures is to be reported at all: asked before the touch's
    // points are worked out.
    virtual bool WantsContact(const PhysFixture* a, const PhysFixture* b) = 0;
    virtual void Contact(const PhysContact& contact) = 0;
    virtual void FixtureGone(PhysFixture* fixture) = 0;
    virtual void JointGone(PhysJoint* joint) = 0;
};

// Receives the kit's refusals: (false, text). Without one, refusals are silent.
using PhysAssertHandler = void (*)(bool condition, const char* text);
void Phys_SetAssertHandler(PhysAssertHandler handler);
PhysAssertHandler Phys_GetAssertHandler();

// A fixture (not a sensor) near the particles, with its box.
struct PhysParticleSurface {
    const void* fixture = nullptr;
    PhysVec lower, upper;
};

// A fixture's body as a particle touching it sees it; inverse mass and inertia 0 for a body that
// does not move under impulses.
struct PhysParticleBodyState {
    float inverseMass = 0.0f;
    float inverseInertia = 0.0f;
    PhysVec centre;
    PhysVec velocity;
    float angularVelocity = 0.0f;
};

// The fixtures of a world as the particles of a particle system stepped beside it meet them.
class PhysParticleCollider {
public:
    virtual ~PhysParticleCollider() = default;
    // Where a particle moving from p1 to p2 first meets a fixture: the point and its normal; false
    // when it meets none.
    virtual bool RayCast(PhysVec p1, PhysVec p2, PhysVec* point, PhysVec* normal) const = 0;
    // The fixtures whose boxes meet [lower, upper].
    virtual void Surfaces(PhysVec lower, PhysVec upper, std::vector<PhysParticleSurface>* out) const = 0;
    // The signed distance from p to the fixture's surface (negative inside) and the outward normal
    // there; false when the fixture has no surface to measure.
    virtual bool Distance(const void* fixture, PhysVec p, float* distance, PhysVec* normal) const = 0;
    virtual PhysParticleBodyState Body(const void* fixture) const = 0;
    // An impulse on the fixture's body at a world point.
    virtual void Push(const void* fixture, PhysVec impulse, PhysVec point) = 0;
};

class PhysFixture {
public:
    virtual ~PhysFixture() = default;
    PhysFixture(const PhysFixture&) = delete;
    PhysFixture& operator=(const PhysFixture&) = delete;

    PhysBody* Body() const { return m_body; }
    // The body's user, kept on the fixture too: a contact reaches it without the body's record.
    void* User() const { return m_user; }
    // The shape as made, in the body's frame.
    const PhysShape& Shape() const { return m_shape; }
    virtual float Density() const = 0;
    // False (refused) for a density that is negative or not finite; the body's mass follows.
    virtual bool SetDensity(float density) = 0;
    virtual float Friction() const = 0;
    virtual void SetFriction(float friction) = 0;
    virtual float Restitution() const = 0;
    virtual void SetRestitution(float restitution) = 0;
    const PhysFilter& Filter() const { return m_filter; }
    // Takes effect on the fixture's contacts at the next step.
    virtual void SetFilter(const PhysFilter& filter) = 0;
    // Whether this fixture, with its body placed at (position, angle), overlaps other where it is.
    virtual bool Overlaps(PhysVec position, float angle, const PhysFixture& other) const = 0;

protected:
    PhysFixture(PhysBody* body, void* user, const PhysShape& shape, const PhysFilter& filter)
        : m_body(body), m_user(user), m_shape(shape), m_filter(filter)
    {
    }
    PhysBody* m_body;
    void* m_user;
    PhysShape m_shape;
    PhysFilter m_filter;
};

class PhysBody {
public:
    virtual ~PhysBody() = default;
    PhysBody(const PhysBody&) = delete;
    PhysBody& operator=(const PhysBody&) = delete;

    PhysWorld* World() const { return m_world; }
    void* User() const { return m_user; }
    virtual PhysBody* Next() const = 0;

    virtual PhysBodyType Type() const = 0;
    virtual void SetType(PhysBodyType type) = 0;
    virtual PhysVec Position() const = 0;
    virtual float Angle() const = 0;
    virtual void SetTransform(PhysVec position, float angle) = 0;
    virtual PhysVec WorldCentre() const = 0;
    virtual PhysVec LocalCentre() const = 0;
    virtual float Mass() const = 0;
    // Rotational inertia about the local centre of mass.
    virtual float Inertia() const = 0;
    virtual PhysVec LinearVelocity() const = 0;
    virtual void SetLinearVelocity(PhysVec velocity) = 0;
    virtual float AngularVelocity() const = 0;
    virtual void SetAngularVelocity(float omega) = 0;
    virtual float LinearDamping() const = 0;
    virtual void SetLinearDamping(float damping) = 0;
    virtual float AngularDamping() const = 0;
    virtual void SetAngularDamping(float damping) = 0;
    virtual bool IsAwake() const = 0;
    virtual void SetAwake(bool awake) = 0;
    virtual bool IsBullet() const = 0;
    virtual void SetBullet(bool bullet) = 0;
    virtual bool IsFixedRotation() const = 0;
    virtual void SetFixedRotation(bool fixed) = 0;
    virtual bool IsActive() const = 0;
    virtual void SetActive(bool active) = 0;

    virtual void ApplyForce(PhysVec force, PhysVec point) = 0;
    virtual void ApplyTorque(float torque) = 0;
    virtual void ApplyLinearImpulse(PhysVec impulse, PhysVec point) = 0;
    virtual void ApplyAngularImpulse(float impulse) = 0;
    // Mass, local centre and rotational inertia about the body origin; refused when the inertia
    // about the centre would not be positive.
    virtual void SetMassData(float mass, PhysVec centre, float inertia) = 0;
    virtual void ResetMassData() = 0;
    virtual PhysVec WorldPoint(PhysVec local) const = 0;
    virtual PhysVec WorldVector(PhysVec local) const = 0;
    virtual PhysVec LocalPoint(PhysVec world) const = 0;

    // Null when the kit refuses the shape or the world is stepping.
    virtual PhysFixture* CreateFixture(const PhysFixtureDef& def) = 0;
    virtual void DestroyFixture(PhysFixture* fixture) = 0;
    const std::vector<std::unique_ptr<PhysFixture>>& Fixtures() const { return m_fixtures; }
    virtual std::vector<PhysJoint*> Joints() const = 0;

protected:
    PhysBody(PhysWorld* world, void* user) : m_world(world), m_user(user) {}
    PhysWorld* m_world;
    void* m_user;
    std::vector<std::unique_ptr<PhysFixture>> m_fixtures;
};

class PhysJoint {
public:
    virtual ~PhysJoint() = default;
    PhysJoint(const PhysJoint&) = delete;
    PhysJoint& operator=(const PhysJoint&) = delete;

    PhysJointKind Kind() const { return m_kind; }
    virtual PhysBody* BodyA() const = 0;
    virtual PhysVec AnchorA() const = 0;
    virtual PhysVec AnchorB() const = 0;
    virtual PhysVec GroundAnchorA() const = 0; // pulley only
    virtual PhysVec GroundAnchorB() const = 0;
    virtual PhysVec ReactionForce(float inverseDt) const = 0;
    virtual float ReactionTorque(float inverseDt) const = 0;
    virtual float Get(PhysJointValue value, float inverseDt = 0.0f) const = 0;
    // Refused (false) for a value that is not finite or out of the kit's range.
    virtual bool Set(PhysJointValue value, float number) = 0;
    virtual void EnableMotor(bool enable) = 0;
    bool IsMotorJoint() const { return m_kind == PHYS_REVOLUTE || m_kind == PHYS_PRISMATIC || m_kind == PHYS_WHEEL; }

protected:
    explicit PhysJoint(PhysJointKind kind) : m_kind(kind) {}
    PhysJointKind m_kind;
};

// Where a body is: its origin in the world and its angle.
struct PhysBodyPose {
    PhysBody* body = nullptr;
    void* user = nullptr;
    PhysVec position;
    float angle = 0.0f;
};

class PhysWorld {
public:
    virtual ~PhysWorld() = default;
    PhysWorld(const PhysWorld&) = delete;
    PhysWorld& operator=(const PhysWorld&) = delete;

    void SetListener(PhysListener* listener) { m_listener = listener; }
    PhysListener* Listener() const { return m_listener; }
    virtual void SetGravity(PhysVec gravity) = 0;
    virtual PhysVec Gravity() const = 0;
    virtual bool IsLocked() const = 0;
    // Forces applied before a step act during it and are cleared after it.
    virtual void Step(float dt, int32_t velocityIterations, int32_t positionIterations) = 0;
    virtual void ClearForces() = 0;
    virtual void WakeDynamicBodies() = 0;

    // Null when refused.
    virtual PhysBody* CreateBody(const PhysBodyDef& def) = 0;
    virtual void DestroyBody(PhysBody* body) = 0;
    virtual PhysBody* FirstBody() const = 0;
    virtual int32_t BodyCount() const = 0;
    // Every body's pose, in the order of FirstBody and Next, in place of what *out held: one call
    // for a walk over every body after a step. With sameBodies the caller says *out was read at
    // this BodyRevision: only positions and angles are rewritten, the bodies and users stand.
    virtual void Poses(std::vector<PhysBodyPose>* out, bool sameBodies) const = 0;
    // Changes whenever a body may have moved, come or gone (a step, a body made, destroyed or
    // placed): poses read at one revision hold for as long as the revision stays.
    uint64_t PoseRevision() const { return m_poseRevision; }
    // Changes whenever a body is made or destroyed: poses read at one revision name the same
    // bodies in the same order for as long as it stays.
    uint64_t BodyRevision() const { return m_bodyRevision; }
    virtual PhysJoint* CreateJoint(const PhysJointDef& def) = 0;
    virtual void DestroyJoint(PhysJoint* joint) = 0;
    virtual std::vector<PhysJoint*> Joints() const = 0;

    virtual void Draw(PhysDraw& draw, uint32_t flags) = 0;
    // The world's fixtures for a particle system stepped beside it.
    virtual PhysParticleCollider& ParticleCollider() = 0;
    // Whether fixture a, with its body placed at (position, angle), overlaps fixture b where it is.
    static bool TestOverlap(const PhysFixture* a, PhysVec position, float angle, const PhysFixture* b)
    {
        return a != nullptr && b != nullptr && a->Overlaps(position, angle, *b);
    }

protected:
    PhysWorld() = default;
    void PosesChanged() { ++m_poseRevision; }
    void BodiesChanged()
    {
        ++m_bodyRevision;
        PosesChanged();
    }
    PhysListener* m_listener = nullptr;

private:
    uint64_t m_poseRevision = 1;
    uint64_t m_bodyRevision = 1;
};

// A new world with the gravity, in metres per second squared. The kit's back end is a module
// (zorvane_physics.so) loaded with the first world; null with the reason in *error when it cannot be.
std::unique_ptr<PhysWorld> Phys_CreateWorld(PhysVec gravity, std::string* error = nullptr);

} // namespace host
