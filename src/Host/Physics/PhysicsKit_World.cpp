/*
 * Runs one Box2D world for the kit: makes, steps, reads, draws and destroys its bodies, and keeps
 * its list of joints. Callbacks is registered with Box2D as filter, contact listener and drawer,
 * and passes each call on in the kit's own types. Body records are reached through Box2D's body
 * list and user data, joint records through m_joints. Stepping, and making or destroying bodies,
 * is refused while Box2D is inside a step. Poses remembers the order of the bodies and reuses it
 * while the body revision stays the same.
 */
#include "Host/Physics/PhysicsKit_Box2D.h"
#include "Host/Physics/PhysicsKit_Check.h"
#include "Host/Physics/PhysicsKit_ParticleCollider.h"

#include <box2d/box2d.h>

#include <algorithm>

namespace host {

// The Box2D callbacks of one world: the 32-bit filter, the contact reports and the debug drawing.
struct B2World::Callbacks final : b2ContactFilter, b2ContactListener, b2Draw {
    explicit Callbacks(B2World* owner) : world(owner) {}

    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
    {
        const PhysFilter& fa = Phys_FixtureOf(a)->Filter();
        const PhysFilter& fb = Phys_FixtureOf(b)->Filter();
        // A shared group other than 0 decides alone: positive collides, negative does not.
        // Otherwise each side's mask must include the other's category: category 1 with mask 2
        // meets category 2 with mask 1, but not category 2 with mask 4.
        if (fa.group == fb.group && fa.group != 0)
            return fa.group > 0;
        return (fa.mask & fb.category) != 0 && (fa.category & fb.mask) != 0;
    }

    // Runs inside Step, while the world is locked, so a listener that tries to make or destroy
    // bodies or joints from here is refused.
    void Report(b2Contact* contact)
    {
        PhysListener* listener = world->Listener();
        if (listener == nullptr)
            return;
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        // Asked before the world manifold is worked out, so unwanted contacts cost little.
        if (!listener->WantsContact(Phys_FixtureOf(a), Phys_FixtureOf(b)))
            return;
        const b2Manifold* manifold = contact->GetManifold();
        b2WorldManifold worldManifold;
        worldManifold.Initialize(manifold, a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                                 b->GetBody()->GetTransform(), b->GetShape()->m_radius);
        PhysContact c;
        c.a = Phys_FixtureOf(a);
        c.b = Phys_FixtureOf(b);
        c.pointCount = manifold->pointCount;
        c.normal = Phys_Vec(worldManifold.normal);
        // A manifold has at most two points, and a sensor's has none, so nothing is copied for a
        // sensor.
        for (int32_t i = 0; i < manifold->pointCount && i < 2; ++i)
            c.points[i] = Phys_Vec(worldManifold.points[i]);
        listener->Contact(c);
    }

    void BeginContact(b2Contact* contact) override
    {
        // Box2D does not solve sensor contacts, so PostSolve does not hear of them; they are
        // reported once, when the overlap begins.
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
            Report(contact);
    }

    // Solid contacts are reported from here each time they are solved, so a lasting touch is heard
    // again step after step.
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { Report(contact); }

    static PhysColour Colour(const b2Color& c) { return {c.r, c.g, c.b, c.a}; }

    std::vector<PhysVec> Points(const b2Vec2* v, int32 count)
    {
        std::vector<PhysVec> points(static_cast<size_t>(count));
        for (int32 i = 0; i < count; ++i)
            points[static_cast<size_t>(i)] = Phys_Vec(v[i]);
        return points;
    }

    void DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) override
    {
        // The temporary vector lives until the call returns; a drawer that wants the points later
        // must copy them.
        draw->Polygon(Points(v, count).data(), count, Colour(colour));
    }
    void DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) override
    {
        draw->SolidPolygon(Points(v, count).data(), count, Colour(colour));
    }
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override
    {
        draw->Circle(Phys_Vec(centre), radius, Colour(colour));
    }
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override
    {
        draw->SolidCircle(Phys_Vec(centre), radius, Phys_Vec(axis), Colour(colour));
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override
    {
        draw->Segment(Phys_Vec(p1), Phys_Vec(p2), Colour(colour));
    }
    void DrawTransform(const b2Transform& xf) override { draw->Transform(Phys_Vec(xf.p), xf.q.GetAngle()); }
    void DrawPoint(const b2Vec2& p, float, const b2Color& colour) override
    {
        // Drawn as a segment without length; Box2D's point size is dropped.
        draw->Segment(Phys_Vec(p), Phys_Vec(p), Colour(colour));
    }

    B2World* world;
    // Set for the length of B2World::Draw and null otherwise.
    PhysDraw* draw = nullptr;
};

