#include "Host/Physics/PhysicsKit.h"
#include "Host/Physics/PhysicsKit_Box2D.h"
#include "Host/Physics/PhysicsKit_Check.h"

#include <algorithm>

namespace host {
namespace {
b2FixtureDef Definition(const PhysFixtureDef& def)
{
    b2FixtureDef d;
    d.friction = def.friction;
    d.restitution = def.restitution;
    d.density = def.density;
    d.isSensor = def.sensor;
    return d;
}

bool Unlocked(const PhysWorld* world, const char* what)
{
    return !world->IsLocked() || Phys_Refuse(what);
}
} // namespace

PhysBody* PhysBody::Next() const
{
    b2Body* next = m_body->GetNext();
    return next != nullptr ? Phys_BodyOf(next) : nullptr;
}

PhysBodyType PhysBody::Type() const
{
    return static_cast<PhysBodyType>(m_body->GetType());
}

void PhysBody::SetType(PhysBodyType type)
{
    if (Unlocked(m_world, "the world is stepping: a body's type cannot change now"))
        m_body->SetType(static_cast<b2BodyType>(type));
}

PhysVec PhysBody::Position() const
{
    return Phys_Vec(m_body->GetPosition());
}

float PhysBody::Angle() const
{
    return m_body->GetAngle();
}

void PhysBody::SetTransform(PhysVec position, float angle)
{
    if (Unlocked(m_world, "the world is stepping: a body cannot move now") &&
        Phys_CheckLength({position.x, position.y}, "body transform") && Phys_CheckFinite({angle}, "body transform"))
        m_body->SetTransform(Phys_B2(position), angle);
}

PhysVec PhysBody::WorldCentre() const
{
    return Phys_Vec(m_body->GetWorldCenter());
}

PhysVec PhysBody::LocalCentre() const
{
    return Phys_Vec(m_body->GetLocalCenter());
}

float PhysBody::Mass() const
{
    return m_body->GetMass();
}

float PhysBody::Inertia() const
{
    const b2Vec2 c = m_body->GetLocalCenter();
    return m_body->GetInertia() - m_body->GetMass() * b2Dot(c, c);
}

PhysVec PhysBody::LinearVelocity() const
{
    return Phys_Vec(m_body->GetLinearVelocity());
}

void PhysBody::SetLinearVelocity(PhysVec velocity)
{
    if (Phys_CheckFinite({velocity.x, velocity.y}, "linear velocity"))
        m_body->SetLinearVelocity(Phys_B2(velocity));
}

float PhysBody::AngularVelocity() const
{
    return m_body->GetAngularVelocity();
}

void PhysBody::SetAngularVelocity(float omega)
{
    if (Phys_CheckFinite({omega}, "angular velocity"))
        m_body->SetAngularVelocity(omega);
}

float PhysBody::LinearDamping() const
{
    return m_body->GetLinearDamping();
}

void PhysBody::SetLinearDamping(float damping)
{
    if (Phys_CheckFinite({damping}, "linear damping"))
        m_body->SetLinearDamping(damping);
}

float PhysBody::AngularDamping() const
{
    return m_body->GetAngularDamping();
}

void PhysBody::SetAngularDamping(float damping)
{
    if (Phys_CheckFinite({damping}, "angular damping"))
        m_body->SetAngularDamping(damping);
}

bool PhysBody::IsAwake() const
{
    return m_body->IsAwake();
}

void PhysBody::SetAwake(bool awake)
{
    m_body->SetAwake(awake);
}

bool PhysBody::IsBullet() const
{
    return m_body->IsBullet();
}

void PhysBody::SetBullet(bool bullet)
{
    m_body->SetBullet(bullet);
}

bool PhysBody::IsFixedRotation() const
{
    return m_body->IsFixedRotation();
}

void PhysBody::SetFixedRotation(bool fixed)
{
    m_body->SetFixedRotation(fixed);
}

bool PhysBody::IsActive() const
{
    return m_body->IsEnabled();
}

void PhysBody::SetActive(bool active)
{
    if (Unlocked(m_world, "the world is stepping: a body cannot be switched now"))
        m_body->SetEnabled(active);
}

void PhysBody::ApplyForce(PhysVec force, PhysVec point)
{
    if (Phys_CheckFinite({force.x, force.y}, "force") && Phys_CheckLength({point.x, point.y}, "force"))
        m_body->ApplyForce(Phys_B2(force), Phys_B2(point), true);
}

void PhysBody::ApplyTorque(float torque)
{
    if (Phys_CheckFinite({torque}, "torque"))
        m_body->ApplyTorque(torque, true);
}

void PhysBody::ApplyLinearImpulse(PhysVec impulse, PhysVec point)
{
    if (Phys_CheckFinite({impulse.x, impulse.y}, "impulse") && Phys_CheckLength({point.x, point.y}, "impulse"))
        m_body->ApplyLinearImpulse(Phys_B2(impulse), Phys_B2(point), true);
}

void PhysBody::ApplyAngularImpulse(float impulse)
{
    if (Phys_CheckFinite({impulse}, "angular impulse"))
        m_body->ApplyAngularImpulse(impulse, true);
}

void PhysBody::SetMassData(float mass, PhysVec centre, float inertia)
{
    if (!Unlocked(m_world, "the world is stepping: mass cannot change now") ||
        !Phys_CheckFinite({mass, inertia}, "mass properties") ||
        !Phys_CheckLength({centre.x, centre.y}, "mass properties"))
        return;
    // Box2D takes a mass of 0 or less as 1 and needs a positive inertia about the centre.
    const float used = mass > 0.0f ? mass : 1.0f;
    if (Type() == PHYS_DYNAMIC && inertia > 0.0f && !IsFixedRotation() &&
        !(inertia - used * (centre.x * centre.x + centre.y * centre.y) > 0.0f))
        return (void)Phys_Refuse("mass properties: the rotational inertia about the centre of mass must be positive");
    b2MassData data;
    data.mass = mass;
    data.center = Phys_B2(centre);
    data.I = inertia;
    m_body->SetMassData(&data);
}

void PhysBody::ResetMassData()
{
    m_body->ResetMassData();
}

PhysVec PhysBody::WorldPoint(PhysVec local) const
{
    return Phys_Vec(m_body->GetWorldPoint(Phys_B2(local)));
}

PhysVec PhysBody::WorldVector(PhysVec local) const
{
    return Phys_Vec(m_body->GetWorldVector(Phys_B2(local)));
}

PhysVec PhysBody::LocalPoint(PhysVec world) const
{
    return Phys_Vec(m_body->GetLocalPoint(Phys_B2(world)));
}

PhysFixture* PhysBody::CreateFixture(const PhysFixtureDef& def)
{
    if (!Unlocked(m_world, "the world is stepping: no fixture can be made now") || !Phys_CheckShape(def.shape) ||
        !Phys_CheckFinite({def.friction, def.restitution, def.density}, "fixture definition"))
        return nullptr;
    auto fixture = std::make_unique<PhysFixture>();
    fixture->m_body = this;
    fixture->m_shape = def.shape;
    fixture->m_filter = def.filter;
    b2FixtureDef d = Definition(def);
    d.userData.pointer = reinterpret_cast<uintptr_t>(fixture.get());
    const PhysShape& s = def.shape;
    const auto make = [&](const b2Shape& shape) {
        d.shape = &shape;
        fixture->m_parts.push_back(m_body->CreateFixture(&d));
    };
    switch (s.kind) {
    case PHYS_CIRCLE: {
        b2CircleShape circle;
        circle.m_radius = s.radius;
        circle.m_p = Phys_B2(s.centre);
        make(circle);
        break;
    }
    case PHYS_EDGE: {
        b2EdgeShape edge;
        edge.SetTwoSided(Phys_B2(s.points[0]), Phys_B2(s.points[1]));
        edge.m_radius = s.radius;
        make(edge);
        break;
    }
    case PHYS_POLYGON: {
        b2Vec2 points[b2_maxPolygonVertices];
        for (size_t i = 0; i < s.points.size(); ++i)
            points[i] = Phys_B2(s.points[i]);
        b2PolygonShape polygon;
        polygon.Set(points, static_cast<int32>(s.points.size()));
        polygon.m_radius = s.radius;
        make(polygon);
        break;
    }
    case PHYS_CHAIN: {
        // Box2D's chains collide on one side only: a chain is made of two-sided edges instead.
        const size_t count = s.points.size();
        const size_t edges = s.loop ? count : count - 1;
        for (size_t i = 0; i < edges; ++i) {
            b2EdgeShape edge;
            edge.SetTwoSided(Phys_B2(s.points[i]), Phys_B2(s.points[(i + 1) % count]));
            edge.m_radius = s.radius;
            make(edge);
        }
        break;
    }
    }
    m_fixtures.push_back(std::move(fixture));
    return m_fixtures.back().get();
}

void PhysBody::DestroyFixture(PhysFixture* fixture)
{
    const auto it =
        std::find_if(m_fixtures.begin(), m_fixtures.end(), [fixture](const auto& f) { return f.get() == fixture; });
    if (it == m_fixtures.end())
        return;
    if (!Unlocked(m_world, "the world is stepping: no fixture can be destroyed now"))
        return;
    if (m_world->m_listener != nullptr)
        m_world->m_listener->FixtureGone(fixture);
    for (b2Fixture* part : fixture->m_parts)
        m_body->DestroyFixture(part);
    m_fixtures.erase(it);
}

std::vector<PhysJoint*> PhysBody::Joints() const
{
    std::vector<PhysJoint*> joints;
    for (const b2JointEdge* edge = m_body->GetJointList(); edge != nullptr; edge = edge->next)
        joints.push_back(Phys_JointOf(edge->joint));
    return joints;
}

float PhysFixture::Density() const
{
    return m_parts.empty() ? 0.0f : m_parts.front()->GetDensity();
}

bool PhysFixture::SetDensity(float density)
{
    if (!Phys_CheckFinite({density}, "density"))
        return false;
    if (density < 0.0f)
        return Phys_Refuse("density must not be negative");
    for (b2Fixture* part : m_parts)
        part->SetDensity(density);
    m_body->ResetMassData();
    return true;
}

float PhysFixture::Friction() const
{
    return m_parts.empty() ? 0.0f : m_parts.front()->GetFriction();
}

void PhysFixture::SetFriction(float friction)
{
    if (Phys_CheckFinite({friction}, "friction"))
        for (b2Fixture* part : m_parts)
            part->SetFriction(friction);
}

float PhysFixture::Restitution() const
{
    return m_parts.empty() ? 0.0f : m_parts.front()->GetRestitution();
}

void PhysFixture::SetRestitution(float restitution)
{
    if (Phys_CheckFinite({restitution}, "restitution"))
        for (b2Fixture* part : m_parts)
            part->SetRestitution(restitution);
}

void PhysFixture::SetFilter(const PhysFilter& filter)
{
    m_filter = filter;
    for (b2Fixture* part : m_parts)
        part->Refilter();
}

} // namespace host
