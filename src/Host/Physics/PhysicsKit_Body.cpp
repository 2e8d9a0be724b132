/*
 * Forwards the kit's body and fixture calls to the Box2D objects they hold, converting vectors on
 * the way in and out. Numeric setters screen their arguments first, and changes guarded by
 * Unlocked are turned down while the world steps; a refused call leaves the body as it was. One
 * kit fixture can stand for several Box2D fixtures: CreateFixture builds them with a pointer back
 * to their kit fixture, setters write to all of them and getters read the first.
 */
#include "Host/Physics/PhysicsKit_Box2D.h"
#include "Host/Physics/PhysicsKit_Check.h"

#include <algorithm>

namespace host {
namespace {
// Leaves the shape, user data and filter unset: CreateFixture fills in the first two, and the
// kit's filter stays in the B2Fixture.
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
    // Phys_Refuse returns false, so the result is true only outside a step, and the report is made
    // just on refusal.
    return !world->IsLocked() || Phys_Refuse(what);
}
} // namespace

B2Body::B2Body(B2World* world, void* user) : PhysBody(world, user) {}

PhysBody* B2Body::Next() const
{
    b2Body* next = body->GetNext();
    // Phys_BodyOf reads the body's user data, so the null that ends Box2D's list must be caught
    // before it.
    return next != nullptr ? Phys_BodyOf(next) : nullptr;
}

PhysBodyType B2Body::Type() const
{
    // The plain cast, here and in SetType, needs PhysBodyType to number its values as b2BodyType
    // does.
    return static_cast<PhysBodyType>(body->GetType());
}

void B2Body::SetType(PhysBodyType type)
{
    if (Unlocked(m_world, "the world is stepping: a body's type cannot change now"))
        body->SetType(static_cast<b2BodyType>(type));
}

PhysVec B2Body::Position() const
{
    return Phys_Vec(body->GetPosition());
}

float B2Body::Angle() const
{
    return body->GetAngle();
}

void B2Body::SetTransform(PhysVec position, float angle)
{
    if (Unlocked(m_world, "the world is stepping: a body cannot move now") &&
        Phys_CheckLength({position.x, position.y}, "body transform") && Phys_CheckFinite({angle}, "body transform")) {
        body->SetTransform(Phys_B2(position), angle);
        // Reports the direct move to the kit's world as a change of poses, and only once the move
        // was accepted.
        Owner()->BodyPlaced();
    }
}

PhysVec B2Body::WorldCentre() const
{
    return Phys_Vec(body->GetWorldCenter());
}

PhysVec B2Body::LocalCentre() const
{
    return Phys_Vec(body->GetLocalCenter());
}

float B2Body::Mass() const
{
    return body->GetMass();
}

float B2Body::Inertia() const
{
    // Box2D gives the inertia about the body's origin; taking off mass times the squared centre
    // offset moves it to the centre of mass. With mass 2, centre (3, 0) and 20 from Box2D, the
    // result is 20 - 2 * 9 = 2. SetMassData takes the figure about the origin, so the two agree
    // only without such an offset.
    const b2Vec2 c = body->GetLocalCenter();
    return body->GetInertia() - body->GetMass() * b2Dot(c, c);
}

PhysVec B2Body::LinearVelocity() const
{
    return Phys_Vec(body->GetLinearVelocity());
}

void B2Body::SetLinearVelocity(PhysVec velocity)
{
    if (Phys_CheckFinite({velocity.x, velocity.y}, "linear velocity"))
        body->SetLinearVelocity(Phys_B2(velocity));
}

float B2Body::AngularVelocity() const
{
    return body->GetAngularVelocity();
}

void B2Body::SetAngularVelocity(float omega)
{
    if (Phys_CheckFinite({omega}, "angular velocity"))
        body->SetAngularVelocity(omega);
}

float B2Body::LinearDamping() const
{
    return body->GetLinearDamping();
}

void B2Body::SetLinearDamping(float damping)
{
    if (Phys_CheckFinite({damping}, "linear damping"))
        body->SetLinearDamping(damping);
}

float B2Body::AngularDamping() const
{
    return body->GetAngularDamping();
}

void B2Body::SetAngularDamping(float damping)
{
    if (Phys_CheckFinite({damping}, "angular damping"))
        body->SetAngularDamping(damping);
}

bool B2Body::IsAwake() const
{
    return body->IsAwake();
}

void B2Body::SetAwake(bool awake)
{
    body->SetAwake(awake);
}

bool B2Body::IsBullet() const
{
    return body->IsBullet();
}

void B2Body::SetBullet(bool bullet)
{
    body->SetBullet(bullet);
}

