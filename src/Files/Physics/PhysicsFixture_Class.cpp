/*
 * Keeps the table of fixture records and builds their shapes. Choosing a shape discards the former
 * one; AddPoint then gathers the points of a polygon or chain in the record, and BuildShape copies
 * them into the kit definition. Circles and boxes are written to the definition at once and leave
 * the point list empty, so BuildShape has nothing to do for them. The table owns the records, so a
 * record pointer is good only until its id is deleted.
 */
#include "Files/Physics/PhysicsFixture_Class.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"

#include <memory>
#include <unordered_map>

namespace {
std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> s_fixtures;
int32_t s_lastId = 0;

// Slightly below zero, so that points in a straight line pass in spite of rounding.
constexpr float kConcave = -0.00001f;

// Clockwise on the screen (y down): every other point lies on the inner side of every edge.
bool Convex(const std::vector<host::PhysVec>& p)
{
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const host::PhysVec a = p[i];
        const host::PhysVec b = p[(i + 1) % n];
        for (size_t k = 0; k < n; ++k) {
            if (k == i || k == (i + 1) % n)
                continue;
            // For the edge (0,0) to (1,0), the point (1,1) gives 1 and passes, while (1,-1) gives
            // -1 and makes the outline fail.
            const float cross = (b.x - a.x) * (p[k].y - a.y) - (b.y - a.y) * (p[k].x - a.x);
            if (cross <= kConcave)
                return false;
        }
    }
    return true;
}

void ClearShape(CPhysicsFixture& f, host::PhysShapeKind kind, int32_t capacity)
{
    // Only the shape starts afresh: friction, density, filter and the other material settings in
    // the definition are kept.
    f.points.clear();
    f.pointCapacity = capacity;
    f.hasShape = true;
    f.definition.shape = host::PhysShape{};
    f.definition.shape.kind = kind;
    f.definition.shape.radius = kind == host::PHYS_CIRCLE ? 0.0f : host::PHYS_POLYGON_RADIUS;
}
} // namespace

host::PhysFixtureDef PhysicsFixture_DefaultDefinition()
{
    host::PhysFixtureDef def;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.sensor = false;
    def.filter = {1, 0xFFFF, 0};
    return def;
}

CPhysicsFixture* CPhysicsFixture::Create()
{
    auto record = std::make_unique<CPhysicsFixture>();
    record->id = ++s_lastId;
    record->definition = PhysicsFixture_DefaultDefinition();
    // Taken before the move below, which leaves record empty.
    CPhysicsFixture* made = record.get();
    s_fixtures[made->id] = std::move(record);
    return made;
}

CPhysicsFixture* CPhysicsFixture::Find(int32_t id)
{
    const auto it = s_fixtures.find(id);
    return it != s_fixtures.end() ? it->second.get() : nullptr;
}

bool CPhysicsFixture::Delete(int32_t id)
{
    return s_fixtures.erase(id) != 0;
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    ClearShape(*this, host::PHYS_CIRCLE, 0);
    definition.shape.radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ClearShape(*this, host::PHYS_POLYGON, 0);
    // The corners run clockwise on the screen from the top left, the same order that Convex asks
    // of script polygons.
    definition.shape.points = {
        {-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ClearShape(*this, host::PHYS_EDGE, 2);
    // An edge is complete here, and AddPoint refuses further points for it.
    points = {{x1, y1}, {x2, y2}};
    definition.shape.points = points;
}

void CPhysicsFixture::SetPolygonShape()
{
    ClearShape(*this, host::PHYS_POLYGON, 8);
}

void CPhysicsFixture::SetChainShape(bool closed)
{
    ClearShape(*this, host::PHYS_CHAIN, 8);
    loop = closed;
    definition.shape.loop = closed;
}

bool CPhysicsFixture::AddPoint(float x, float y)
{
    if (!hasShape) {
        KKError("physics_fixture_add_point called without shape having been set");
        return false;
    }
    switch (definition.shape.kind) {
    case host::PHYS_POLYGON:
        // A ninth point is refused without an error message.
        if (points.size() >= 8)
            return false;
        points.push_back({x, y});
        // Two points have no inside yet, so the test starts with the third and is repeated for
        // each later one.
        if (points.size() >= 3 && !Convex(points)) {
            // The refused point leaves, so that a corrected point can follow.
            points.pop_back();
            KKError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
            return false;
        }
        return true;
    case host::PHYS_CHAIN:
        // Only the recorded capacity is raised here, 8 to 12 to 18 to 27; the vector manages its
        // own memory.
        if (static_cast<int32_t>(points.size()) == pointCapacity)
            pointCapacity = pointCapacity * 3 / 2;
        points.push_back({x, y});
        return true;
    default:
        return false;
    }
}

bool CPhysicsFixture::BuildShape(const CInstance* instance)
{
    if (!hasShape || points.empty())
        return true;
    host::PhysShape& shape = definition.shape;
    if (shape.kind == host::PHYS_POLYGON) {
        if (points.size() <= 2) {
            // The instance serves only to name the object in the message and may be null.
            const int32_t object = instance != nullptr ? instance->m_objectIndex : -1;
            KKError("Too few vertices in polygon shape fixture for %s", Object_GetName(object));
            return false;
        }
        // The points are copied, not moved, so the record can be built and bound again.
        shape.points = points;
    } else if (shape.kind == host::PHYS_CHAIN) {
        shape.points = points;
        shape.loop = loop;
    }
    return true;
}

void Physics_TranslateShape(host::PhysShape& shape, host::PhysVec v)
{
    // A circle keeps its position in centre; the other kinds are moved point by point.
    if (shape.kind == host::PHYS_CIRCLE) {
        shape.centre.x += v.x;
        shape.centre.y += v.y;
        return;
    }
    for (host::PhysVec& p : shape.points) {
        p.x += v.x;
        p.y += v.y;
    }
}
