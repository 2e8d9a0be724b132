/*
 * Answers what moving particles need to know of a Box2D world: what a path hits, which fixtures
 * lie near a box, how far a point is from one of them and how its body moves. Surfaces hands out
 * fixtures as untyped handles, which Distance, Body and Push cast back, so a handle is good only
 * while its fixture exists. Sensors are left out of ray casts and surface lists. Push is the one
 * call that changes the world.
 */
#include "Host/Physics/PhysicsKit_ParticleCollider.h"
#include "Host/Physics/PhysicsKit_Box2D.h"

#include <cmath>
#include <limits>

namespace host {
namespace {
// Particles meet the first non-sensor fixture on their way.
struct FirstHit final : b2RayCastCallback {
    float ReportFixture(b2Fixture* fixture, const b2Vec2& p, const b2Vec2& n, float fraction) override
    {
        // -1 tells Box2D to pass over this fixture and leave the ray as it was.
        if (fixture->IsSensor())
            return -1.0f;
        hit = true;
        point = Phys_Vec(p);
        normal = Phys_Vec(n);
        // Returning the fraction cuts the ray off at this hit, so a later report can only be
        // nearer: hits at 0.7 and then 0.3 leave the one at 0.3.
        return fraction;
    }
    bool hit = false;
    PhysVec point;
    PhysVec normal;
};

struct Gather final : b2QueryCallback {
    bool ReportFixture(b2Fixture* fixture) override
    {
        // True keeps the query going; false would end it.
        if (fixture->IsSensor())
            return true;
        const b2AABB& box = fixture->GetAABB(0);
        out->push_back({fixture, Phys_Vec(box.lowerBound), Phys_Vec(box.upperBound)});
        return true;
    }
    std::vector<PhysParticleSurface>* out = nullptr;
};

// Projects p on the line and clamps to the segment: for a (0, 0), b (4, 0) and p (6, 3), t is 24 /
// 16 = 1.5, clamped to 1, which gives (4, 0). A segment without length gives a.
b2Vec2 ClosestOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b)
{
    const b2Vec2 ab = b - a;
    const float length2 = b2Dot(ab, ab);
    const float t = length2 > 0.0f ? b2Clamp(b2Dot(p - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
    return a + t * ab;
}

// Distance from p to the nearest point q of a surface, less the shape's skin; the normal points
// from q to p (fallback when p lies on the surface itself).
bool FromPoint(b2Vec2 p, b2Vec2 q, float skin, b2Vec2 fallback, float* distance, b2Vec2* normal)
{
    const b2Vec2 d = p - q;
    // The distance is negative within the skin: 1 metre from the centre of a circle of radius 3
    // gives -2.
    const float length = d.Length();
    *distance = length - skin;
    *normal = length > 0.0f ? (1.0f / length) * d : fallback;
    return true;
}

// The largest distance to a face's plane tells inside from outside: in a square reaching 1 either
// way, (0.5, 0) gives -0.5, -1.5, -1 and -1, so it is inside and the right face is nearest.
bool PolygonDistance(const b2PolygonShape& polygon, b2Vec2 p, float* distance, b2Vec2* normal)
{
    float separation = -std::numeric_limits<float>::max();
    int32 face = 0;
    for (int32 i = 0; i < polygon.m_count; ++i) {
        const float s = b2Dot(polygon.m_normals[i], p - polygon.m_vertices[i]);
        if (s > separation) {
            separation = s;
            face = i;
        }
    }
    if (separation <= 0.0f) { // inside: out through the nearest face
        *distance = separation - polygon.m_radius;
        *normal = polygon.m_normals[face];
        return true;
    }
    // Outside, the plane distance falls short near a corner: from (4, 5) to that square it is 4,
    // but the corner (1, 1) is 5 away. So the nearest point of each side is tried.
    float best = std::numeric_limits<float>::max();
    b2Vec2 nearest = p;
    for (int32 i = 0; i < polygon.m_count; ++i) {
        const b2Vec2 q = ClosestOnSegment(p, polygon.m_vertices[i], polygon.m_vertices[(i + 1) % polygon.m_count]);
        const float d2 = b2DistanceSquared(p, q);
        if (d2 < best) {
            best = d2;
            nearest = q;
        }
    }
    return FromPoint(p, nearest, polygon.m_radius, polygon.m_normals[face], distance, normal);
}
} // namespace

bool PhysParticleWorldCollider::RayCast(PhysVec p1, PhysVec p2, PhysVec* point, PhysVec* normal) const
{
    // Box2D stops the program on a ray whose squared length is 0, which a move too short for a float
    // square (1e-23 metres) also has.
    if (!((Phys_B2(p2) - Phys_B2(p1)).LengthSquared() > 0.0f))
        return false;
    FirstHit hit;
    m_world->RayCast(&hit, Phys_B2(p1), Phys_B2(p2));
    // On a miss the caller's point and normal stay untouched.
    if (!hit.hit)
        return false;
    *point = hit.point;
    *normal = hit.normal;
    return true;
}

void PhysParticleWorldCollider::Surfaces(PhysVec lower, PhysVec upper, std::vector<PhysParticleSurface>* out) const
{
    Gather gather;
    gather.out = out;
    b2AABB box;
    box.lowerBound = Phys_B2(lower);
    box.upperBound = Phys_B2(upper);
    // Found surfaces are appended to the caller's list. Box2D tests its enlarged boxes, so one
    // lying slightly outside the asked box may be among them.
    m_world->QueryAABB(&gather, box);
}

// Returns false, with both outputs untouched, for a shape other than a circle, edge or polygon.
bool PhysParticleWorldCollider::Distance(const void* handle, PhysVec point, float* distance, PhysVec* normal) const
{
    const auto* fixture = static_cast<const b2Fixture*>(handle);
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    // Worked out in the body's frame; the normal goes back into the world's.
    const b2Vec2 p = b2MulT(xf, Phys_B2(point));
    b2Vec2 n(0.0f, -1.0f);
    bool found = false;
    switch (fixture->GetType()) {
    case b2Shape::e_circle: {
        const auto* circle = static_cast<const b2CircleShape*>(fixture->GetShape());
        found = FromPoint(p, circle->m_p, circle->m_radius, n, distance, &n);
        break;
    }
    case b2Shape::e_edge: {
        const auto* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
        // A perpendicular for a point exactly on the edge: an edge from (0, 0) to (2, 0) gives (0,
        // -2), scaled to (0, -1).
        const b2Vec2 side = b2Cross(edge->m_vertex2 - edge->m_vertex1, 1.0f);
        const b2Vec2 fallback = side.LengthSquared() > 0.0f ? (1.0f / side.Length()) * side : n;
        found =
            FromPoint(p, ClosestOnSegment(p, edge->m_vertex1, edge->m_vertex2), edge->m_radius, fallback, distance, &n);
        break;
    }
    case b2Shape::e_polygon:
        found = PolygonDistance(*static_cast<const b2PolygonShape*>(fixture->GetShape()), p, distance, &n);
        break;
    default:
        break;
    }
    // A direction is rotated but not moved, hence xf.q alone.
    if (found)
        *normal = Phys_Vec(b2Mul(xf.q, n));
    return found;
}

PhysParticleBodyState PhysParticleWorldCollider::Body(const void* handle) const
{
    const b2Body* body = static_cast<const b2Fixture*>(handle)->GetBody();
    PhysParticleBodyState state;
    state.centre = Phys_Vec(body->GetWorldCenter());
    state.velocity = Phys_Vec(body->GetLinearVelocity());
    state.angularVelocity = body->GetAngularVelocity();
    // Static and kinematic bodies keep the state's default inverse mass and inertia.
    if (body->GetType() != b2_dynamicBody || !(body->GetMass() > 0.0f))
        return state;
    state.inverseMass = 1.0f / body->GetMass();
    const b2Vec2 local = body->GetLocalCenter();
    // Box2D gives the inertia about the body's origin. With mass 2, a centre 3 metres away and an
    // inertia of 20, 20 - 2 * 9 leaves 2.
    const float inertia = body->GetInertia() - body->GetMass() * b2Dot(local, local); // about the centre
    if (!body->IsFixedRotation() && inertia > 0.0f)
        state.inverseInertia = 1.0f / inertia;
    return state;
}

void PhysParticleWorldCollider::Push(const void* handle, PhysVec impulse, PhysVec point)
{
    b2Body* body = const_cast<b2Fixture*>(static_cast<const b2Fixture*>(handle))->GetBody();
    // An impulse off the centre also turns the body; true wakes it if it sleeps.
    body->ApplyLinearImpulse(Phys_B2(impulse), Phys_B2(point), true);
}

} // namespace host