bool B2Body::IsFixedRotation() const
{
    return body->IsFixedRotation();
}

void B2Body::SetFixedRotation(bool fixed)
{
    body->SetFixedRotation(fixed);
}

bool B2Body::IsActive() const
{
    return body->IsEnabled();
}

void B2Body::SetActive(bool active)
{
    // Switching a body adds or removes its broad-phase proxies, which a running step depends on.
    if (Unlocked(m_world, "the world is stepping: a body cannot be switched now"))
        body->SetEnabled(active);
}

void B2Body::ApplyForce(PhysVec force, PhysVec point)
{
    // The point is in world space, and a force off the centre of mass also adds torque. The final
    // true wakes a sleeping body, which would otherwise ignore the force.
    if (Phys_CheckFinite({force.x, force.y}, "force") && Phys_CheckLength({point.x, point.y}, "force"))
        body->ApplyForce(Phys_B2(force), Phys_B2(point), true);
}

void B2Body::ApplyTorque(float torque)
{
    if (Phys_CheckFinite({torque}, "torque"))
        body->ApplyTorque(torque, true);
}

void B2Body::ApplyLinearImpulse(PhysVec impulse, PhysVec point)
{
    // Unlike a force, which the next step integrates, an impulse changes the velocity at once.
    if (Phys_CheckFinite({impulse.x, impulse.y}, "impulse") && Phys_CheckLength({point.x, point.y}, "impulse"))
        body->ApplyLinearImpulse(Phys_B2(impulse), Phys_B2(point), true);
}

void B2Body::ApplyAngularImpulse(float impulse)
{
    if (Phys_CheckFinite({impulse}, "angular impulse"))
        body->ApplyAngularImpulse(impulse, true);
}

// The inertia is about the body's origin, not its centre of mass. The values last until Box2D next
// works out the mass from the fixtures, as after ResetMassData or a new fixture with positive
// density.
void B2Body::SetMassData(float mass, PhysVec centre, float inertia)
{
    if (!Unlocked(m_world, "the world is stepping: mass cannot change now") ||
        !Phys_CheckFinite({mass, inertia}, "mass properties") ||
        !Phys_CheckLength({centre.x, centre.y}, "mass properties"))
        return;
    // Box2D takes a mass of 0 or less as 1 and needs a positive inertia about the centre.
    const float used = mass > 0.0f ? mass : 1.0f;
    // Box2D uses the inertia only for a dynamic body free to rotate and only when it is above 0,
    // so other cases skip the test. Mass 0, centre (1, 0) and inertia 1 count as mass 1, leaving 1
    // - 1 * 1 = 0, which is refused.
    if (Type() == PHYS_DYNAMIC && inertia > 0.0f && !IsFixedRotation() &&
        !(inertia - used * (centre.x * centre.x + centre.y * centre.y) > 0.0f))
        return (void)Phys_Refuse("mass properties: the rotational inertia about the centre of mass must be positive");
    b2MassData data;
    // The mass goes in as given, since Box2D makes the same substitution of 1 itself.
    data.mass = mass;
    data.center = Phys_B2(centre);
    data.I = inertia;
    body->SetMassData(&data);
}

void B2Body::ResetMassData()
{
    body->ResetMassData();
}

PhysVec B2Body::WorldPoint(PhysVec local) const
{
    return Phys_Vec(body->GetWorldPoint(Phys_B2(local)));
}

PhysVec B2Body::WorldVector(PhysVec local) const
{
    // A vector is only rotated, while a point is also moved by the body's position. For a body at
    // (10, 0) turned a quarter counter-clockwise, local (1, 0) is the point (10, 1) but the vector
    // (0, 1).
    return Phys_Vec(body->GetWorldVector(Phys_B2(local)));
}

PhysVec B2Body::LocalPoint(PhysVec world) const
{
    return Phys_Vec(body->GetLocalPoint(Phys_B2(world)));
}

