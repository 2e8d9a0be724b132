/*
 * Keeps a set of 2D particles in parallel arrays and moves them as a liquid, step by step. Each
 * index names one particle across the arrays, and a group is a contiguous index range over them,
 * so whatever removes or rearranges particles goes through Compact or Reorder, which update arrays
 * and ranges together. Such calls change indices a caller may still hold. Step adds gravity, finds
 * overlapping pairs, turns crowding into pushes, damps the pairs, makes rigid groups move as one,
 * and finally moves each particle up to the first fixture hit. Pair solving changes velocities
 * only; positions change at the end.
 */
#include "Host/Physics/PhysicsParticles.h"
#include "Host/Physics/PhysicsKit_Check.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace host {
namespace {
// Neighbours in a fill sit 0.75 diameters apart and so overlap with weight 0.25, while diagonal
// ones, at about 1.06 diameters, do not touch.
constexpr float kStride = 0.75f;           // grid of group fills, in diameters
constexpr float kPressureStrength = 0.05f; // the kit's default
// The summed weight at which pressure begins. An inner particle of a fresh fill has four
// neighbours of weight 0.25, a sum of 1, and so starts about at rest.
constexpr float kMinWeight = 1.0f;
// Caps the summed weight, so the excess that makes pressure is at most 4 however many particles
// pile up.
constexpr float kMaxWeight = 5.0f;
constexpr float kViscousStrength = 0.25f;
constexpr float kSlop = 0.005f;
// A system holds at most this many particles whatever its maximum count, and a group fill looks at
// no more grid points than a few times that: memory and time stay bounded for any radius.
constexpr int32_t kMaxParticles = 1 << 20;
// Above kMaxParticles because the grid covers the shape's bounding box, and points outside the
// shape cost time without making a particle.
constexpr double kMaxFillPoints = 4.0 * kMaxParticles;
// Neighbour pairs kept per particle on average; more only happen when the radius is far too large
// for the particles' spacing, and would cost memory without changing how the liquid moves.
constexpr size_t kContactsPerParticle = 32;

PhysVec Add(PhysVec a, PhysVec b)
{
    return {a.x + b.x, a.y + b.y};
}

PhysVec Sub(PhysVec a, PhysVec b)
{
    return {a.x - b.x, a.y - b.y};
}

PhysVec Scale(PhysVec a, float s)
{
    return {a.x * s, a.y * s};
}

float Dot(PhysVec a, PhysVec b)
{
    return a.x * b.x + a.y * b.y;
}

// Positive when b lies counter-clockwise of a, with y pointing up.
float Cross(PhysVec a, PhysVec b)
{
    return a.x * b.y - a.y * b.x;
}

// The shape's own frame: a world point moved and turned back.
PhysVec ToLocal(PhysVec p, PhysVec position, float angle)
{
    const PhysVec d = Sub(p, position);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c * d.x + s * d.y, -s * d.x + c * d.y};
}

// The inverse of ToLocal: turns first, then moves.
PhysVec ToWorld(PhysVec p, PhysVec position, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c * p.x - s * p.y + position.x, s * p.x + c * p.y + position.y};
}

// Inside a circle, or a convex polygon of either winding.
bool Contains(const PhysShape& shape, PhysVec p)
{
    if (shape.kind == PHYS_CIRCLE) {
        const PhysVec d = Sub(p, shape.centre);
        return Dot(d, d) <= shape.radius * shape.radius;
    }
    if (shape.kind != PHYS_POLYGON || shape.points.size() < 3)
        return false;
    // For a convex polygon an inside point is on the same side of every edge, so seeing both signs
    // means outside. In the unit square (2, 0.5) gives +0.5 for the bottom edge and -1 for the
    // right one. A zero sets neither flag, so points on an edge count as inside.
    bool positive = false;
    bool negative = false;
    const size_t n = shape.points.size();
    for (size_t i = 0; i < n; ++i) {
        const float c = Cross(Sub(shape.points[(i + 1) % n], shape.points[i]), Sub(p, shape.points[i]));
        positive |= c > 0.0f;
        negative |= c < 0.0f;
    }
    return !(positive && negative);
}

