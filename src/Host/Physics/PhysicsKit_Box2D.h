#pragma once
// The kit's back end on Box2D, for the back end's own sources only: the kit's records, each holding
// its Box2D object, and the conversions between the kit's values and Box2D's.

#include "Host/Physics/PhysicsKit.h"

#include <box2d/box2d.h>

namespace host {

inline PhysVec Phys_Vec(const b2Vec2& v)
{
    return {v.x, v.y};
}

inline b2Vec2 Phys_B2(PhysVec v)
{
    return {v.x, v.y};
}

class B2World;

class B2Fixture final : public PhysFixture {
public:
    B2Fixture(PhysBody* body, const PhysShape& shape, const PhysFilter& filter)
        : PhysFixture(body, body->User(), shape, filter)
    {
    }
    float Density() const override;
    bool SetDensity(float density) override;
    float Friction() const override;
    void SetFriction(float friction) override;
    float Restitution() const override;
    void SetRestitution(float restitution) override;
    void SetFilter(const PhysFilter& filter) override;
    bool Overlaps(PhysVec position, float angle, const PhysFixture& other) const override;

    std::vector<b2Fixture*> parts; // one, or one edge per chain segment
};

class B2Body final : public PhysBody {
public:
    B2Body(B2World* world, void* user);
    PhysBody* Next() const override;
    PhysBodyType Type() const override;
    void SetType(PhysBodyType type) override;
    PhysVec Position() const override;
    float Angle() const override;
    void SetTransform(PhysVec position, float angle) override;
    PhysVec WorldCentre() const override;
    PhysVec LocalCentre() const override;
    float Mass() const override;
    float Inertia() const override;
    PhysVec LinearVelocity() const override;
    void SetLinearVelocity(PhysVec velocity) override;
    float AngularVelocity() const override;
    void SetAngularVelocity(float omega) override;
    float LinearDamping() const override;
    void SetLinearDamping(float damping) override;
    float AngularDamping() const override;
    void SetAngularDamping(float damping) override;
    bool IsAwake() const override;
    void SetAwake(bool awake) override;
    bool IsBullet() const override;
    void SetBullet(bool bullet) override;
    bool IsFixedRotation() const override;
    void SetFixedRotation(bool fixed) override;
    bool IsActive() const override;
    void SetActive(bool active) override;
    void ApplyForce(PhysVec force, PhysVec point) override;
    void ApplyTorque(float torque) override;
    void ApplyLinearImpulse(PhysVec impulse, PhysVec point) override;
    void ApplyAngularImpulse(float impulse) override;
    void SetMassData(float mass, PhysVec centre, float inertia) override;
    void ResetMassData() override;
    PhysVec WorldPoint(PhysVec local) const override;
    PhysVec WorldVector(PhysVec local) const override;
    PhysVec LocalPoint(PhysVec world) const override;
    PhysFixture* CreateFixture(const PhysFixtureDef& def) override;
    void DestroyFixture(PhysFixture* fixture) override;
    std::vector<PhysJoint*> Joints() const override;
    B2World* Owner() const;
    // Asks for the line that holds the user, which a walk over every body is about to read.
    void PrefetchUser() const { __builtin_prefetch(&m_user); }

    b2Body* body = nullptr;
};

class B2Joint final : public PhysJoint {
public:
    explicit B2Joint(PhysJointKind kind) : PhysJoint(kind) {}
    PhysBody* BodyA() const override;
    PhysVec AnchorA() const override;
    PhysVec AnchorB() const override;
    PhysVec GroundAnchorA() const override;
    PhysVec GroundAnchorB() const override;
    PhysVec ReactionForce(float inverseDt) const override;
    float ReactionTorque(float inverseDt) const override;
    float Get(PhysJointValue value, float inverseDt) const override;
    bool Set(PhysJointValue value, float number) override;
    void EnableMotor(bool enable) override;
    // The spring of distance, wheel and weld joints from the frequency and damping ratio as set.
    void ApplySpring();

    b2Joint* joint = nullptr;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
    // Limits as set; Box2D, which asserts on crossed limits, gets them in order.
    float lower = 0.0f;
    float upper = 0.0f;
    B2Joint* gearOf[2] = {nullptr, nullptr};
};

class B2World final : public PhysWorld {
public:
    explicit B2World(PhysVec gravity);
    ~B2World() override;
    void SetGravity(PhysVec gravity) override;
    PhysVec Gravity() const override;
    bool IsLocked() const override;
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations) override;
    void ClearForces() override;
    void WakeDynamicBodies() override;
    PhysBody* CreateBody(const PhysBodyDef& def) override;
    void DestroyBody(PhysBody* body) override;
    PhysBody* FirstBody() const override;
    int32_t BodyCount() const override;
    void Poses(std::vector<PhysBodyPose>* out, bool sameBodies) const override;
    PhysJoint* CreateJoint(const PhysJointDef& def) override;
    void DestroyJoint(PhysJoint* joint) override;
    std::vector<PhysJoint*> Joints() const override;
    void Draw(PhysDraw& draw, uint32_t flags) override;
    PhysParticleCollider& ParticleCollider() override;
    // A body of this world was placed.
    void BodyPlaced() { PosesChanged(); }

private:
    struct Callbacks;
    void ForgetJoint(PhysJoint* joint);
    std::unique_ptr<b2World> m_world;
    std::unique_ptr<Callbacks> m_callbacks;
    std::vector<std::unique_ptr<B2Joint>> m_joints;
    std::unique_ptr<PhysParticleCollider> m_particleCollider;
    // Box2D's bodies in list order as the last whole read of the poses found them, at the body
    // revision beside them: a read of the same bodies asks for each a few ahead instead of waiting
    // on the list's links one body after another.
    mutable std::vector<const b2Body*> m_order;
    mutable uint64_t m_orderRevision = 0;
};

inline B2World* B2Body::Owner() const
{
    return static_cast<B2World*>(m_world);
}

inline B2Body* Phys_B2Body(PhysBody* body)
{
    return static_cast<B2Body*>(body);
}

inline const B2Fixture* Phys_B2Fixture(const PhysFixture* fixture)
{
    return static_cast<const B2Fixture*>(fixture);
}

inline B2Joint* Phys_B2Joint(PhysJoint* joint)
{
    return static_cast<B2Joint*>(joint);
}

inline B2Fixture* Phys_FixtureOf(b2Fixture* fixture)
{
    return reinterpret_cast<B2Fixture*>(fixture->GetUserData().pointer);
}

inline B2Body* Phys_BodyOf(b2Body* body)
{
    return reinterpret_cast<B2Body*>(body->GetUserData().pointer);
}

inline B2Joint* Phys_JointOf(b2Joint* joint)
{
    return reinterpret_cast<B2Joint*>(joint->GetUserData().pointer);
}

} // namespace host