PhysFixture* B2Body::CreateFixture(const PhysFixtureDef& def)
{
    if (!Unlocked(m_world, "the world is stepping: no fixture can be made now") || !Phys_CheckShape(def.shape) ||
        !Phys_CheckFinite({def.friction, def.restitution, def.density}, "fixture definition"))
        return nullptr;
    // Made before its Box2D parts because each of them stores its address. Being on the heap, it
    // keeps that address when m_fixtures grows.
    auto fixture = std::make_unique<B2Fixture>(this, def.shape, def.filter);
    b2FixtureDef d = Definition(def);
    d.userData.pointer = reinterpret_cast<uintptr_t>(fixture.get());
    const PhysShape& s = def.shape;
    // Box2D clones the shape inside CreateFixture, so d.shape may point at a local that ends with
    // its case.
    const auto make = [&](const b2Shape& shape) {
        d.shape = &shape;
        fixture->parts.push_back(body->CreateFixture(&d));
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
        // Phys_CheckShape has let through at most 8 points, which must not exceed
        // b2_maxPolygonVertices.
        b2Vec2 points[b2_maxPolygonVertices];
        for (size_t i = 0; i < s.points.size(); ++i)
            points[i] = Phys_B2(s.points[i]);
        b2PolygonShape polygon;
        polygon.Set(points, static_cast<int32>(s.points.size()));
        // Replaces the default skin radius that the polygon's constructor sets; Set leaves the
        // radius alone.
        polygon.m_radius = s.radius;
        make(polygon);
        break;
    }
    case PHYS_CHAIN: {
        // Box2D's chains collide on one side only: a chain is made of two-sided edges instead.
        const size_t count = s.points.size();
        // Four points make 4 edges in a loop, the last from point 3 to (3 + 1) % 4 = 0, and 3
        // edges when open. The shape check ensures at least 2 points, so count - 1 cannot wrap.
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

void B2Body::DestroyFixture(PhysFixture* fixture)
{
    const auto it =
        std::find_if(m_fixtures.begin(), m_fixtures.end(), [fixture](const auto& f) { return f.get() == fixture; });
    // A null fixture or one of another body is ignored without a report.
    if (it == m_fixtures.end())
        return;
    if (!Unlocked(m_world, "the world is stepping: no fixture can be destroyed now"))
        return;
    // The listener hears first, while the fixture and its parts still exist. Destroying a part can
    // end contacts and so call back with its user data, hence the kit fixture is erased last.
    if (PhysListener* listener = m_world->Listener())
        listener->FixtureGone(fixture);
    for (b2Fixture* part : Phys_B2Fixture(fixture)->parts)
        body->DestroyFixture(part);
    m_fixtures.erase(it);
}

std::vector<PhysJoint*> B2Body::Joints() const
{
    std::vector<PhysJoint*> joints;
    // Box2D links a joint into the lists of both its bodies, so the same joint turns up from
    // either one.
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        joints.push_back(Phys_JointOf(edge->joint));
    return joints;
}

float B2Fixture::Density() const
{
    return parts.empty() ? 0.0f : parts.front()->GetDensity();
}

bool B2Fixture::SetDensity(float density)
{
    if (!Phys_CheckFinite({density}, "density"))
        return false;
    if (density < 0.0f)
        return Phys_Refuse("density must not be negative");
    for (b2Fixture* part : parts)
        part->SetDensity(density);
    // Box2D does not update the body's mass when a density changes. This recomputes it, which also
    // replaces values given to SetMassData.
    m_body->ResetMassData();
    return true;
}

float B2Fixture::Friction() const
{
    return parts.empty() ? 0.0f : parts.front()->GetFriction();
}

void B2Fixture::SetFriction(float friction)
{
    if (Phys_CheckFinite({friction}, "friction"))
        for (b2Fixture* part : parts)
            part->SetFriction(friction);
}

float B2Fixture::Restitution() const
{
    return parts.empty() ? 0.0f : parts.front()->GetRestitution();
}

void B2Fixture::SetRestitution(float restitution)
{
    if (Phys_CheckFinite({restitution}, "restitution"))
        for (b2Fixture* part : parts)
            part->SetRestitution(restitution);
}

void B2Fixture::SetFilter(const PhysFilter& filter)
{
    // Stored before Refilter, which makes Box2D look again at the part's contacts and pairs.
    m_filter = filter;
    for (b2Fixture* part : parts)
        part->Refilter();
}

bool B2Fixture::Overlaps(PhysVec position, float angle, const PhysFixture& other) const
{
    const auto& theirs = Phys_B2Fixture(&other)->parts;
    if (parts.empty() || theirs.empty())
        return false;
    if (!Phys_CheckLength({position.x, position.y}, "overlap test") || !Phys_CheckFinite({angle}, "overlap test"))
        return false;
    // Tries this fixture as if its body stood here, without moving it; the other fixture is taken
    // where its body is now.
    const b2Transform at(b2Vec2(position.x, position.y), b2Rot(angle));
    const b2Transform& bt = theirs.front()->GetBody()->GetTransform();
    // Child index 0 is enough because circles, edges and polygons have one child each, and chains
    // were split into edges.
    for (const b2Fixture* pa : parts)
        for (const b2Fixture* pb : theirs)
            if (b2TestOverlap(pa->GetShape(), 0, pb->GetShape(), 0, at, bt))
                return true;
    return false;
}

} // namespace host