// Works in the shape's own frame, without position or angle. A shape that is no circle must have
// at least one point, which CreateGroup checks for before calling.
void Bounds(const PhysShape& shape, PhysVec* lower, PhysVec* upper)
{
    if (shape.kind == PHYS_CIRCLE) {
        *lower = Sub(shape.centre, {shape.radius, shape.radius});
        *upper = Add(shape.centre, {shape.radius, shape.radius});
        return;
    }
    *lower = *upper = shape.points.front();
    for (PhysVec p : shape.points) {
        lower->x = std::min(lower->x, p.x);
        lower->y = std::min(lower->y, p.y);
        upper->x = std::max(upper->x, p.x);
        upper->y = std::max(upper->y, p.y);
    }
}
} // namespace

void PhysParticleSystem::SetRadius(float radius)
{
    // The radius has to stay positive because FindContacts divides by the diameter and CreateGroup
    // by the grid stride.
    if (Phys_CheckLength({radius}, "particle radius") &&
        (radius > 0.0f || Phys_Refuse("particle radius must be positive")))
        m_radius = radius;
}

void PhysParticleSystem::SetDensity(float density)
{
    if (Phys_CheckFinite({density}, "particle density") &&
        (density > 0.0f || Phys_Refuse("particle density must be positive")))
        m_density = density;
}

void PhysParticleSystem::SetDamping(float damping)
{
    if (Phys_CheckFinite({damping}, "particle damping"))
        m_damping = damping;
}

void PhysParticleSystem::SetGravityScale(float scale)
{
    if (Phys_CheckFinite({scale}, "particle gravity scale"))
        m_gravityScale = scale;
}

float PhysParticleSystem::ParticleMass() const
{
    // One particle stands for one square of the fill grid, so a filled shape weighs roughly
    // density times area. Radius 1 and density 1 give a stride of 1.5 and a mass of 2.25.
    const float stride = kStride * 2.0f * m_radius;
    return m_density * stride * stride;
}

int32_t PhysParticleSystem::CreateParticle(const PhysParticleDef& def)
{
    if (!Phys_CheckLength({def.position.x, def.position.y}, "particle") ||
        !Phys_CheckFinite({def.velocity.x, def.velocity.y}, "particle"))
        return -1;
    // A maximum of 0 lifts only the caller's limit; kMaxParticles still holds.
    if ((m_maxCount > 0 && Count() >= m_maxCount) || Count() >= kMaxParticles)
        return -1;
    // All five arrays grow together, since Count reads only the flags and every index must be
    // valid in each. Appending also keeps the new particle outside the ranges of existing groups.
    m_flags.push_back(def.flags);
    m_positions.push_back(def.position);
    m_velocities.push_back(def.velocity);
    m_colours.push_back(def.colour);
    m_user.push_back(def.user);
    return Count() - 1;
}

void PhysParticleSystem::DestroyParticle(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    // Particles after the removed one move down by one index.
    std::vector<bool> keep(m_flags.size(), true);
    keep[static_cast<size_t>(index)] = false;
    Compact(keep);
}

int32_t PhysParticleSystem::DestroyInShape(const PhysShape& shape, PhysVec position, float angle)
{
    if (!Phys_CheckShape(shape) || !Phys_CheckLength({position.x, position.y}, "particle region") ||
        !Phys_CheckFinite({angle}, "particle region"))
        return 0;
    std::vector<bool> keep(m_flags.size(), true);
    int32_t gone = 0;
    // Each particle is brought into the shape's frame, which leaves the shape's points untouched
    // and lets Contains work without an angle.
    for (size_t i = 0; i < m_positions.size(); ++i)
        if (Contains(shape, ToLocal(m_positions[i], position, angle))) {
            keep[i] = false;
            ++gone;
        }
    if (gone != 0)
        Compact(keep);
    return gone;
}

void PhysParticleSystem::SetParticleFlags(int32_t index, uint32_t flags)
{
    if (index >= 0 && index < Count())
        m_flags[static_cast<size_t>(index)] = flags;
}

