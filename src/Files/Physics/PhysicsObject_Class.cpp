/*
 * Ties an instance to its body in the physics world and passes the script's actions on to the kit.
 * The constructor enters the object in the world's set, and the destructor removes its joints, its
 * body and that entry again. After Detach the world and body pointers are null, and the methods
 * that follow them test for that first. Forces and impulses act on dynamic bodies only, while the
 * position and velocity setters also wake the body. Fixtures are known by the index AddFixture
 * hands out, not by their place in the list.
 */
#include "Files/Physics/PhysicsObject_Class.h"

#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

#include <algorithm>
#include <cmath>

namespace {
// Null counts as not dynamic, so the force and impulse methods do nothing on a detached object.
bool Dynamic(const host::PhysBody* body)
{
    return body != nullptr && body->Type() == host::PHYS_DYNAMIC;
}
} // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, CInstance* instance, host::PhysBody* body, float offsetX,
                               float offsetY, int32_t categorySlot)
    : m_pWorld(world), m_pInstance(instance), m_pBody(body), m_offsetX(offsetX), m_offsetY(offsetY),
      m_previousX(body->Position().x), m_previousY(body->Position().y), m_categorySlot(categorySlot)
{
    // The world holds a plain pointer to this object from here on, and the destructor takes it out
    // again.
    world->m_objects.insert(this);
    // The destructor repeats this test to lower the count, so an offset that changed between zero
    // and non-zero in the meantime would leave the count wrong.
    if (HasOffset())
        ++world->m_offsetObjects;
}

CPhysicsObject::~CPhysicsObject()
{
    // A detached object has no body to destroy and no longer touches the world's set or count.
    if (m_pWorld == nullptr)
        return;
    for (host::PhysJoint* joint : m_pBody->Joints())
        if (CPhysicsJoint* record = CPhysicsJoint::FindByKitJoint(joint))
            CPhysicsJoint::Delete(record->id);
    // This comes before the body is destroyed, while the object is still in the world's set and
    // its position can still be read.
    m_pWorld->StorePreviousPositions();
    m_pWorld->Kit().DestroyBody(m_pBody);
    m_pWorld->m_objects.erase(this);
    if (HasOffset())
        --m_pWorld->m_offsetObjects;
}

host::PhysVec CPhysicsObject::PreviousPosition()
{
    // The world is asked to store the positions before the two fields are read. A detached object
    // answers with the last values it held.
    if (m_pWorld != nullptr)
        m_pWorld->StorePreviousPositions();
    return {m_previousX, m_previousY};
}

void CPhysicsObject::Detach()
{
    // Nothing is destroyed here; the object only lets go of its pointers, and its destructor then
    // returns at once.
    m_pWorld = nullptr;
    m_pBody = nullptr;
    m_fixtures.clear();
}

void CPhysicsObject::ApplyForce(host::PhysVec point, host::PhysVec force)
{
    // The kit takes the force first and the point second, the reverse of this method.
    if (Dynamic(m_pBody))
        m_pBody->ApplyForce(force, point);
}

void CPhysicsObject::ApplyImpulse(host::PhysVec point, host::PhysVec impulse)
{
    if (Dynamic(m_pBody))
        m_pBody->ApplyLinearImpulse(impulse, point);
}

void CPhysicsObject::ApplyLocalForce(host::PhysVec point, host::PhysVec force)
{
    // Point and force are given in the body's own frame: the point is turned and moved with the
    // body, the force only turned. The test is needed here as well as in ApplyForce, because the
    // conversion already uses the body.
    if (Dynamic(m_pBody))
        ApplyForce(m_pBody->WorldPoint(point), m_pBody->WorldVector(force));
}