B2World::B2World(PhysVec gravity)
    : m_world(std::make_unique<b2World>(b2Vec2(gravity.x, gravity.y))), m_callbacks(std::make_unique<Callbacks>(this))
{
    // Box2D keeps these as plain pointers and does not own them, so the callbacks must outlive
    // their use by the world.
    m_world->SetContactFilter(m_callbacks.get());
    m_world->SetContactListener(m_callbacks.get());
    m_world->SetDebugDraw(m_callbacks.get());
}

B2World::~B2World()
{
    // Bodies first, so that the listener hears of every fixture and joint that goes.
    while (PhysBody* body = FirstBody())
        DestroyBody(body);
    while (!m_joints.empty())
        DestroyJoint(m_joints.back().get());
    // Released here by hand, while the callbacks it points to still exist.
    m_world.reset();
}

void B2World::SetGravity(PhysVec gravity)
{
    if (Phys_CheckFinite({gravity.x, gravity.y}, "gravity"))
        m_world->SetGravity(b2Vec2(gravity.x, gravity.y));
}

PhysVec B2World::Gravity() const
{
    return Phys_Vec(m_world->GetGravity());
}

bool B2World::IsLocked() const
{
    return m_world->IsLocked();
}

void B2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    if (IsLocked())
        return (void)Phys_Refuse("the world is stepping");
    // A step of 0 or less is skipped without a report; a value that is not finite or is too large
    // is reported.
    if (!Phys_CheckFinite({dt}, "time step") || dt <= 0.0f)
        return;
    m_world->Step(dt, velocityIterations, positionIterations);
    PosesChanged();
}

PhysParticleCollider& B2World::ParticleCollider()
{
    // Made on first use and then kept, so worlds without particles do without it.
    if (m_particleCollider == nullptr)
        m_particleCollider = std::make_unique<PhysParticleWorldCollider>(m_world.get());
    return *m_particleCollider;
}

void B2World::ClearForces()
{
    m_world->ClearForces();
}

void B2World::WakeDynamicBodies()
{
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody)
            body->SetAwake(true);
}

// Returns null, with nothing made, on a refusal. The record is not held in a container here: it
// stays alive until DestroyBody deletes it.
PhysBody* B2World::CreateBody(const PhysBodyDef& def)
{
    if (IsLocked()) {
        Phys_Refuse("the world is stepping: no body can be made now");
        return nullptr;
    }
    if (!Phys_CheckLength({def.position.x, def.position.y}, "body position") ||
        !Phys_CheckFinite({def.angle, def.linearVelocity.x, def.linearVelocity.y, def.angularVelocity,
                           def.linearDamping, def.angularDamping, def.gravityScale},
                          "body definition"))
        return nullptr;
    if (def.linearDamping < 0.0f || def.angularDamping < 0.0f) {
        Phys_Refuse("body damping must not be negative");
        return nullptr;
    }
    auto body = std::make_unique<B2Body>(this, def.user);
    b2BodyDef d;
    // The cast relies on the kit's body types having the same numbers as Box2D's.
    d.type = static_cast<b2BodyType>(def.type);
    d.position.Set(def.position.x, def.position.y);
    d.angle = def.angle;
    d.linearVelocity.Set(def.linearVelocity.x, def.linearVelocity.y);
    d.angularVelocity = def.angularVelocity;
    d.linearDamping = def.linearDamping;
    d.angularDamping = def.angularDamping;
    d.allowSleep = def.allowSleep;
    d.awake = def.awake;
    d.fixedRotation = def.fixedRotation;
    d.bullet = def.bullet;
    d.enabled = def.active;
    d.gravityScale = def.gravityScale;
    // The way back from a Box2D body to its record, which is why the record is made first.
    d.userData.pointer = reinterpret_cast<uintptr_t>(body.get());
    body->body = m_world->CreateBody(&d);
    BodiesChanged();
    return body.release();
}