void PhysParticleSystem::Compact(const std::vector<bool>& keep)
{
    // Entry i counts the kept particles below i, which is also the new index of i if it is kept.
    // Keeping 1, 0, 1, 1 gives 0, 1, 1, 2, 3, so a group with first 1 and count 3 becomes first 1
    // and count 3 - 1 = 2. The extra last entry serves groups that end at the end of the arrays.
    std::vector<int32_t> keptBefore(keep.size() + 1, 0);
    for (size_t i = 0; i < keep.size(); ++i)
        keptBefore[i + 1] = keptBefore[i] + (keep[i] ? 1 : 0);
    // Empty groups are mapped too, so that their first never lies beyond the shrunken arrays and
    // stays a valid index into keptBefore next time.
    for (const auto& group : m_groups) {
        const auto first = static_cast<size_t>(group->first);
        const auto end = first + static_cast<size_t>(group->count);
        group->first = keptBefore[first];
        group->count = keptBefore[end] - keptBefore[first];
    }
    // Moving in place is possible because out never passes i: no value is overwritten before it
    // has been read.
    size_t out = 0;
    for (size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i])
            continue;
        m_flags[out] = m_flags[i];
        m_positions[out] = m_positions[i];
        m_velocities[out] = m_velocities[i];
        m_colours[out] = m_colours[i];
        m_user[out] = m_user[i];
        ++out;
    }
    m_flags.resize(out);
    m_positions.resize(out);
    m_velocities.resize(out);
    m_colours.resize(out);
    m_user.resize(out);
}

