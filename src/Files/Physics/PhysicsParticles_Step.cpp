// The particle solver's step. Particles touch when closer than a diameter; each touch has a weight,
// 1 at the same place and 0 at a diameter apart. Forces are velocity changes worked out from the
// weights, so a step costs a few passes over the touches: pressure for liquids, repulsion and
// friction for powder, cohesion for tensile drops, springs, shape matching for elastic groups,
// and impulses exchanged with the fixtures of bodies.
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Physics/PhysicsParticles_Vec.h"

#include <algorithm>
#include <cmath>

using namespace host;
using namespace pvec;

namespace {
constexpr float kPressureStrength = 0.05f;
constexpr float kMinWeight = 1.0f;
constexpr float kMaxWeight = 5.0f;
constexpr float kViscousStrength = 1.0f;
constexpr float kSlop = 0.005f;
// Powder grains push apart once closer than the grid's stride (weight 0.25) and rub on each other.
constexpr float kPowderStrength = 0.5f;
constexpr float kPowderMinWeight = 0.25f;
constexpr float kPowderFriction = 0.5f;
// Tensile particles draw together towards the grid's stride.
constexpr float kTensileStrength = 0.4f;
constexpr float kTensileRestWeight = 0.25f;
constexpr float kSpringStrength = 0.5f;
constexpr float kElasticStrength = 0.25f;
constexpr float kColourMixing = 0.125f;
// Static pressure: relaxation passes and how strongly each one adds to the plain pressure.
constexpr int32_t kStaticPressureIterations = 8;
constexpr float kStaticPressureStrength = 1.0f;
constexpr float kStaticPressureRelaxation = 0.2f;
// Other particles are kept this many diameters from a solid group's own.
constexpr float kSolidDistance = 0.75f;
// Particles are kept off wall particles to this weight (the grid's stride).
constexpr float kWallRestWeight = 0.25f;
// Fixtures: how much of the overlap a step removes, and the friction of powder on them.
constexpr float kBodyPushBack = 0.2f;
constexpr float kBodyFriction = 0.6f;
// Neighbour pairs kept per particle on average; more only happen when the radius is far too large
// for the particles' spacing, and would cost memory without changing how the liquid moves.
constexpr size_t kContactsPerParticle = 32;

int64_t CellKey(int64_t x, int64_t y)
{
    return (y << 32) + x;
}
} // namespace

void PhysParticleSystem::FindContacts()
{
    m_contacts.clear();
    const float diameter = 2.0f * m_radius;
    const float inverse = 1.0f / diameter;
    m_sorted.resize(m_positions.size());
    for (size_t i = 0; i < m_positions.size(); ++i) {
        const auto cx = static_cast<int64_t>(std::floor(m_positions[i].x * inverse));
        const auto cy = static_cast<int64_t>(std::floor(m_positions[i].y * inverse));
        m_sorted[i] = {CellKey(cx, cy), static_cast<int32_t>(i)};
    }
    std::sort(m_sorted.begin(), m_sorted.end(), [](const CellEntry& a, const CellEntry& b) {
        return a.cell != b.cell ? a.cell < b.cell : a.index < b.index;
    });
    const size_t limit = kContactsPerParticle * m_positions.size();
    const auto touch = [&](int32_t a, int32_t b) {
        const PhysVec d = Sub(m_positions[static_cast<size_t>(b)], m_positions[static_cast<size_t>(a)]);
        const float distance2 = Dot(d, d);
        if (distance2 >= diameter * diameter)
            return;
        const float distance = std::sqrt(distance2);
        const PhysVec n = distance > 0.0f ? Scale(d, 1.0f / distance) : PhysVec{0.0f, 1.0f};
        m_contacts.push_back({a, b, 1.0f - distance * inverse, n});
    };
    // One sweep over the cells in order: each cell meets itself, the cell to its right (the next in
    // the order, when it is there) and the three cells of the next row, whose place in the order
    // only grows as the sweep goes on.
    const auto end = m_sorted.end();
    auto below = m_sorted.begin();
    for (auto cell = m_sorted.begin(); cell != end && m_contacts.size() < limit;) {
        auto cellEnd = cell;
        while (cellEnd != end && cellEnd->cell == cell->cell)
            ++cellEnd;
        const int64_t key = cell->cell;
        for (auto a = cell; a != cellEnd; ++a)
            for (auto b = a + 1; b != cellEnd; ++b)
                touch(a->index, b->index);
        for (auto b = cellEnd; b != end && b->cell == key + 1; ++b)
            for (auto a = cell; a != cellEnd; ++a)
                touch(a->index, b->index);
        const int64_t belowFirst = key + (int64_t{1} << 32) - 1;
        while (below != end && below->cell < belowFirst)
            ++below;
        for (auto b = below; b != end && b->cell <= belowFirst + 2; ++b)
            for (auto a = cell; a != cellEnd; ++a)
                touch(a->index, b->index);
        cell = cellEnd;
    }
}

