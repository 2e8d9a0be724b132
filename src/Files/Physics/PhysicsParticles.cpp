/*
 * Stores particles in parallel arrays, fills shapes with them to make groups, and works out the
 * mass and motion of those groups. New particles go at the end of the arrays, which gives a
 * freshly filled group one unbroken index range. Removal goes through Compact and joining through
 * Reorder; both carry the arrays, the group ranges and the spring pairs along together, so a
 * particle index held by a caller may be out of date after either. Groups are owned by m_groups,
 * and a group pointer dies when Forget drops its entry.
 */
#include "Files/Physics/PhysicsParticles.h"

#include "Files/Physics/PhysicsParticles_Vec.h"
#include "Host/Physics/PhysicsKit_Check.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace host;
using namespace pvec;

namespace {
// The spacing is 1.5 radii, less than a diameter, so neighbours in a fresh fill already overlap
// and count as touching.
constexpr float kStride = 0.75f; // grid of group fills, in diameters
// Spring pairs join grid neighbours closer than this (in strides): the sides and the diagonals.
constexpr float kPairReach = 1.5f;

// The shape's own frame: a world point moved and turned back.
PhysVec ToLocal(PhysVec p, PhysVec position, float angle)
{
    // Exact inverse of ToWorld: the move is undone first, then the turn. At 90 degrees, a point
    // one unit above the position along y comes back as (1, 0).
    const PhysVec d = Sub(p, position);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c * d.x + s * d.y, -s * d.x + c * d.y};
}

PhysVec ToWorld(PhysVec p, PhysVec position, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c * p.x - s * p.y + position.x, s * p.x + c * p.y + position.y};
}

// The shape as the kit makes it: a polygon is the convex hull of its points, whatever their order.
PhysShape KitShape(const PhysShape& shape)
{
    // Contains needs a convex outline with its points in order, and the caller's points promise
    // neither, so the hull is put in a copy and the caller's shape stays as it was.
    PhysShape made = shape;
    if (made.kind == PHYS_POLYGON)
        made.points = Phys_PolygonHull(shape.points);
    return made;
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
    // The cross product tells which side of each edge the point lies on. Inside a convex outline
    // the sides agree, all positive or all negative depending on the winding; seeing both signs
    // means outside. A zero sets neither flag, so a point on an edge counts as inside.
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

// Axis-aligned box in the shape's own frame. A polygon must have at least one point, since the
// first one seeds both corners.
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
// A system holds at most this many particles whatever its maximum count, and a group fill looks at
// no more grid points than a few times that: memory and time stay bounded for any radius.
constexpr int32_t kMaxParticles = 1 << 20;
// That is 4 x 1048576 = 4194304 points. It is a double so that a huge estimate can be compared
// without overflowing an integer.
constexpr double kMaxFillPoints = 4.0 * kMaxParticles;
} // namespace

// Existing particles keep their positions and spring pairs keep their rest lengths; the new radius
// changes the particle mass and the stride of later fills.
void PhysParticleSystem::SetRadius(float radius)
{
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
    // Unlike radius and density, zero and negative values are accepted here; the value only has to
    // be finite.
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
    // Each particle stands for one grid square of a fill, so a filled area weighs about density x
    // area. With radius 1 and density 1 the stride is 1.5 and the mass 2.25.
    const float stride = kStride * 2.0f * m_radius;
    return m_density * stride * stride;
}

int32_t PhysParticleSystem::CreateParticle(const PhysParticleDef& def)
{
    if (!Phys_CheckLength({def.position.x, def.position.y}, "particle") ||
        !Phys_CheckFinite({def.velocity.x, def.velocity.y}, "particle"))
        return -1;
    // Lowering the maximum count removes nothing; it only makes creation fail until enough
    // particles have gone.
    if ((m_maxCount > 0 && Count() >= m_maxCount) || Count() >= kMaxParticles)
        return -1;
    // All six arrays must grow together, because one index addresses them all. The rest position
    // starts as the world position; CreateGroup replaces it with the place in the shape.
    m_flags.push_back(def.flags);
    m_positions.push_back(def.position);
    m_velocities.push_back(def.velocity);
    m_colours.push_back(def.colour);
    m_user.push_back(def.user);
    m_rest.push_back(def.position);
    return Count() - 1;
}

void PhysParticleSystem::DestroyParticle(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    std::vector<bool> keep(m_flags.size(), true);
    keep[static_cast<size_t>(index)] = false;
    Compact(keep);
}