// The order must name every old index exactly once and keep each non-empty group's particles
// together and in sequence, because only the start of a range is mapped and its count is left
// alone.
std::vector<int32_t> PhysParticleSystem::Reorder(const std::vector<int32_t>& order)
{
    // The inverse of order: for 2, 0, 1 the old index 2 is now 0, 0 is now 1 and 1 is now 2.
    std::vector<int32_t> newIndex(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newIndex[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
    const auto apply = [&order](auto& values) {
        // Reads come from a copy, since a permutation may need a value whose place has already
        // been written.
        auto old = values;
        for (size_t i = 0; i < order.size(); ++i)
            values[i] = old[static_cast<size_t>(order[i])];
    };
    apply(m_flags);
    apply(m_positions);
    apply(m_velocities);
    apply(m_colours);
    apply(m_user);
    for (const auto& group : m_groups)
        if (group->count > 0)
            group->first = newIndex[static_cast<size_t>(group->first)];
    return newIndex;
}

PhysParticleGroup* PhysParticleSystem::CreateGroup(const PhysParticleGroupDef& def)
{
    // Other shape kinds are turned away here because Bounds and Contains handle only circles and
    // polygons.
    if ((def.shape.kind != PHYS_CIRCLE && def.shape.kind != PHYS_POLYGON) || !Phys_CheckShape(def.shape) ||
        !Phys_CheckLength({def.position.x, def.position.y}, "particle group") ||
        !Phys_CheckFinite({def.angle, def.linearVelocity.x, def.linearVelocity.y, def.angularVelocity, def.strength},
                          "particle group"))
        return nullptr;
    auto group = std::make_unique<PhysParticleGroup>();
    // Particles are only appended below, so the group's range starts at the present count and its
    // length is known once the fill ends.
    group->first = Count();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->position = def.position;
    group->angle = def.angle;
    group->user = def.user;
    const float stride = kStride * 2.0f * m_radius;
    PhysVec lower, upper;
    Bounds(def.shape, &lower, &upper);
    // An upper estimate of the grid points, with 2 added per axis for the partly covered ends. A 3
    // by 1.5 box with stride 1.5 gives 4 x 3 = 12. It is tested before any particle is made, so a
    // refusal leaves the system unchanged.
    const double points = (static_cast<double>(upper.x - lower.x) / stride + 2.0) *
                          (static_cast<double>(upper.y - lower.y) / stride + 2.0);
    if (points > kMaxFillPoints) {
        Phys_Refuse("particle group: the shape holds too many particles for the particle radius");
        return nullptr;
    }
    // The grid lies on multiples of the stride in the shape's frame, not at the shape's corner: a
    // lower bound of -2 with stride 1.5 starts at -3. It is turned together with the shape by
    // ToWorld.
    for (float y = std::floor(lower.y / stride) * stride; y < upper.y; y += stride)
        for (float x = std::floor(lower.x / stride) * stride; x < upper.x; x += stride) {
            if (!Contains(def.shape, {x, y}))
                continue;
            PhysParticleDef particle;
            particle.flags = def.flags;
            particle.position = ToWorld({x, y}, def.position, def.angle);
            // The arm is taken in world space after turning, so the spin is about the group's
            // position: a turn rate of 2 and an arm of (1, 0) add (0, 2).
            const PhysVec arm = Sub(particle.position, def.position);
            particle.velocity = Add(def.linearVelocity, {-def.angularVelocity * arm.y, def.angularVelocity * arm.x});
            particle.colour = def.colour;
            particle.user = def.user;
            // Ends this row only. Particles made so far stay in the group, whose count is taken
            // from what was really added.
            if (CreateParticle(particle) < 0)
                break;
        }
    group->count = Count() - group->first;
    m_groups.push_back(std::move(group));
    return m_groups.back().get();
}

void PhysParticleSystem::JoinGroups(PhysParticleGroup* to, PhysParticleGroup* from)
{
    if (to == nullptr || from == nullptr || to == from)
        return;
    // The new order: every particle but from's, with from's range inserted right after to's (or
    // left where it is when to is empty).
    const int32_t insertAt = to->count > 0 ? to->first + to->count : from->first;
    const int32_t toFirst = to->count > 0 ? to->first : from->first;
    std::vector<int32_t> order;
    order.reserve(m_flags.size());
    // Runs one past the last particle so that from can also be inserted at the very end. With to
    // at 4..5 and from at 0..1 of six, the order is 2, 3, 4, 5, 0, 1, and to then starts at
    // newIndex[4] = 2 with count 4.
    for (int32_t i = 0; i <= Count(); ++i) {
        if (i == insertAt)
            for (int32_t k = 0; k < from->count; ++k)
                order.push_back(from->first + k);
        if (i == Count())
            break;
        if (i < from->first || i >= from->first + from->count)
            order.push_back(i);
    }
    // Taken before the counts are cleared; with a count of 0 Reorder leaves both groups alone.
    const int32_t joined = to->count + from->count;
    to->count = 0; // both ranges are set by hand after the move
    from->count = 0;
    const std::vector<int32_t> newIndex = Reorder(order);
    to->first = newIndex.empty() ? 0 : newIndex[static_cast<size_t>(toFirst)];
    to->count = joined;
    Forget(from);
}

void PhysParticleSystem::DestroyGroup(PhysParticleGroup* group)
{
    if (group == nullptr)
        return;
    std::vector<bool> keep(m_flags.size(), true);
    for (int32_t i = 0; i < group->count; ++i)
        keep[static_cast<size_t>(group->first + i)] = false;
    if (group->count > 0)
        Compact(keep);
    // Comes last because it frees the group, whose range is read above.
    Forget(group);
}

// m_groups owns the groups, so erasing the entry deletes the object and ends every pointer to it.
// Particles are not touched, and an unknown pointer is ignored.
void PhysParticleSystem::Forget(const PhysParticleGroup* group)
{
    const auto it = std::find_if(m_groups.begin(), m_groups.end(), [group](const auto& g) { return g.get() == group; });
    if (it != m_groups.end())
        m_groups.erase(it);
}

// A plain average is the centre of mass here, as all particles have the same mass.
PhysVec PhysParticleSystem::GroupCentre(const PhysParticleGroup* group) const
{
    PhysVec sum;
    for (int32_t i = 0; i < group->count; ++i)
        sum = Add(sum, m_positions[static_cast<size_t>(group->first + i)]);
    return group->count > 0 ? Scale(sum, 1.0f / static_cast<float>(group->count)) : sum;
}

PhysVec PhysParticleSystem::GroupVelocity(const PhysParticleGroup* group) const
{
    PhysVec sum;
    for (int32_t i = 0; i < group->count; ++i)
        sum = Add(sum, m_velocities[static_cast<size_t>(group->first + i)]);
    return group->count > 0 ? Scale(sum, 1.0f / static_cast<float>(group->count)) : sum;
}

float PhysParticleSystem::GroupMass(const PhysParticleGroup* group) const
{
    return ParticleMass() * static_cast<float>(group->count);
}

float PhysParticleSystem::GroupInertia(const PhysParticleGroup* group) const
{
    const PhysVec c = GroupCentre(group);
    float sum = 0.0f;
    for (int32_t i = 0; i < group->count; ++i) {
        const PhysVec d = Sub(m_positions[static_cast<size_t>(group->first + i)], c);
        // Particles count as point masses, so a group of one has no inertia.
        sum += Dot(d, d);
    }
    return ParticleMass() * sum;
}

// Angular momentum about the centre divided by inertia; the equal particle mass cancels out. Two
// particles at (1, 0) and (-1, 0) with velocities (0, 2) and (0, -2) give 4 / 2 = 2. With no
// spread around the centre the inertia is 0 and so is the result.
float PhysParticleSystem::GroupAngularVelocity(const PhysParticleGroup* group) const
{
    const PhysVec c = GroupCentre(group);
    const PhysVec v = GroupVelocity(group);
    float momentum = 0.0f;
    float inertia = 0.0f;
    for (int32_t i = 0; i < group->count; ++i) {
        const auto k = static_cast<size_t>(group->first + i);
        const PhysVec d = Sub(m_positions[k], c);
        momentum += Cross(d, Sub(m_velocities[k], v));
        inertia += Dot(d, d);
    }
    return inertia > 0.0f ? momentum / inertia : 0.0f;
}

void PhysParticleSystem::FindContacts()
{
    m_contacts.clear();
    const float diameter = 2.0f * m_radius;
    const float inverse = 1.0f / diameter;
    // Particles sorted by grid cell (one diameter wide), ties by index: a fixed order.
    struct Entry {
        int64_t cell;
        int32_t index;
    };
    // Cells of one row get consecutive keys. Adding x instead of merging bits keeps this true for
    // negative columns: in row 1, column -1 is 2^32 - 1 and column 0 is 2^32.
    const auto cellOf = [](int64_t x, int64_t y) { return (y << 32) + x; };
    std::vector<Entry> entries(m_positions.size());
    std::vector<std::pair<int64_t, int64_t>> cells(m_positions.size());
    for (size_t i = 0; i < m_positions.size(); ++i) {
        // Rounds down, not toward zero, or -0.5 and 0.5 would share cell 0 and that cell would be
        // two diameters wide.
        const auto cx = static_cast<int64_t>(std::floor(m_positions[i].x * inverse));
        const auto cy = static_cast<int64_t>(std::floor(m_positions[i].y * inverse));
        cells[i] = {cx, cy};
        entries[i] = {cellOf(cx, cy), static_cast<int32_t>(i)};
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.cell != b.cell ? a.cell < b.cell : a.index < b.index; });
    const size_t limit = kContactsPerParticle * m_positions.size();
    for (size_t i = 0; i < m_positions.size() && m_contacts.size() < limit; ++i) {
        const auto [cx, cy] = cells[i];
        // The three cells of a row lie next to each other in the sorted order.
        for (int64_t dy = -1; dy <= 1; ++dy) {
            const int64_t last = cellOf(cx + 1, cy + dy);
            auto it = std::lower_bound(entries.begin(), entries.end(), cellOf(cx - 1, cy + dy),
                                       [](const Entry& e, int64_t k) { return e.cell < k; });
            for (; it != entries.end() && it->cell <= last && m_contacts.size() < limit; ++it) {
                const auto j = static_cast<size_t>(it->index);
                // Takes each pair once, from its lower index, and skips the particle itself.
                if (j <= i)
                    continue;
                const PhysVec d = Sub(m_positions[j], m_positions[i]);
                const float distance2 = Dot(d, d);
                if (distance2 >= diameter * diameter)
                    continue;
                const float distance = std::sqrt(distance2);
                // Particles at the same point have no direction between them; a fixed one avoids
                // dividing by zero and still lets pressure part them.
                const PhysVec n = distance > 0.0f ? Scale(d, 1.0f / distance) : PhysVec{0.0f, 1.0f};
                m_contacts.push_back({static_cast<int32_t>(i), static_cast<int32_t>(j), 1.0f - distance * inverse, n});
            }
        }
    }
}

// Replaces each velocity by the group's average motion plus its spin, so relative motion inside
// the group is dropped while its momentum and spin are kept.
void PhysParticleSystem::SolveRigid(const PhysParticleGroup& group)
{
    if (group.count == 0)
        return;
    const PhysVec c = GroupCentre(&group);
    const PhysVec v = GroupVelocity(&group);
    const float w = GroupAngularVelocity(&group);
    for (int32_t i = 0; i < group.count; ++i) {
        const auto k = static_cast<size_t>(group.first + i);
        const PhysVec d = Sub(m_positions[k], c);
        m_velocities[k] = Add(v, {-w * d.y, w * d.x});
    }
}

void PhysParticleSystem::Step(float dt, PhysVec gravity, const PhysParticleCollider& collider)
{
    // Written as a negation so that a NaN dt is refused as well; dt is a divisor further down.
    if (m_flags.empty() || !(dt > 0.0f))
        return;
    const auto n = m_flags.size();
    const PhysVec g = Scale(gravity, m_gravityScale * dt);
    for (size_t i = 0; i < n; ++i)
        if ((m_flags[i] & PHYS_PARTICLE_WALL) == 0)
            m_velocities[i] = Add(m_velocities[i], g);

    FindContacts();
    // Pressure pushes crowded particles apart.
    m_weights.assign(n, 0.0f);
    for (const Contact& c : m_contacts) {
        m_weights[static_cast<size_t>(c.a)] += c.weight;
        m_weights[static_cast<size_t>(c.b)] += c.weight;
    }
    const float diameter = 2.0f * m_radius;
    // Dividing by dt makes the push a set part of a diameter per step: radius 1 and dt 1/60 give
    // 0.05 x 2 x 60 = 6 per unit of excess weight.
    const float pressurePerWeight = kPressureStrength * diameter / dt;
    // From here m_weights holds pressures instead of summed weights. A sum of 3 becomes 2 x 6 = 12
    // in that example, and sums up to 1 give none, so lightly touching particles are not pushed.
    for (float& w : m_weights)
        w = pressurePerWeight * std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
    for (const Contact& c : m_contacts) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        // Both particles get the same push in opposite directions, which keeps their total
        // momentum.
        const PhysVec push = Scale(c.normal, 0.5f * c.weight * (m_weights[a] + m_weights[b]));
        m_velocities[a] = Sub(m_velocities[a], push);
        m_velocities[b] = Add(m_velocities[b], push);
    }
    // Damping of approach, and viscosity between viscous particles.
    for (const Contact& c : m_contacts) {
        const auto a = static_cast<size_t>(c.a);
        const auto b = static_cast<size_t>(c.b);
        const PhysVec relative = Sub(m_velocities[b], m_velocities[a]);
        const float vn = Dot(relative, c.normal);
        if (vn < 0.0f) {
            // At 0.5 each side takes half of the approach speed and the pair stops closing; more
            // would make it bounce apart.
            const float damping = std::min(m_damping * c.weight, 0.5f);
            const PhysVec f = Scale(c.normal, damping * vn);
            m_velocities[a] = Add(m_velocities[a], f);
            m_velocities[b] = Sub(m_velocities[b], f);
        }
        // One viscous particle is enough to affect the pair. At full overlap each side moves an
        // eighth of the way, closing a quarter of the difference.
        if (((m_flags[a] | m_flags[b]) & PHYS_PARTICLE_VISCOUS) != 0) {
            const PhysVec f = Scale(relative, 0.5f * kViscousStrength * c.weight);
            m_velocities[a] = Add(m_velocities[a], f);
            m_velocities[b] = Sub(m_velocities[b], f);
        }
    }
    for (const auto& group : m_groups)
        if ((group->groupFlags & PHYS_GROUP_RIGID) != 0) {
            // Runs after the pair passes so that their pushes enter the group's average, and
            // before motion so that its particles move together.
            SolveRigid(*group);
            group->position = Add(group->position, Scale(GroupVelocity(group.get()), dt));
            group->angle += GroupAngularVelocity(group.get()) * dt;
        }
    // Motion, stopped at the first fixture on the way: the particle rests just off its surface and
    // keeps only the velocity along it.
    for (size_t i = 0; i < n; ++i) {
        // The pair passes also push wall particles, so their velocity is cleared here before it
        // can build up.
        if ((m_flags[i] & PHYS_PARTICLE_WALL) != 0) {
            m_velocities[i] = {};
            continue;
        }
        const PhysVec from = m_positions[i];
        const PhysVec to = Add(from, Scale(m_velocities[i], dt));
        PhysVec point, normal;
        if (collider.RayCast(from, to, &point, &normal)) {
            // The small offset keeps the next ray from starting on the surface itself. The rest of
            // this step's way is given up.
            m_positions[i] = Add(point, Scale(normal, kSlop));
            // With a unit normal this removes the part into the surface: (3, -4) against (0, 1)
            // becomes (3, 0).
            m_velocities[i] = Sub(m_velocities[i], Scale(normal, Dot(m_velocities[i], normal)));
        } else {
            m_positions[i] = to;
        }
    }
}

} // namespace host