void PhysParticleSystem::FindBodyContacts(const PhysParticleCollider& collider)
{
    m_bodyContacts.clear();
    PhysVec lower = m_positions.front();
    PhysVec upper = lower;
    for (const PhysVec& p : m_positions) {
        lower = {std::min(lower.x, p.x), std::min(lower.y, p.y)};
        upper = {std::max(upper.x, p.x), std::max(upper.y, p.y)};
    }
    const PhysVec margin{m_radius, m_radius};
    m_surfaces.clear();
    collider.Surfaces(Sub(lower, margin), Add(upper, margin), &m_surfaces);
    const float inverse = 1.0f / (2.0f * m_radius);
    const size_t limit = kContactsPerParticle * m_positions.size();
    for (const PhysParticleSurface& surface : m_surfaces) {
        // The particles whose cells meet the fixture's box grown by a radius, row by row.
        const auto x0 = static_cast<int64_t>(std::floor((surface.lower.x - m_radius) * inverse));
        const auto x1 = static_cast<int64_t>(std::floor((surface.upper.x + m_radius) * inverse));
        const auto y0 = static_cast<int64_t>(std::floor(std::max(surface.lower.y - m_radius, lower.y) * inverse));
        const auto y1 = static_cast<int64_t>(std::floor(std::min(surface.upper.y + m_radius, upper.y) * inverse));
        for (int64_t y = y0; y <= y1 && m_bodyContacts.size() < limit; ++y) {
            auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), CellKey(x0, y),
                                       [](const CellEntry& e, int64_t k) { return e.cell < k; });
            for (; it != m_sorted.end() && it->cell <= CellKey(x1, y); ++it) {
                const auto i = static_cast<size_t>(it->index);
                float distance = 0.0f;
                PhysVec normal;
                if (!collider.Distance(surface.fixture, m_positions[i], &distance, &normal) || distance >= m_radius)
                    continue;
                m_bodyContacts.push_back({it->index, surface.fixture, std::min(1.0f - distance / m_radius, 1.0f),
                                          m_radius - distance, normal});
            }
        }
    }
}

void PhysParticleSystem::MarkGroups()
{
    m_groupOf.assign(m_flags.size(), -1);
    for (size_t g = 0; g < m_groups.size(); ++g)
        for (int32_t i = 0; i < m_groups[g]->count; ++i)
            m_groupOf[static_cast<size_t>(m_groups[g]->first + i)] = static_cast<int32_t>(g);
}

