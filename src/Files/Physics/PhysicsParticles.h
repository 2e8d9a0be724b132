#pragma once
// The particle system of a physics world: liquid and soft-body particles, stepped after the kit's
// world and meeting its fixtures through the kit's particle collider. Particles live in arrays of their fields (flags,
// position, velocity, colour, user data); a group's particles always take one contiguous index range, so deleting
// particles compacts the arrays and joining groups moves one range beside the other. The solver runs inside the world's
// step and is deterministic: the same inputs give the same positions.
//
// Each particle's flags choose how it behaves beside plain water (the flag constants below):
// particles and the fixtures of bodies push each other both ways, and a group is destroyed at the
// end of the step in which it lost its last particle unless it may be empty.

#include "Host/Physics/PhysicsKit.h"

#include <cstdint>
#include <memory>
#include <vector>

// Particle flags.
constexpr uint32_t PHYS_PARTICLE_WATER = 0;
constexpr uint32_t PHYS_PARTICLE_ZOMBIE = 1u << 1;        // removed at the end of the next step
constexpr uint32_t PHYS_PARTICLE_WALL = 1u << 2;          // never moves
constexpr uint32_t PHYS_PARTICLE_SPRING = 1u << 3;        // held at rest distance from its neighbours at group making
constexpr uint32_t PHYS_PARTICLE_ELASTIC = 1u << 4;       // its group keeps its shape
constexpr uint32_t PHYS_PARTICLE_VISCOUS = 1u << 5;       // shares velocity with its neighbours
constexpr uint32_t PHYS_PARTICLE_POWDER = 1u << 6;        // grains: repulsion and friction, no pressure
constexpr uint32_t PHYS_PARTICLE_TENSILE = 1u << 7;       // cohesion: holds together as drops
constexpr uint32_t PHYS_PARTICLE_COLOUR_MIXING = 1u << 8; // takes on the colour of its neighbours
constexpr uint32_t PHYS_PARTICLE_STATIC_PRESSURE = 1u << 11; // resists being squeezed by its own weight
// Group flags.
constexpr uint32_t PHYS_GROUP_SOLID = 1u << 0;        // other particles do not get inside
constexpr uint32_t PHYS_GROUP_RIGID = 1u << 1;        // moves as one body
constexpr uint32_t PHYS_GROUP_CAN_BE_EMPTY = 1u << 2; // kept when its last particle goes

struct PhysParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PhysParticleDef {
    uint32_t flags = 0;
    host::PhysVec position;
    host::PhysVec velocity;
    PhysParticleColour colour;
    intptr_t user = 0;
};

struct PhysParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    host::PhysVec position;
    float angle = 0.0f;
    host::PhysVec linearVelocity;
    float angularVelocity = 0.0f;
    PhysParticleColour colour;
    float strength = 1.0f;
    host::PhysShape shape; // a circle or a polygon, in the group's frame
    bool hasShape = true;  // without a shape the group starts with no particles
    intptr_t user = 0;
};

struct PhysParticleGroup {
    int32_t first = 0;
    int32_t count = 0;
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    host::PhysVec position; // the group's frame: as created, carried along when the group is rigid
    float angle = 0.0f;
    intptr_t user = 0;
};

// Hears of the groups a step destroys.
class PhysParticleListener {
public:
    virtual ~PhysParticleListener() = default;
    // A group destroyed at the end of the step that emptied it.
    virtual void ParticleGroupGone(PhysParticleGroup* group) = 0;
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
    int32_t DestroyInShape(const host::PhysShape& shape, host::PhysVec position, float angle);
    void SetParticleFlags(int32_t index, uint32_t flags);

    // A group filling the shape on a grid of 0.75 diameters (an empty group for a definition without
    // a shape); null when the shape is no circle or polygon or is refused.
    PhysParticleGroup* CreateGroup(const PhysParticleGroupDef& def);
    // Moves from's particles to follow to's; from is destroyed (its particles stay).
    void JoinGroups(PhysParticleGroup* to, PhysParticleGroup* from);
    // Destroys the group and its particles.
    void DestroyGroup(PhysParticleGroup* group);
    host::PhysVec GroupCentre(const PhysParticleGroup* group) const;
    host::PhysVec GroupVelocity(const PhysParticleGroup* group) const;
    float GroupAngularVelocity(const PhysParticleGroup* group) const;
    float GroupMass(const PhysParticleGroup* group) const;
    // About the group's centre.
    float GroupInertia(const PhysParticleGroup* group) const;