void CPhysicsObject::ApplyLocalImpulse(host::PhysVec point, host::PhysVec impulse)
{
    if (Dynamic(m_pBody))
        ApplyImpulse(m_pBody->WorldPoint(point), m_pBody->WorldVector(impulse));
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (Dynamic(m_pBody))
        m_pBody->ApplyTorque(torque);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (Dynamic(m_pBody))
        m_pBody->ApplyAngularImpulse(impulse);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (m_pBody == nullptr)
        return;
    // A static body cannot move, so a non-zero velocity first turns it kinematic. It stays so
    // afterwards, since a later zero velocity does not make it static again.
    const bool moving = vx * vx + vy * vy > 0.0f;
    if (moving && m_pBody->Type() == host::PHYS_STATIC)
        m_pBody->SetType(host::PHYS_KINEMATIC);
    if (m_pBody->Type() != host::PHYS_STATIC)
        m_pBody->SetLinearVelocity({vx, vy});
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (m_pBody == nullptr)
        return;
    // Unlike a linear velocity, a spin does not change the body's type, so a static body ignores
    // it. 180 degrees per second is passed on as pi.
    if (m_pBody->Type() != host::PHYS_STATIC)
        m_pBody->SetAngularVelocity(degreesPerSecond * PHYSICS_PI / 180.0f);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (m_pBody == nullptr)
        return;
    // The kit sets position and angle together, so the current angle is handed back unchanged;
    // SetAngle does the same with the position.
    m_pBody->SetTransform({x, y}, m_pBody->Angle());
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetAngle(float degrees)
{
    if (m_pBody == nullptr)
        return;
    m_pBody->SetTransform(m_pBody->Position(), degrees * PHYSICS_PI / 180.0f);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia)
{
    if (m_pBody != nullptr)
        m_pBody->SetMassData(mass, {centreX, centreY}, inertia);
}

// Null for an index that was removed or never listed. The getters then return 0 and the setters do
// nothing.
host::PhysFixture* CPhysicsObject::Fixture(int32_t index) const
{
    for (const auto& [key, fixture] : m_fixtures)
        if (key == index)
            return fixture;
    return nullptr;
}

float CPhysicsObject::GetDensity(int32_t index) const
{
    const host::PhysFixture* f = Fixture(index);
    return f != nullptr ? f->Density() : 0.0f;
}

float CPhysicsObject::GetFriction(int32_t index) const
{
    const host::PhysFixture* f = Fixture(index);
    return f != nullptr ? f->Friction() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t index) const
{
    const host::PhysFixture* f = Fixture(index);
    return f != nullptr ? f->Restitution() : 0.0f;
}

void CPhysicsObject::SetDensity(int32_t index, float value)
{
    if (host::PhysFixture* f = Fixture(index))
        f->SetDensity(value);
}

void CPhysicsObject::SetFriction(int32_t index, float value)
{
    if (host::PhysFixture* f = Fixture(index))
        f->SetFriction(value);
}

void CPhysicsObject::SetRestitution(int32_t index, float value)
{
    if (host::PhysFixture* f = Fixture(index))
        f->SetRestitution(value);
}

int32_t CPhysicsObject::AddFixture(host::PhysFixture* fixture)
{
    // The index is used up even when the fixture is not listed below, and removal does not free
    // it, so an old index cannot come to mean a newer fixture.
    const int32_t index = m_nextFixtureIndex++;
    // A null fixture, or one that sits on another body, is not listed, and its index finds
    // nothing.
    if (fixture != nullptr && fixture->Body() == m_pBody)
        m_fixtures.emplace_back(index, fixture);
    return index;
}

bool CPhysicsObject::RemoveFixture(int32_t index)
{
    const auto it =
        std::find_if(m_fixtures.begin(), m_fixtures.end(), [index](const auto& e) { return e.first == index; });
    if (it == m_fixtures.end() || m_pBody == nullptr)
        return false;
    host::PhysFixture* fixture = it->second;
    // The entry leaves the list before the fixture is destroyed, so the list does not point to a
    // dead fixture during the kit's callbacks.
    m_fixtures.erase(it);
    // The kit's goodbye clears the fixture from the contact records first.
    m_pBody->DestroyFixture(fixture);
    return true;
}

bool CPhysicsObject::TestOverlap(const CInstance* other, float x, float y, float angle) const
{
    const CPhysicsObject* them = Physics_ObjectOf(other);
    if (them == nullptr || m_pBody == nullptr || them->m_pBody == nullptr || m_pBody->Fixtures().empty())
        return false;
    // Tries each pair of fixtures and stops at the first overlap. This object's fixtures are
    // tested at the given position and angle instead of the body's own, so a place can be tried
    // without moving the body.
    for (const auto& mine : m_pBody->Fixtures())
        for (const auto& theirs : them->m_pBody->Fixtures())
            if (host::PhysWorld::TestOverlap(mine.get(), {x, y}, angle, theirs.get()))
                return true;
    return false;
}

void CPhysicsObject::DrawDebug() const
{
    if (m_pBody == nullptr || m_pWorld == nullptr)
        return;
    const float s = m_pWorld->m_scale;
    const host::PhysVec p = m_pBody->Position();
    const float a = m_pBody->Angle();
    const float c = std::cos(a);
    const float sn = std::sin(a);
    // Circles and polygons are drawn; edges and chains are passed over.
    for (const auto& fixture : m_pBody->Fixtures()) {
        const host::PhysShape& shape = fixture->Shape();
        if (shape.kind == host::PHYS_CIRCLE) {
            const float r = shape.radius / s;
            GR_Draw_Ellipse(p.x / s - r, p.y / s - r, p.x / s + r, p.y / s + r, true);
        } else if (shape.kind == host::PHYS_POLYGON) {
            const size_t n = shape.points.size();
            for (size_t i = 0; i < n; ++i) {
                const host::PhysVec u = shape.points[i];
                const host::PhysVec v = shape.points[(i + 1) % n];
                // Each corner is turned, moved to the body and then scaled: (1,0) on a body at
                // (2,3) turned by 90 degrees lies at (2,4) metres, or pixel (20,40) at a scale of
                // 0.1.
                GR_Draw_Line((c * u.x - sn * u.y + p.x) / s, (sn * u.x + c * u.y + p.y) / s,
                             (c * v.x - sn * v.y + p.x) / s, (sn * v.x + c * v.y + p.y) / s);
            }
        }
    }
    for (const host::PhysJoint* joint : m_pBody->Joints()) {
        const host::PhysVec anchorA = joint->AnchorA();
        const host::PhysVec anchorB = joint->AnchorB();
        const float ax = anchorA.x / s;
        const float ay = anchorA.y / s;
        switch (joint->Kind()) {
        case host::PHYS_REVOLUTE:
            // A cross 4 pixels wide marks the pivot; its size is in pixels and does not follow the
            // scale.
            GR_Draw_Line(ax - 2.0f, ay - 2.0f, ax + 2.0f, ay + 2.0f);
            GR_Draw_Line(ax - 2.0f, ay + 2.0f, ax + 2.0f, ay - 2.0f);
            break;
        case host::PHYS_PRISMATIC:
            GR_Draw_Line(ax, ay, p.x / s, p.y / s);
            break;
        case host::PHYS_DISTANCE:
            GR_Draw_Line(ax, ay, anchorB.x / s, anchorB.y / s);
            break;
        case host::PHYS_PULLEY: {
            // Draws the rope on this body's side, then the line between the two ground anchors.
            // The rope on the far side appears only when the other body is drawn too.
            const bool first = joint->BodyA() == m_pBody;
            const host::PhysVec anchor = first ? anchorA : anchorB;
            const host::PhysVec ground = first ? joint->GroundAnchorA() : joint->GroundAnchorB();
            GR_Draw_Line(anchor.x / s, anchor.y / s, ground.x / s, ground.y / s);
            const host::PhysVec g1 = joint->GroundAnchorA();
            const host::PhysVec g2 = joint->GroundAnchorB();
            GR_Draw_Line(g1.x / s, g1.y / s, g2.x / s, g2.y / s);
            break;
        }
        default:
            break;
        }
    }
}

CPhysicsObject* Physics_ObjectOf(const CInstance* instance)
{
    return instance != nullptr ? static_cast<CPhysicsObject*>(instance->m_pPhysicsObject) : nullptr;
}

void Physics_DestroyInstanceBody(CInstance* instance)
{
    // Deleting null does nothing, so an instance without a body is fine, but the instance itself
    // must not be null. Clearing the pointer makes later lookups find no object.
    delete Physics_ObjectOf(instance);
    instance->m_pPhysicsObject = nullptr;
}