void PhysParticleSystem::SolvePressure(float dt)
{
    const size_t n = m_flags.size();
    m_weights.assign(n, 0.0f);
    for (const Contact& c : m_contacts) {
        m_weights[static_cast<size_t>(c.a)] += c.weight;
        m_weights[static_cast<size_t>(c.b)] += c.weight;
    }
    for (const BodyContact& c : m_bodyContacts)
        m_weights[static_cast<size_t>(c.index)] += c.weight;
    const float diameter = 2.0f * m_radius;
    const float pressurePerWeight = kPressureStrength * diameter / dt;
    m_pressures.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_pressures[i] = (m_flags[i] & PHYS_PARTICLE_POWDER) != 0
                             ? 0.0f
                             : pressurePerWeight * std::max(0.0f, std::min(m_weights[i], kMaxWeight) - kMinWeight);
    if ((m_allFlags & PHYS_PARTICLE_STATIC_PRESSURE) != 0) {
        // A few relaxation passes spread the weight of the particles above down the column, so a
        // deep pool stands on its pressure instead of squeezing together at the bottom.
        std::vector<float> relaxed(n, 0.0f);
        std::vector<float> next(n);
        std::vector<float> sums(n);
        for (int32_t pass = 0; pass < kStaticPressureIterations; ++pass) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (const Contact& c : m_contacts) {
                const auto a = static_cast<size_t>(c.a);
                const auto b = static_cast<size_t>(c.b);
                if ((m_flags[a] & m_flags[b] & PHYS_PARTICLE_STATIC_PRESSURE) == 0)
                    continue;
                sums[a] += c.weight * relaxed[b];
                sums[b] += c.weight * relaxed[a];
            }
            for (size_t i = 0; i < n; ++i) {
                if ((m_flags[i] & PHYS_PARTICLE_STATIC_PRESSURE) == 0) {
                    next[i] = 0.0f;
                    continue;
                }
                const float own = kStaticPressureStrength * (m_weights[i] - kMinWeight);
                next[i] = std::max(0.0f, (sums[i] + own) / (m_weights[i] + kStaticPressureRelaxation));
            }
            relaxed.swap(next);
        }
        for (size_t i = 0; i < n; ++i)
            m_pressures[i] += pressurePerWeight * relaxed[i];
    }
    for (const Contact& c : m_contacts) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        const PhysVec push = Scale(c.normal, 0.5f * c.weight * (m_pressures[a] + m_pressures[b]));
        m_velocities[a] = Sub(m_velocities[a], push);
        m_velocities[b] = Add(m_velocities[b], push);
    }
}

void PhysParticleSystem::SolveBodies(float dt, PhysParticleCollider& collider)
{
    const float particleInverseMass = 1.0f / ParticleMass();
    for (const BodyContact& c : m_bodyContacts) {
        const auto i = static_cast<size_t>(c.index);
        const bool wall = (m_flags[i] & PHYS_PARTICLE_WALL) != 0;
        const float inverseMass = wall ? 0.0f : particleInverseMass;
        const PhysParticleBodyState body = collider.Body(c.fixture);
        const PhysVec point = Sub(m_positions[i], Scale(c.normal, m_radius - c.depth));
        const PhysVec arm = Sub(point, body.centre);
        const float armCross = Cross(arm, c.normal);
        const float denominator = inverseMass + body.inverseMass + body.inverseInertia * armCross * armCross;
        if (!(denominator > 0.0f))
            continue;
        const PhysVec bodyVelocity = Add(body.velocity, Turn(body.angularVelocity, arm));
        const PhysVec relative = Sub(m_velocities[i], bodyVelocity);
        // Approach is stopped, and a share of the overlap pushed back, each step.
        const float vn = Dot(relative, c.normal) - kBodyPushBack * c.depth / dt;
        if (vn >= 0.0f)
            continue;
        const float j = -vn / denominator;
        PhysVec impulse = Scale(c.normal, j);
        if ((m_flags[i] & PHYS_PARTICLE_POWDER) != 0) {
            // Grains rub on surfaces: the sliding is stopped up to the friction's share of the push.
            const PhysVec tangent{-c.normal.y, c.normal.x};
            const float armTangent = Cross(arm, tangent);
            const float tangentDenominator =
                inverseMass + body.inverseMass + body.inverseInertia * armTangent * armTangent;
            const float jt =
                std::clamp(-Dot(relative, tangent) / tangentDenominator, -kBodyFriction * j, kBodyFriction * j);
            impulse = Add(impulse, Scale(tangent, jt));
        }
        m_velocities[i] = Add(m_velocities[i], Scale(impulse, inverseMass));
        if (body.inverseMass > 0.0f)
            collider.Push(c.fixture, Scale(impulse, -1.0f), point);
    }
}