// Each particle is brought into the shape's frame, so the hull is built once and never has to be
// turned. Particles are only marked in the loop and go in a single compaction, which keeps the
// indices steady during the scan.
int32_t PhysParticleSystem::DestroyInShape(const PhysShape& shape, PhysVec position, float angle)
{
    if (!Phys_CheckShape(shape) || !Phys_CheckLength({position.x, position.y}, "particle region") ||
        !Phys_CheckFinite({angle}, "particle region"))
        return 0;
    const PhysShape region = KitShape(shape);
    std::vector<bool> keep(m_flags.size(), true);
    int32_t gone = 0;
    for (size_t i = 0; i < m_positions.size(); ++i)
        if (Contains(region, ToLocal(m_positions[i], position, angle))) {
            keep[i] = false;
            ++gone;
        }
    if (gone != 0)
        Compact(keep);
    return gone;
}

void PhysParticleSystem::SetParticleFlags(int32_t index, uint32_t flags)
{
    // Replaces the whole flag word, so bits to be kept must be passed again. Setting the spring
    // bit here makes no pairs.
    if (index >= 0 && index < Count())
        m_flags[static_cast<size_t>(index)] = flags;
}

void PhysParticleSystem::Compact(const std::vector<bool>& keep)
{
    // keptBefore[i] is the number of survivors before old index i, which is also the new index of
    // a survivor. Keep flags 1,0,1,1 give 0,1,1,2,3, so a group with first 1 and count 3 becomes
    // first 1, count 3 - 1 = 2. The extra last entry serves ranges that end at the last particle.
    std::vector<int32_t> keptBefore(keep.size() + 1, 0);
    for (size_t i = 0; i < keep.size(); ++i)
        keptBefore[i + 1] = keptBefore[i] + (keep[i] ? 1 : 0);
    for (const auto& group : m_groups) {
        const auto first = static_cast<size_t>(group->first);
        const auto end = first + static_cast<size_t>(group->count);
        group->first = keptBefore[first];
        group->count = keptBefore[end] - keptBefore[first];
    }
    // Survivors slide down in place. The write index never passes the read index, so no value is
    // overwritten before it has been moved.
    size_t out = 0;
    for (size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i])
            continue;
        m_flags[out] = m_flags[i];
        m_positions[out] = m_positions[i];
        m_velocities[out] = m_velocities[i];
        m_colours[out] = m_colours[i];
        m_user[out] = m_user[i];
        m_rest[out] = m_rest[i];
        ++out;
    }
    m_flags.resize(out);
    m_positions.resize(out);
    m_velocities.resize(out);
    m_colours.resize(out);
    m_user.resize(out);
    m_rest.resize(out);
    size_t kept = 0;
    // A pair goes as soon as either end goes; the others are renumbered, again in place.
    for (const Pair& pair : m_pairs)
        if (keep[static_cast<size_t>(pair.a)] && keep[static_cast<size_t>(pair.b)])
            m_pairs[kept++] = {keptBefore[static_cast<size_t>(pair.a)], keptBefore[static_cast<size_t>(pair.b)],
                               pair.rest, pair.strength};
    m_pairs.resize(kept);
}