    const std::vector<uint32_t>& Flags() const { return m_flags; }
    const std::vector<host::PhysVec>& Positions() const { return m_positions; }
    const std::vector<host::PhysVec>& Velocities() const { return m_velocities; }
    const std::vector<PhysParticleColour>& Colours() const { return m_colours; }
    const std::vector<intptr_t>& UserData() const { return m_user; }

    // One solver step: gravity, neighbours and fixtures, the flags' behaviours, motion; then the
    // zombies and the emptied groups go (the listener hears of each group destroyed so).
    void Step(float dt, host::PhysVec gravity, host::PhysParticleCollider& collider,
              PhysParticleListener* listener = nullptr);

private:
    struct Contact {
        int32_t a, b;
        float weight;         // 1 - distance / diameter
        host::PhysVec normal; // from a to b
    };
    struct CellEntry {
        int64_t cell;
        int32_t index;
    };
    struct BodyContact {
        int32_t index;
        const void* fixture;
        float weight;         // 1 - distance / radius
        float depth;          // how far the particle is inside its radius of the surface
        host::PhysVec normal; // out of the fixture
    };
    // Two spring particles held at their rest distance.
    struct Pair {
        int32_t a, b;
        float rest;
        float strength;
    };
    // Keeps the particles whose keep flag is set, in order, and shrinks the groups' ranges.
    void Compact(const std::vector<bool>& keep);
    // Reorders every array by order (new index -> old index) and moves the ranges of the groups
    // that hold particles along; the new index of every old one.
    std::vector<int32_t> Reorder(const std::vector<int32_t>& order);
    void Forget(const PhysParticleGroup* group);
    void FindContacts();
    void FindBodyContacts(const host::PhysParticleCollider& collider);
    void MarkGroups();
    void SolvePressure(float dt);
    void SolveBodies(float dt, host::PhysParticleCollider& collider);
    void SolveNeighbours(float dt);
    void SolveSprings(float dt);
    void SolveElastic(const PhysParticleGroup& group, float dt);
    void SolveSolid(float dt);
    void SolveRigid(const PhysParticleGroup& group);
    void MixColours();
    void Move(float dt, const host::PhysParticleCollider& collider);
    void RemoveZombiesAndEmptyGroups(PhysParticleListener* listener);
    // Spring pairs between the touching spring particles of a group's grid (first index of each
    // grid point, -1 where none).
    void PairGrid(const std::vector<int32_t>& grid, int32_t columns, float strength);

    std::vector<uint32_t> m_flags;
    std::vector<host::PhysVec> m_positions;
    std::vector<host::PhysVec> m_velocities;
    std::vector<PhysParticleColour> m_colours;
    std::vector<intptr_t> m_user;
    std::vector<host::PhysVec> m_rest; // where the particle sits in its group's shape, for elastic groups
    std::vector<std::unique_ptr<PhysParticleGroup>> m_groups;
    std::vector<Pair> m_pairs;
    uint32_t m_allFlags = 0;         // the union of every particle's flags at this step
    std::vector<CellEntry> m_sorted; // particles by grid cell (one diameter wide), ties by index
    std::vector<Contact> m_contacts;
    std::vector<BodyContact> m_bodyContacts;
    std::vector<host::PhysParticleSurface> m_surfaces;
    std::vector<float> m_weights;
    std::vector<float> m_pressures;
    std::vector<int32_t> m_groupOf; // the group (index in m_groups) of each particle, -1 for none
    int32_t m_maxCount = 0;
    float m_radius = 1.0f;
    float m_density = 1.0f;
    float m_damping = 1.0f;
    float m_gravityScale = 1.0f;
};
