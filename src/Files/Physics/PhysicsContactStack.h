#pragma once
// The contact stack of a physics world: the touches a kit step reports, one record per pair of
// fixtures with up to 8 manifolds, kept until the step's collision events have run. Records are
// found by a fixture-pair hash, and never keep a fixture the kit has destroyed.

#include "Host/Physics/PhysicsKit.h"

#include <cstdint>
#include <vector>

constexpr int32_t PHYSICS_MAX_MANIFOLDS = 8;

// The world normal and points of one manifold (metres).
struct PhysicsManifold {
    int32_t pointCount = 0;
    host::PhysVec normal;
    host::PhysVec points[2];
};

struct PhysicsContactRecord {
    int32_t manifoldCount = 0;             // the manifolds past it hold nothing to read
    host::PhysFixture* fixtureA = nullptr; // none once the fixture is removed
    host::PhysFixture* fixtureB = nullptr;
    PhysicsManifold manifolds[PHYSICS_MAX_MANIFOLDS];
};

class PhysicsContactStack {
public:
    PhysicsContactStack();

    // Adds the touch to the record of its pair, or starts one.
    void Record(const host::PhysContact& contact);
    // Takes the last record off the stack into out; false when empty.
    bool Pop(PhysicsContactRecord& out);
    // Every record naming the fixture forgets it.
    void RemoveFixture(const host::PhysFixture* fixture);
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return static_cast<int32_t>(m_records.size()); }
    const PhysicsContactRecord& At(int32_t index) const { return m_records[static_cast<size_t>(index)]; }

private:
    size_t Slot(const host::PhysFixture* a, const host::PhysFixture* b) const;
    void Rehash();

    std::vector<PhysicsContactRecord> m_records; // grows by 10
    int32_t m_count = 0;
    std::vector<int32_t> m_slots; // open addressing: record index or -1
    bool m_stale = false;         // records were popped: the slots need rebuilding
};

// Point i of a record, numbered across its manifolds in order; false beyond the last point.
bool PhysicsContact_Find(const PhysicsContactRecord& record, int32_t i, host::PhysVec* normal, host::PhysVec* point);
int32_t PhysicsContact_PointCount(const PhysicsContactRecord& record);