void PhysParticleSystem::SolveNeighbours(float dt)
{
    const float diameter = 2.0f * m_radius;
    const uint32_t flags = m_allFlags;
    for (const Contact& c : m_contacts) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        const uint32_t either = m_flags[a] | m_flags[b];
        const uint32_t both = m_flags[a] & m_flags[b];
        if ((either & PHYS_PARTICLE_WALL) != 0 && (both & PHYS_PARTICLE_WALL) == 0) {
            // Wall particles do not give way: the other stops coming closer and is pushed back out
            // of the grid's spacing.
            const bool wallIsA = (m_flags[a] & PHYS_PARTICLE_WALL) != 0;
            PhysVec& v = m_velocities[wallIsA ? b : a];
            const PhysVec out = wallIsA ? c.normal : Scale(c.normal, -1.0f);
            const float overlap = std::max(0.0f, c.weight - kWallRestWeight) * diameter;
            const float approach = Dot(v, out) - kBodyPushBack * overlap / dt;
            if (approach < 0.0f)
                v = Sub(v, Scale(out, approach));
            continue;
        }
        PhysVec relative = Sub(m_velocities[b], m_velocities[a]);
        const float vn = Dot(relative, c.normal);
        // Damping of approach.
        if (vn < 0.0f) {
            const float damping = std::min(m_damping * c.weight, 0.5f);
            const PhysVec f = Scale(c.normal, damping * vn);
            m_velocities[a] = Add(m_velocities[a], f);
            m_velocities[b] = Sub(m_velocities[b], f);
        }
        if ((flags & (PHYS_PARTICLE_VISCOUS | PHYS_PARTICLE_POWDER | PHYS_PARTICLE_TENSILE)) == 0)
            continue;
        if ((either & PHYS_PARTICLE_VISCOUS) != 0) {
            relative = Sub(m_velocities[b], m_velocities[a]);
            const PhysVec f = Scale(relative, 0.5f * kViscousStrength * c.weight);
            m_velocities[a] = Add(m_velocities[a], f);
            m_velocities[b] = Sub(m_velocities[b], f);
        }
        if ((either & PHYS_PARTICLE_POWDER) != 0) {
            if (c.weight > kPowderMinWeight) {
                const PhysVec f =
                    Scale(c.normal, 0.5f * kPowderStrength * (c.weight - kPowderMinWeight) * diameter / dt);
                m_velocities[a] = Sub(m_velocities[a], f);
                m_velocities[b] = Add(m_velocities[b], f);
            }
            // Friction between grains: their sliding past each other is damped away.
            relative = Sub(m_velocities[b], m_velocities[a]);
            const PhysVec tangential = Sub(relative, Scale(c.normal, Dot(relative, c.normal)));
            const PhysVec f = Scale(tangential, 0.5f * kPowderFriction);
            m_velocities[a] = Add(m_velocities[a], f);
            m_velocities[b] = Sub(m_velocities[b], f);
        }
        if ((both & PHYS_PARTICLE_TENSILE) != 0 && c.weight < kTensileRestWeight) {
            // Cohesion: zero at the edge of reach and at the rest spacing, strongest between.
            const float pull = kTensileStrength * c.weight * (kTensileRestWeight - c.weight) * 4.0f * diameter / dt;
            const PhysVec f = Scale(c.normal, 0.5f * pull);
            m_velocities[a] = Add(m_velocities[a], f);
            m_velocities[b] = Sub(m_velocities[b], f);
        }
    }
}

void PhysParticleSystem::SolveSprings(float dt)
{
    for (const Pair& pair : m_pairs) {
        const auto a = static_cast<size_t>(pair.a);
        const auto b = static_cast<size_t>(pair.b);
        // Where the step would leave them, drawn back towards the rest distance.
        const PhysVec pa = Add(m_positions[a], Scale(m_velocities[a], dt));
        const PhysVec pb = Add(m_positions[b], Scale(m_velocities[b], dt));
        const PhysVec d = Sub(pb, pa);
        const float distance = std::sqrt(Dot(d, d));
        if (!(distance > 0.0f))
            continue;
        const float strength = std::clamp(kSpringStrength * pair.strength, 0.0f, 1.0f);
        const PhysVec f = Scale(d, 0.5f * strength * (distance - pair.rest) / (distance * dt));
        m_velocities[a] = Add(m_velocities[a], f);
        m_velocities[b] = Sub(m_velocities[b], f);
    }
}

