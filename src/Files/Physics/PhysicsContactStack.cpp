/*
 * Gathers the touches a physics step reports into one record per fixture pair and hands the
 * records back last first. Record looks the pair up through an open-addressed table of record
 * indices, then adds a manifold to the record it finds or starts a new one; Pop takes records off
 * the end. The table is derived from the records: popping only marks it stale, and the next Record
 * rebuilds it before looking anything up. RemoveFixture blanks a fixture in place, so the count
 * and the record order stay as they were.
 */
#include "Files/Physics/PhysicsContactStack.h"

#include "Files/Base/Console.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {
constexpr int32_t kGrowth = 10;

// Both orders of a pair hash alike.
size_t PairHash(const host::PhysFixture* a, const host::PhysFixture* b)
{
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t lo = x < y ? x : y;
    const uintptr_t hi = x < y ? y : x;
    return std::hash<uintptr_t>{}(lo * 0x9E3779B97F4A7C15ull ^ (hi + 0x632BE59BD9B4E019ull + (lo << 6)));
}

bool Names(const PhysicsContactRecord& r, const host::PhysFixture* a, const host::PhysFixture* b)
{
    return (r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a);
}

void Store(PhysicsManifold& m, const host::PhysContact& c)
{
    m.pointCount = c.pointCount;
    m.normal = c.normal;
    m.points[0] = c.points[0];
    m.points[1] = c.points[1];
}
} // namespace

PhysicsContactStack::PhysicsContactStack() : m_records(kGrowth), m_slots(32, -1) {}

size_t PhysicsContactStack::Slot(const host::PhysFixture* a, const host::PhysFixture* b) const
{
    // The table starts at 32 slots and only doubles, so its size is a power of two and size minus
    // 1 works as a mask.
    const size_t mask = m_slots.size() - 1;
    size_t slot = PairHash(a, b) & mask;
    // At most half the slots are taken after an insertion, so the probe always meets a free one.
    while (m_slots[slot] >= 0 && !Names(m_records[static_cast<size_t>(m_slots[slot])], a, b))
        slot = (slot + 1) & mask;
    return slot;
}

void PhysicsContactStack::Rehash()
{
    // The 17th record triggers this from Record (34 > 32), and 32 < 36 then doubles the table to
    // 64.
    while (m_slots.size() < static_cast<size_t>(m_count + 1) * 2)
        m_slots.resize(m_slots.size() * 2);
    std::fill(m_slots.begin(), m_slots.end(), -1);
    for (int32_t i = 0; i < m_count; ++i) {
        const PhysicsContactRecord& r = m_records[static_cast<size_t>(i)];
        // A record that lost a fixture gets no slot, so no new touch can join it, but Pop still
        // returns it.
        if (r.fixtureA != nullptr && r.fixtureB != nullptr)
            m_slots[Slot(r.fixtureA, r.fixtureB)] = i;
    }
}

void PhysicsContactStack::Record(const host::PhysContact& contact)
{
    if (m_stale) {
        m_stale = false;
        Rehash();
    }
    const size_t slot = Slot(contact.a, contact.b);
    if (m_slots[slot] >= 0) {
        PhysicsContactRecord& r = m_records[static_cast<size_t>(m_slots[slot])];
        // The ninth manifold of a pair is dropped and the record keeps its first eight.
        if (r.manifoldCount >= PHYSICS_MAX_MANIFOLDS) {
            DebugConsole.Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        Store(r.manifolds[r.manifoldCount++], contact);
        return;
    }
    // Growing may move the records, so the reference to the new one is taken only afterwards.
    if (m_count == static_cast<int32_t>(m_records.size()))
        m_records.resize(m_records.size() + kGrowth);
    // Manifolds past the count are never read: only the first is written.
    PhysicsContactRecord& r = m_records[static_cast<size_t>(m_count)];
    r.manifoldCount = 1;
    r.fixtureA = contact.a;
    r.fixtureB = contact.b;
    Store(r.manifolds[0], contact);
    m_slots[slot] = m_count++;
    if (static_cast<size_t>(m_count) * 2 > m_slots.size())
        Rehash();
}

bool PhysicsContactStack::Pop(PhysicsContactRecord& out)
{
    if (m_count == 0)
        return false;
    const PhysicsContactRecord& top = m_records[static_cast<size_t>(--m_count)];
    out.manifoldCount = top.manifoldCount;
    out.fixtureA = top.fixtureA;
    out.fixtureB = top.fixtureB;
    // Manifolds of out beyond the count keep whatever they held before.
    std::copy_n(top.manifolds, top.manifoldCount, out.manifolds);
    // The hash is rebuilt only if a record comes before the stack is empty again.
    if (m_count == 0)
        std::fill(m_slots.begin(), m_slots.end(), -1);
    m_stale = m_count != 0;
    return true;
}

void PhysicsContactStack::RemoveFixture(const host::PhysFixture* fixture)
{
    bool changed = false;
    for (int32_t i = 0; i < m_count; ++i) {
        PhysicsContactRecord& r = m_records[static_cast<size_t>(i)];
        if (r.fixtureA == fixture || r.fixtureB == fixture) {
            if (r.fixtureA == fixture)
                r.fixtureA = nullptr;
            if (r.fixtureB == fixture)
                r.fixtureB = nullptr;
            changed = true;
        }
    }
    if (changed)
        Rehash();
}

int32_t PhysicsContact_PointCount(const PhysicsContactRecord& record)
{
    int32_t total = 0;
    for (int32_t j = 0; j < record.manifoldCount; ++j)
        total += record.manifolds[j].pointCount;
    return total;
}

bool PhysicsContact_Find(const PhysicsContactRecord& record, int32_t i, host::PhysVec* normal, host::PhysVec* point)
{
    if (i < 0)
        return false;
    int32_t start = 0;
    for (int32_t j = 0; j < record.manifoldCount; ++j) {
        const PhysicsManifold& m = record.manifolds[j];
        // With manifolds of 2 and 1 points, i = 2 passes the first (start becomes 2) and lands on
        // point 0 of the second.
        if (i < start + m.pointCount) {
            *normal = m.normal;
            *point = m.points[i - start];
            return true;
        }
        start += m.pointCount;
    }
    return false;
}
