#pragma once
// A room's physics world: the kit world in metres and radians, the game's units on the outside
// (pixels, degrees, steps per second), the step that moves the room's instances, the collision
// categories of object types and the contact stack whose collision events run after the step.

#include "Files/Physics/PhysicsContactStack.h"
#include "Files/Physics/PhysicsDebugRender.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Physics/PhysicsPoses.h"
#include "Host/Physics/PhysicsKit.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;
struct CPhysicsFixture;

constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;
constexpr float PHYSICS_PI = 3.1415927f;

struct CollisionCategory {
    int32_t objectIndex = -1; // owner object type; -1 free
    uint32_t bits = 0;
    uint32_t mask = 0;
};

// Records the kit's contacts into the world's stack, and forgets fixtures, joints and particle
// groups as they go.
class CRunnerContactListener final : public host::PhysListener, public PhysParticleListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_pWorld(world) {}
    // Only touches that raise a collision event are recorded: nothing else reads them.
    bool WantsContact(const host::PhysFixture* a, const host::PhysFixture* b) override;
    void Contact(const host::PhysContact& contact) override;
    void FixtureGone(host::PhysFixture* fixture) override;
    void JointGone(host::PhysJoint* joint) override;
    // Empties the slot of a group the particle step destroyed when its last particle went.
    void ParticleGroupGone(PhysParticleGroup* group) override;

private:
    CPhysicsWorld* m_pWorld;
};

class CPhysicsWorld {
public:
    // A world on a new kit world, or null (the reason given on the debug console) when the kit
    // cannot be loaded.
    static std::unique_ptr<CPhysicsWorld> Create(float scale, int32_t updateSpeed);
    CPhysicsWorld(std::unique_ptr<host::PhysWorld> kit, float scale, int32_t updateSpeed);
    // A world with another's update speed, iterations, scale and gravity; nothing else is copied.
    // Null when Create would be.
    static std::unique_ptr<CPhysicsWorld> CopyFrom(const CPhysicsWorld& other);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Gravity in metres per second squared; anything but (0, 0) wakes every dynamic body.
    void SetGravity(float x, float y);
    // One game step: paths, then the kit steps for the frame rate, the instances and the events.
    void Update(int32_t fps, bool paths);
    void UpdatePaths();
    // Destroys the bodies of destroyed instances and keeps the poses the step starts from.
    void RecordBodies();
    void StepKit(int32_t fps);
    void SyncInstances();
    void DispatchCollisions();
    // Stores in each physics object where its body stood when the last step started, if that has
    // not been done since: before any previous position is read and before any body goes.
    void StorePreviousPositions();
    // Destroys the physics objects of the current room's instances whose bodies live here.
    void DestroyInstanceBodies();

    // Collision categories of object types (slot index or -1).
    int32_t AssignCollisionCategory(int32_t object);
    int32_t FindCategory(int32_t object) const;
    int32_t AllocateCategory(int32_t owner);
    static int32_t FindCategoryOwner(int32_t object, int32_t partnerCount);
    // Rewrites the filters of the bodies whose categories' masks widened since the last refresh.
    void RefreshFilters();

    // Binds a fixture record to the instance: the fixture index on its body, or -1.
    int32_t BindFixture(CPhysicsFixture* record, CInstance* instance, float ox, float oy, bool bodyOffset);

    // Every contact record, the running one included, forgets the fixture.
    void RemoveFixtureFromContacts(const host::PhysFixture* fixture);
    // The contact whose events are running when it involves the instance, else null.
    const PhysicsContactRecord* CurrentContactFor(const CInstance* instance) const;
    // physics_world_draw_debug with the script's flags.
    void DrawDebug(uint32_t scriptFlags);

    host::PhysWorld& Kit() { return *m_pKit; }
    // The world's particle system, made on first use and stepped after each kit step.
    PhysParticleSystem& Particles();

    std::unique_ptr<host::PhysWorld> m_pKit;
    std::unique_ptr<PhysParticleSystem> m_pParticles;
    PhysicsPoses m_poses;
    PhysicsContactStack m_contacts;
    bool m_hasCurrentContact = false;
    PhysicsContactRecord m_currentContact;
    CRunnerContactListener m_listener{this};
    CPhysicsDebugRender m_debugRender{this};
    int32_t m_updateSpeed;
    int32_t m_updateIterations = 10;
    float m_scale;
    bool m_paused = false;
    CollisionCategory m_categories[PHYSICS_CATEGORY_COUNT];
    uint32_t m_widenedCategories = 0; // slots whose masks widened since the last refresh
    // The physics objects whose bodies live in this world; the world detaches them when it goes.
    std::unordered_set<CPhysicsObject*> m_objects;
    // How many of them place their instance at an offset from the body: with none, the step reads
    // no object's offset.
    int32_t m_offsetObjects = 0;
    // Particle groups by id (the slot index); empty slots hold none. The definition that
    // physics_particle_group_begin and the shape functions build; its shape outlives each group.
    std::vector<PhysParticleGroup*> m_particleGroups;
    PhysParticleGroupDef m_particleGroupDef;
};

// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