void PhysParticleSystem::SolveElastic(const PhysParticleGroup& group, float dt)
{
    // Shape matching: the group's rest shape, turned to fit where the particles would go, pulls
    // each one towards its place in it. Over the group the pulls add up to nothing, so the group
    // keeps its momentum.
    PhysVec centre, restCentre;
    int32_t count = 0;
    for (int32_t k = 0; k < group.count; ++k) {
        const auto i = static_cast<size_t>(group.first + k);
        if ((m_flags[i] & PHYS_PARTICLE_ELASTIC) == 0)
            continue;
        centre = Add(centre, Add(m_positions[i], Scale(m_velocities[i], dt)));
        restCentre = Add(restCentre, m_rest[i]);
        ++count;
    }
    if (count < 2)
        return;
    centre = Scale(centre, 1.0f / static_cast<float>(count));
    restCentre = Scale(restCentre, 1.0f / static_cast<float>(count));
    float dot = 0.0f;
    float cross = 0.0f;
    for (int32_t k = 0; k < group.count; ++k) {
        const auto i = static_cast<size_t>(group.first + k);
        if ((m_flags[i] & PHYS_PARTICLE_ELASTIC) == 0)
            continue;
        const PhysVec p = Sub(Add(m_positions[i], Scale(m_velocities[i], dt)), centre);
        const PhysVec q = Sub(m_rest[i], restCentre);
        dot += Dot(q, p);
        cross += Cross(q, p);
    }
    const float angle = std::atan2(cross, dot);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float strength = std::clamp(kElasticStrength * group.strength, 0.0f, 1.0f) / dt;
    for (int32_t k = 0; k < group.count; ++k) {
        const auto i = static_cast<size_t>(group.first + k);
        if ((m_flags[i] & PHYS_PARTICLE_ELASTIC) == 0)
            continue;
        const PhysVec q = Sub(m_rest[i], restCentre);
        const PhysVec goal = Add(centre, {c * q.x - s * q.y, s * q.x + c * q.y});
        const PhysVec predicted = Add(m_positions[i], Scale(m_velocities[i], dt));
        m_velocities[i] = Add(m_velocities[i], Scale(Sub(goal, predicted), strength));
    }
}

void PhysParticleSystem::SolveSolid(float dt)
{
    // A particle from outside a solid group is kept off the group's own: what the step would leave
    // closer than the solid distance is pushed back out, all of it on the outsider, so the group
    // does not open up to let it in.
    const float reach = kSolidDistance * 2.0f * m_radius;
    const auto isSolid = [this](int32_t group) {
        return group >= 0 && (m_groups[static_cast<size_t>(group)]->groupFlags & PHYS_GROUP_SOLID) != 0;
    };
    for (const Contact& c : m_contacts) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        if (m_groupOf[a] == m_groupOf[b])
            continue;
        const bool solidA = isSolid(m_groupOf[a]);
        const bool solidB = isSolid(m_groupOf[b]);
        if (!solidA && !solidB)
            continue;
        const float distance = (1.0f - c.weight) * 2.0f * m_radius;
        const float predicted = distance + dt * Dot(Sub(m_velocities[b], m_velocities[a]), c.normal);
        if (predicted >= reach)
            continue;
        const PhysVec f = Scale(c.normal, (reach - predicted) / dt);
        if (solidA && solidB) {
            m_velocities[a] = Sub(m_velocities[a], Scale(f, 0.5f));
            m_velocities[b] = Add(m_velocities[b], Scale(f, 0.5f));
        } else if (solidA) {
            m_velocities[b] = Add(m_velocities[b], f);
        } else {
            m_velocities[a] = Sub(m_velocities[a], f);
        }
    }
}

void PhysParticleSystem::SolveRigid(const PhysParticleGroup& group)
{
    if (group.count == 0)
        return;
    const PhysVec c = GroupCentre(&group);
    const PhysVec v = GroupVelocity(&group);
    const float w = GroupAngularVelocity(&group);
    for (int32_t i = 0; i < group.count; ++i) {
        const auto k = static_cast<size_t>(group.first + i);
        m_velocities[k] = Add(v, Turn(w, Sub(m_positions[k], c)));
    }
}