// Joints go first, then fixtures, then the Box2D body, and the record last, since the earlier
// steps still work through it.
void B2World::DestroyBody(PhysBody* body)
{
    if (body == nullptr)
        return;
    if (IsLocked())
        return (void)Phys_Refuse("the world is stepping: no body can be destroyed now");
    // One at a time: destroying a joint also takes the gear joints built on it.
    b2Body* made = Phys_B2Body(body)->body;
    while (const b2JointEdge* edge = made->GetJointList())
        DestroyJoint(Phys_JointOf(edge->joint));
    // Fixtures go one by one through the kit's own call instead of being left to Box2D's
    // DestroyBody. Each call has to shrink the list for the loop to end.
    while (!body->Fixtures().empty())
        body->DestroyFixture(body->Fixtures().back().get());
    m_world->DestroyBody(made);
    delete body;
    BodiesChanged();
}

PhysBody* B2World::FirstBody() const
{
    b2Body* body = m_world->GetBodyList();
    return body != nullptr ? Phys_BodyOf(body) : nullptr;
}

int32_t B2World::BodyCount() const
{
    return m_world->GetBodyCount();
}

// sameBodies is the caller's word that out was filled by an earlier call. It is believed when the
// size and the body revision also match; then positions and angles alone are written, and the body
// and user of each entry stay as they were.
void B2World::Poses(std::vector<PhysBodyPose>* out, bool sameBodies) const
{
    const auto count = static_cast<size_t>(m_world->GetBodyCount());
    if (sameBodies && out->size() == count && m_orderRevision == BodyRevision()) {
        // Box2D's bodies alone, each asked for a few ahead: the kit's records are not touched.
        constexpr size_t kAhead = 8;
        PhysBodyPose* pose = out->data();
        for (size_t i = 0; i < count; ++i) {
            if (i + kAhead < count) {
                // The transform and the sweep after it, which holds the angle.
                const auto* ahead = reinterpret_cast<const char*>(&m_order[i + kAhead]->GetTransform());
                __builtin_prefetch(ahead);
                // The last byte of the sweep, in case the two structures span more than one cache
                // line.
                __builtin_prefetch(ahead + sizeof(b2Transform) + sizeof(b2Sweep) - 1);
            }
            const b2Body* made = m_order[i];
            pose[i].position = Phys_Vec(made->GetPosition());
            pose[i].angle = made->GetAngle();
        }
        return;
    }
    // Sized once for the bodies, then written in place: the size rarely changes between reads.
    out->resize(count);
    // The walk below writes one entry per body through bare pointers, so both lists must hold the
    // full count beforehand.
    m_order.resize(count);
    PhysBodyPose* pose = out->data();
    const b2Body** order = m_order.data();
    // Box2D's bodies first, asking for each record's user as it goes; the users in a second pass,
    // once they are on their way, rather than one wait for each in turn.
    for (b2Body* made = m_world->GetBodyList(); made != nullptr; made = made->GetNext()) {
        B2Body* body = Phys_BodyOf(made);
        body->PrefetchUser();
        *order++ = made;
        *pose++ = {body, nullptr, Phys_Vec(made->GetPosition()), made->GetAngle()};
    }
    // Marks m_order as valid for the present set of bodies, which the short path above checks.
    m_orderRevision = BodyRevision();
    for (PhysBodyPose& each : *out)
        each.user = each.body->User();
}

std::vector<PhysJoint*> B2World::Joints() const
{
    std::vector<PhysJoint*> joints;
    joints.reserve(m_joints.size());
    for (const auto& joint : m_joints)
        joints.push_back(joint.get());
    return joints;
}

void B2World::ForgetJoint(PhysJoint* joint)
{
    // Erasing the entry also frees the record. A joint that is not in the list is ignored.
    const auto it = std::find_if(m_joints.begin(), m_joints.end(), [joint](const auto& j) { return j.get() == joint; });
    if (it != m_joints.end())
        m_joints.erase(it);
}

void B2World::Draw(PhysDraw& draw, uint32_t flags)
{
    // The drawer is borrowed for this one call. Clearing the flags and the pointer afterwards
    // leaves no reference to an object the caller may destroy.
    m_callbacks->draw = &draw;
    m_callbacks->SetFlags(flags);
    m_world->DebugDraw();
    m_callbacks->SetFlags(0);
    m_callbacks->draw = nullptr;
}

} // namespace host
