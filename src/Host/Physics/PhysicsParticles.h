#pragma once
// The physics kit's particle system: liquid and soft-body particles of one world, our own (Box2D
// has none). Particles live in arrays of their fields (flags, position, velocity, colour, user
// data); a group's particles always take one contiguous index range, so deleting particles
// compacts the arrays and joining groups moves one range beside the other. The solver runs inside
// the world's step and is deterministic: the same inputs give the same positions.
//
// Behaviour kept from the kit's flags (others are accepted and act as water): wall particles do not
// move; viscous particles share velocity with their neighbours; rigid groups move as one body.
// Groups are not destroyed when their last particle goes: they stay, empty, until destroyed.

#include "Host/Physics/PhysicsKit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

constexpr uint32_t PHYS_PARTICLE_WATER = 0;
constexpr uint32_t PHYS_PARTICLE_WALL = 1u << 2;
constexpr uint32_t PHYS_PARTICLE_VISCOUS = 1u << 5;
constexpr uint32_t PHYS_GROUP_RIGID = 1u << 1;

struct PhysParticleDef {
    uint32_t flags = 0;
    PhysVec position;
    PhysVec velocity;
    PhysParticleColour colour;
    intptr_t user = 0;
};

struct PhysParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    PhysVec position;
    float angle = 0.0f;
    PhysVec linearVelocity;
    float angularVelocity = 0.0f;
    PhysParticleColour colour;
    float strength = 1.0f;
    PhysShape shape; // a circle or a polygon, in the group's frame
    intptr_t user = 0;
};

struct PhysParticleGroup {
    int32_t first = 0;
    int32_t count = 0;
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    PhysVec position; // the group's frame: as created, carried along when the group is rigid
    float angle = 0.0f;
    intptr_t user = 0;
};

// Finds where a particle moving from p1 to p2 first meets a fixture: the point, its normal and the
// fraction of the way; false when it meets none.
class PhysParticleCollider {
public:
    virtual ~PhysParticleCollider() = default;
    virtual bool RayCast(PhysVec p1, PhysVec p2, PhysVec* point, PhysVec* normal) const = 0;
};

class PhysParticleSystem {
public:
    int32_t Count() const { return static_cast<int32_t>(m_flags.size()); }
    // 0: no limit.
    int32_t MaxCount() const { return m_maxCount; }
    void SetMaxCount(int32_t count) { m_maxCount = count > 0 ? count : 0; }
    float Radius() const { return m_radius; }
    void SetRadius(float radius);
    float Density() const { return m_density; }
    void SetDensity(float density);
    float Damping() const { return m_damping; }
    void SetDamping(float damping);
    float GravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale);
    // Mass of one particle: density x (0.75 x diameter) squared.
    float ParticleMass() const;

    // The new particle's index, after every existing one; -1 when the system is full (its maximum
    // count, or 2^20 particles).
    int32_t CreateParticle(const PhysParticleDef& def);
    void DestroyParticle(int32_t index);
    // Destroys the particles inside the shape placed at the position and angle; how many went.
    int32_t DestroyInShape(const PhysShape& shape, PhysVec position, float angle);
    void SetParticleFlags(int32_t index, uint32_t flags);

    // A group filling the shape on a grid of 0.75 diameters; null when the shape is no circle or
    // polygon or is refused.
    PhysParticleGroup* CreateGroup(const PhysParticleGroupDef& def);
    // Moves from's particles to follow to's; from is destroyed (its particles stay).
    void JoinGroups(PhysParticleGroup* to, PhysParticleGroup* from);
    // Destroys the group and its particles.
    void DestroyGroup(PhysParticleGroup* group);
    PhysVec GroupCentre(const PhysParticleGroup* group) const;
    PhysVec GroupVelocity(const PhysParticleGroup* group) const;
    float GroupAngularVelocity(const PhysParticleGroup* group) const;
    float GroupMass(const PhysParticleGroup* group) const;
    // About the group's centre.
    float GroupInertia(const PhysParticleGroup* group) const;

    const std::vector<uint32_t>& Flags() const { return m_flags; }
    const std::vector<PhysVec>& Positions() const { return m_positions; }
    const std::vector<PhysVec>& Velocities() const { return m_velocities; }
    const std::vector<PhysParticleColour>& Colours() const { return m_colours; }
    const std::vector<intptr_t>& UserData() const { return m_user; }

    // One solver step: gravity, neighbour pressure and damping, rigid groups, fixtures, motion.
    void Step(float dt, PhysVec gravity, const PhysParticleCollider& collider);

private:
    struct Contact {
        int32_t a, b;
        float weight;   // 1 - distance / diameter
        PhysVec normal; // from a to b
    };
    // Keeps the particles whose keep flag is set, in order, and shrinks the groups' ranges.
    void Compact(const std::vector<bool>& keep);
    // Reorders every array by order (new index -> old index) and moves the ranges of the groups
    // that hold particles along; the new index of every old one.
    std::vector<int32_t> Reorder(const std::vector<int32_t>& order);
    void Forget(const PhysParticleGroup* group);
    void FindContacts();
    void SolveRigid(const PhysParticleGroup& group);

    std::vector<uint32_t> m_flags;
    std::vector<PhysVec> m_positions;
    std::vector<PhysVec> m_velocities;
    std::vector<PhysParticleColour> m_colours;
    std::vector<intptr_t> m_user;
    std::vector<std::unique_ptr<PhysParticleGroup>> m_groups;
    std::vector<Contact> m_contacts;
    std::vector<float> m_weights;
    int32_t m_maxCount = 0;
    float m_radius = 1.0f;
    float m_density = 1.0f;
    float m_damping = 1.0f;
    float m_gravityScale = 1.0f;
};

} // namespace host