void PhysParticleSystem::MixColours()
{
    // Each touch moves both colours an eighth of the way towards each other, in whole steps.
    const auto mix = [](uint8_t& a, uint8_t& b) {
        const int32_t d = static_cast<int32_t>(static_cast<float>(b - a) * kColourMixing);
        a = static_cast<uint8_t>(a + d);
        b = static_cast<uint8_t>(b - d);
    };
    for (const Contact& c : m_contacts) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        if ((m_flags[a] & m_flags[b] & PHYS_PARTICLE_COLOUR_MIXING) == 0)
            continue;
        PhysParticleColour& ca = m_colours[a];
        PhysParticleColour& cb = m_colours[b];
        mix(ca.r, cb.r);
        mix(ca.g, cb.g);
        mix(ca.b, cb.b);
        mix(ca.a, cb.a);
    }
}

void PhysParticleSystem::Move(float dt, const PhysParticleCollider& collider)
{
    // Motion, stopped at the first fixture on the way: the particle rests just off its surface and
    // keeps only the velocity along it.
    for (size_t i = 0; i < m_flags.size(); ++i) {
        if ((m_flags[i] & PHYS_PARTICLE_WALL) != 0) {
            m_velocities[i] = {};
            continue;
        }
        const PhysVec from = m_positions[i];
        const PhysVec to = Add(from, Scale(m_velocities[i], dt));
        PhysVec point, normal;
        if (collider.RayCast(from, to, &point, &normal)) {
            m_positions[i] = Add(point, Scale(normal, kSlop));
            m_velocities[i] = Sub(m_velocities[i], Scale(normal, Dot(m_velocities[i], normal)));
        } else {
            m_positions[i] = to;
        }
    }
}

void PhysParticleSystem::RemoveZombiesAndEmptyGroups(PhysParticleListener* listener)
{
    if ((m_allFlags & PHYS_PARTICLE_ZOMBIE) != 0) {
        std::vector<bool> keep(m_flags.size());
        for (size_t i = 0; i < m_flags.size(); ++i)
            keep[i] = (m_flags[i] & PHYS_PARTICLE_ZOMBIE) == 0;
        Compact(keep);
    }
    for (size_t g = 0; g < m_groups.size();) {
        PhysParticleGroup* group = m_groups[g].get();
        if (group->count > 0 || (group->groupFlags & PHYS_GROUP_CAN_BE_EMPTY) != 0) {
            ++g;
            continue;
        }
        if (listener != nullptr)
            listener->ParticleGroupGone(group);
        m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(g));
    }
}

void PhysParticleSystem::Step(float dt, PhysVec gravity, PhysParticleCollider& collider, PhysParticleListener* listener)
{
    if (!(dt > 0.0f))
        return;
    if (!m_flags.empty()) {
        m_allFlags = 0;
        for (uint32_t f : m_flags)
            m_allFlags |= f;
        const PhysVec g = Scale(gravity, m_gravityScale * dt);
        for (size_t i = 0; i < m_flags.size(); ++i)
            if ((m_flags[i] & PHYS_PARTICLE_WALL) == 0)
                m_velocities[i] = Add(m_velocities[i], g);

        FindContacts();
        FindBodyContacts(collider);
        MarkGroups();
        SolvePressure(dt);
        SolveNeighbours(dt);
        SolveBodies(dt, collider);
        if ((m_allFlags & PHYS_PARTICLE_COLOUR_MIXING) != 0)
            MixColours();
        SolveSprings(dt);
        bool solid = false;
        for (const auto& group : m_groups) {
            solid |= (group->groupFlags & PHYS_GROUP_SOLID) != 0;
            if ((m_allFlags & PHYS_PARTICLE_ELASTIC) != 0)
                SolveElastic(*group, dt);
        }
        if (solid)
            SolveSolid(dt);
        for (const auto& group : m_groups)
            if ((group->groupFlags & PHYS_GROUP_RIGID) != 0) {
                SolveRigid(*group);
                group->position = Add(group->position, Scale(GroupVelocity(group.get()), dt));
                group->angle += GroupAngularVelocity(group.get()) * dt;
            }
        Move(dt, collider);
    }
    RemoveZombiesAndEmptyGroups(listener);
}