std::vector<int32_t> PhysParticleSystem::Reorder(const std::vector<int32_t>& order)
{
    // The order must name every particle exactly once. This builds its inverse: order 2,0,1 gives
    // new indices 1,2,0.
    std::vector<int32_t> newIndex(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newIndex[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
    const auto apply = [&order](auto& values) {
        // The copy is needed because a slot may be overwritten before its old value has been read
        // for another slot.
        auto old = values;
        for (size_t i = 0; i < order.size(); ++i)
            values[i] = old[static_cast<size_t>(order[i])];
    };
    apply(m_flags);
    apply(m_positions);
    apply(m_velocities);
    apply(m_colours);
    apply(m_user);
    apply(m_rest);
    for (Pair& pair : m_pairs) {
        pair.a = newIndex[static_cast<size_t>(pair.a)];
        pair.b = newIndex[static_cast<size_t>(pair.b)];
    }
    // Only the start moves, so the order must keep each non-empty group's particles adjacent and
    // in sequence. Empty groups are skipped because their start may equal the particle count,
    // which is past the end of newIndex.
    for (const auto& group : m_groups)
        if (group->count > 0)
            group->first = newIndex[static_cast<size_t>(group->first)];
    return newIndex;
}

PhysParticleGroup* PhysParticleSystem::CreateGroup(const PhysParticleGroupDef& def)
{
    if ((def.hasShape && ((def.shape.kind != PHYS_CIRCLE && def.shape.kind != PHYS_POLYGON) ||
                          !Phys_CheckShape(def.shape))) ||
        !Phys_CheckLength({def.position.x, def.position.y}, "particle group") ||
        !Phys_CheckFinite({def.angle, def.linearVelocity.x, def.linearVelocity.y, def.angularVelocity, def.strength},
                          "particle group"))
        return nullptr;
    // The group enters m_groups only once it is complete; on an early return the unique_ptr frees
    // it.
    auto group = std::make_unique<PhysParticleGroup>();
    group->first = Count();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->position = def.position;
    group->angle = def.angle;
    group->user = def.user;
    if (!def.hasShape) {
        m_groups.push_back(std::move(group));
        return m_groups.back().get();
    }
    const PhysShape shape = KitShape(def.shape);
    const float stride = kStride * 2.0f * m_radius;
    PhysVec lower, upper;
    Bounds(shape, &lower, &upper);
    // An upper estimate made before anything is allocated, with two spare points per axis for
    // rounding outwards. A circle of radius 3 at stride 1.5 gives (6 / 1.5 + 2) squared = 36. It
    // also keeps the column count below within int32 range.
    const double points = (static_cast<double>(upper.x - lower.x) / stride + 2.0) *
                          (static_cast<double>(upper.y - lower.y) / stride + 2.0);
    if (points > kMaxFillPoints) {
        Phys_Refuse("particle group: the shape holds too many particles for the particle radius");
        return nullptr;
    }
    const bool springs = (def.flags & PHYS_PARTICLE_SPRING) != 0;
    // Starts on a multiple of the stride, so the grid passes through the shape's origin wherever
    // its edges lie. For x from -2 to 2 at stride 1.5, left is -3 and there are 5 columns, the
    // last at 3.
    const float left = std::floor(lower.x / stride) * stride;
    const auto columns = static_cast<int32_t>(std::ceil((upper.x - left) / stride)) + 1;
    std::vector<int32_t> grid; // spring groups: the particle at each grid point, -1 where none
    bool full = false;
    for (float y = std::floor(lower.y / stride) * stride; y < upper.y && !full; y += stride)
        for (int32_t column = 0; column < columns; ++column) {
            const float x = left + static_cast<float>(column) * stride;
            // The upper bounds are exclusive while Contains accepts edges: a circle of radius 3 at
            // stride 1.5 gets a particle at (-3, 0) but none at (3, 0).
            const bool inside = x < upper.x && Contains(shape, {x, y});
            // Every visited point gets an entry, inside or not, because PairGrid finds rows by
            // counting columns. Count() is the index the next particle will take.
            if (springs)
                grid.push_back(inside ? Count() : -1);
            if (!inside)
                continue;
            PhysParticleDef particle;
            particle.flags = def.flags;
            particle.position = ToWorld({x, y}, def.position, def.angle);
            // The spin is about the group's position, not the centre of its particles. Angular
            // velocity 2 with arm (3, 0) adds (0, 6).
            const PhysVec arm = Sub(particle.position, def.position);
            particle.velocity = Add(def.linearVelocity, {-def.angularVelocity * arm.y, def.angularVelocity * arm.x});
            particle.colour = def.colour;
            particle.user = def.user;
            const int32_t index = CreateParticle(particle);
            // The system is full: the entry made above is taken back so no spring refers to a
            // missing particle, and the group keeps the particles it already has.
            if (index < 0) {
                if (springs)
                    grid.back() = -1;
                full = true;
                break;
            }
            m_rest[static_cast<size_t>(index)] = {x, y};
        }
    group->count = Count() - group->first;
    if (springs)
        PairGrid(grid, columns, def.strength);
    m_groups.push_back(std::move(group));
    return m_groups.back().get();
}

void PhysParticleSystem::PairGrid(const std::vector<int32_t>& grid, int32_t columns, float strength)
{
    const float stride = kStride * 2.0f * m_radius;
    const auto cells = static_cast<int32_t>(grid.size());
    // Each point pairs with its right, lower, and two lower diagonal neighbours.
    constexpr int32_t kNeighbours[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    // Looking only at neighbours later in the grid meets each pair once. With 5 columns, cell 7
    // looks at 8, 11, 12 and 13.
    for (int32_t cell = 0; cell < cells; ++cell) {
        const int32_t a = grid[static_cast<size_t>(cell)];
        if (a < 0)
            continue;
        const int32_t column = cell % columns;
        for (const auto& [dx, dy] : kNeighbours) {
            const int32_t other = cell + dy * columns + dx;
            // Without the column test the right neighbour of cell 4 in a 5-column grid would be
            // cell 5, at the far side of the next row. The last test covers the bottom row and a
            // grid cut short when the system filled up.
            if (column + dx < 0 || column + dx >= columns || other >= cells)
                continue;
            const int32_t b = grid[static_cast<size_t>(other)];
            const float rest = std::hypot(static_cast<float>(dx), static_cast<float>(dy)) * stride;
            if (b >= 0 && rest < kPairReach * stride)
                m_pairs.push_back({a, b, rest, strength});
        }
    }
}

void PhysParticleSystem::JoinGroups(PhysParticleGroup* to, PhysParticleGroup* from)
{
    if (to == nullptr || from == nullptr || to == from)
        return;
    // The new order: every particle but from's, with from's range inserted right after to's (or
    // left where it is when to is empty).
    const int32_t insertAt = to->count > 0 ? to->first + to->count : from->first;
    // Old index of the particle that will lead the joined range; its new index becomes to's start
    // after the move.
    const int32_t toFirst = to->count > 0 ? to->first : from->first;
    std::vector<int32_t> order;
    order.reserve(m_flags.size());
    // Runs one past the last particle so that an insertion at the very end still happens. With to
    // at 0-1 and from at 4-5 among 7 particles, the order is 0,1,4,5,2,3,6.
    for (int32_t i = 0; i <= Count(); ++i) {
        if (i == insertAt)
            for (int32_t k = 0; k < from->count; ++k)
                order.push_back(from->first + k);
        if (i == Count())
            break;
        if (i < from->first || i >= from->first + from->count)
            order.push_back(i);
    }
    const int32_t joined = to->count + from->count;
    to->count = 0; // both ranges are set by hand after the move
    from->count = 0;
    const std::vector<int32_t> newIndex = Reorder(order);
    to->first = newIndex.empty() ? 0 : newIndex[static_cast<size_t>(toFirst)];
    to->count = joined;
    // The joined group's shape is the one it has now.
    for (int32_t i = 0; i < joined; ++i) {
        const auto k = static_cast<size_t>(to->first + i);
        m_rest[k] = m_positions[k];
    }
    // Only the group record goes. The particles now fall under to's group flags and strength, and
    // the caller's from pointer is no longer valid.
    Forget(from);
}

void PhysParticleSystem::DestroyGroup(PhysParticleGroup* group)
{
    if (group == nullptr)
        return;
    // The particles must go before the record, since the range is read from the group. Compact
    // also drops their spring pairs and shifts the groups behind them.
    std::vector<bool> keep(m_flags.size(), true);
    for (int32_t i = 0; i < group->count; ++i)
        keep[static_cast<size_t>(group->first + i)] = false;
    if (group->count > 0)
        Compact(keep);
    Forget(group);
}

void PhysParticleSystem::Forget(const PhysParticleGroup* group)
{
    // Matches by address and does nothing for a group not in the list. Erasing frees the group and
    // moves later ones down a place, so indices into m_groups taken earlier no longer hold for
    // them.
    const auto it = std::find_if(m_groups.begin(), m_groups.end(), [group](const auto& g) { return g.get() == group; });
    if (it != m_groups.end())
        m_groups.erase(it);
}

PhysVec PhysParticleSystem::GroupCentre(const PhysParticleGroup* group) const
{
    // A plain mean is the centre of mass because all particles weigh the same. The count test
    // avoids dividing by zero for an empty group.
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
    // Particles count as points without inertia of their own: two of mass 2.25 placed 2 apart give
    // 2.25 x (1 + 1) = 4.5, and a single one gives 0.
    const PhysVec c = GroupCentre(group);
    float sum = 0.0f;
    for (int32_t i = 0; i < group->count; ++i) {
        const PhysVec d = Sub(m_positions[static_cast<size_t>(group->first + i)], c);
        sum += Dot(d, d);
    }
    return ParticleMass() * sum;
}

float PhysParticleSystem::GroupAngularVelocity(const PhysParticleGroup* group) const
{
    // Angular momentum about the centre divided by inertia; the common particle mass cancels, so
    // it is left out of both sums. Particles at (1, 0) and (-1, 0) moving at (0, 3) and (0, -3)
    // give 6 / 2 = 3. An empty group, or one whose particles all sit at one point, has no inertia
    // and reports 0.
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
