/*
 * Keeps shape definitions in one table shared by the whole program and turns them into bodies that
 * a world owns. A definition is created, given a circle or polygon, then passed by id to
 * CreateBody. The body gets its own copy, so the id can be changed or freed afterwards without
 * touching it.
 */
#include "Files/Physics/Physics_World.h"

#include <algorithm>

namespace {
// The index is the id. A freed entry stays as null, because erasing it would shift every id after
// it.
std::vector<std::unique_ptr<PhysicsFixture>> s_fixtures;
} // namespace

int32_t PhysicsFixture_Create()
{
    // The lowest freed slot is used first: with ids 0, 1 and 2 and 1 freed, the next id is 1
    // again.
    for (size_t i = 0; i < s_fixtures.size(); ++i)
        if (s_fixtures[i] == nullptr) {
            s_fixtures[i] = std::make_unique<PhysicsFixture>();
            return static_cast<int32_t>(i);
        }
    s_fixtures.push_back(std::make_unique<PhysicsFixture>());
    return static_cast<int32_t>(s_fixtures.size() - 1);
}

PhysicsFixture* PhysicsFixture_Get(int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < s_fixtures.size() ? s_fixtures[static_cast<size_t>(id)].get() : nullptr;
}

void PhysicsFixture_SetCircle(int32_t id, float radius)
{
    if (PhysicsFixture* fixture = PhysicsFixture_Get(id)) {
        fixture->shape = PHYSICS_SHAPE_CIRCLE;
        fixture->radius = radius;
    }
}

void PhysicsFixture_SetPolygon(int32_t id)
{
    if (PhysicsFixture* fixture = PhysicsFixture_Get(id)) {
        fixture->shape = PHYSICS_SHAPE_POLYGON;
        // Points of an earlier polygon go; density, friction and the other settings stay.
        fixture->points.clear();
    }
}

void PhysicsFixture_AddPoint(int32_t id, float x, float y)
{
    if (PhysicsFixture* fixture = PhysicsFixture_Get(id))
        fixture->points.emplace_back(x, y);
}

void PhysicsFixture_Free(int32_t id)
{
    if (PhysicsFixture_Get(id) != nullptr)
        s_fixtures[static_cast<size_t>(id)].reset();
}

CPhysicsWorld::CPhysicsWorld(float pixelsToMetres, int32_t updateRate)
    : m_pixelsToMetres(pixelsToMetres), m_updateRate(updateRate)
{
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& other)
    : m_pixelsToMetres(other.m_pixelsToMetres), m_updateRate(other.m_updateRate), m_gravityX(other.m_gravityX),
      m_gravityY(other.m_gravityY)
{
}

CPhysicsWorld::~CPhysicsWorld() = default;

void CPhysicsWorld::SetGravity(double x, double y)
{
    m_gravityX = x;
    m_gravityY = y;
}

CPhysicsObject* CPhysicsWorld::CreateBody(int32_t fixture, CInstance* instance, float offsetX, float offsetY, bool)
{
    const PhysicsFixture* definition = PhysicsFixture_Get(fixture);
    if (definition == nullptr)
        return nullptr;
    auto body = std::make_unique<CPhysicsObject>();
    body->m_pInstance = instance;
    body->m_fixture = *definition;
    body->m_offsetX = offsetX;
    body->m_offsetY = offsetY;
    m_bodies.push_back(std::move(body));
    // The world keeps ownership. The address holds while m_bodies grows, since only the
    // unique_ptrs move.
    return m_bodies.back().get();
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* body)
{
    // Matched by address, so null or another world's body removes nothing.
    std::erase_if(m_bodies, [body](const auto& held) { return held.get() == body; });
}
