/*
 * Drives one physics world through a game step and turns the result back into instance positions
 * and collision events. Update runs the stages in order: path followers are moved, the starting
 * poses are kept, the kit is stepped, instances are placed from the body poses, and the collision
 * events run last. While the kit steps, the listener only stores contacts in m_contacts.
 * DispatchCollisions empties that stack afterwards, so event scripts run outside the kit's step.
 * Fixtures, joints and particle groups that go away are reported back through the listener, which
 * clears the pointers still held to them.
 */
#include "Files/Physics/PhysicsWorld_Class.h"

#include "Files/Base/Console.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/Code/VM_ProfileSections.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int32_t kEndOfPathEvent = 8;

// The object's offset turned by the body's angle.
host::PhysVec RotatedOffset(const CPhysicsObject& object, float angle)
{
    // Without an offset the result is (0, 0) and the sine and cosine are saved. An offset of (10,
    // 0) with the body at a quarter turn becomes (0, 10).
    if (!object.HasOffset())
        return {};
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {object.m_offsetX * c - object.m_offsetY * s, object.m_offsetX * s + object.m_offsetY * c};
}

// How many bodies ahead the walks over the poses ask for the memory they will touch: the instances
// lie all over memory, and a walk that waited for each in turn would stall on every one.
constexpr size_t kPrefetchAhead = 8;

// The instance of the body kPrefetchAhead after body i of count, or null.
const CInstance* InstanceAhead(const host::PhysBodyPose* poses, size_t count, size_t i)
{
    // The bound keeps the look-ahead inside the list: with 9 poses, body 0 looks at pose 8 and
    // body 1 already gets null.
    return i + kPrefetchAhead < count ? static_cast<const CInstance*>(poses[i + kPrefetchAhead].user) : nullptr;
}

// True for an instance that must get no more collision events: none at all, destroyed, or waiting
// to be destroyed.
bool Excluded(const CInstance* instance)
{
    return instance == nullptr || (instance->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED)) != 0;
}
} // namespace

bool CRunnerContactListener::WantsContact(const host::PhysFixture* a, const host::PhysFixture* b)
{
    const auto* x = static_cast<const CInstance*>(a->User());
    const auto* y = static_cast<const CInstance*>(b->User());
    if (x == nullptr || y == nullptr)
        return false;
    // One side having an event for the other is enough, because DispatchCollisions raises the
    // event on both.
    return Object_HasEvent(Object_Data(x->m_objectIndex), EVENT_COLLISION, y->m_objectIndex) ||
           Object_HasEvent(Object_Data(y->m_objectIndex), EVENT_COLLISION, x->m_objectIndex);
}

void CRunnerContactListener::Contact(const host::PhysContact& contact)
{
    m_pWorld->m_contacts.Record(contact);
}

void CRunnerContactListener::FixtureGone(host::PhysFixture* fixture)
{
    m_pWorld->RemoveFixtureFromContacts(fixture);
}

void CRunnerContactListener::JointGone(host::PhysJoint* joint)
{
    CPhysicsJoint::Forget(joint);
}

void CRunnerContactListener::ParticleGroupGone(PhysParticleGroup* group)
{
    // The slot is emptied, not erased, because a group's id is its slot index: erasing slot 1 of
    // three would turn id 2 into id 1.
    std::replace(m_pWorld->m_particleGroups.begin(), m_pWorld->m_particleGroups.end(), group,
                 static_cast<PhysParticleGroup*>(nullptr));
}

std::unique_ptr<CPhysicsWorld> CPhysicsWorld::Create(float scale, int32_t updateSpeed)
{
    std::string error;
    std::unique_ptr<host::PhysWorld> kit = host::Phys_CreateWorld({0.0f, 10.0f}, &error);
    if (kit == nullptr) {
        DebugConsole.Output("The physics world cannot be made: %s\n", error.c_str());
        return nullptr;
    }
    return std::make_unique<CPhysicsWorld>(std::move(kit), scale, updateSpeed);
}

CPhysicsWorld::CPhysicsWorld(std::unique_ptr<host::PhysWorld> kit, float scale, int32_t updateSpeed)
    : m_pKit(std::move(kit)), m_updateSpeed(updateSpeed), m_scale(scale)
{
    // m_listener is a member with its own initializer, so it is complete by the time the kit gets
    // its address here. The kit keeps pointing into this object, which must therefore stay at one
    // address.
    m_pKit->SetListener(&m_listener);
    m_particleGroupDef.colour = {0, 0, 0, 0};
    m_particleGroupDef.hasShape = false;
}

std::unique_ptr<CPhysicsWorld> CPhysicsWorld::CopyFrom(const CPhysicsWorld& other)
{
    std::unique_ptr<CPhysicsWorld> world = Create(other.m_scale, other.m_updateSpeed);
    if (world == nullptr)
        return nullptr;
    // Scale and update speed went in through Create; these two have to be carried over by hand. A
    // new setting that a copied world should keep must be added here as well.
    world->m_updateIterations = other.m_updateIterations;
    world->m_pKit->SetGravity(other.m_pKit->Gravity());
    return world;
}

// Takes the world down in a fixed order: instance bodies first, then the links that physics
// objects and joints hold into the kit, then the kit itself. The kit must outlive the first steps
// because they still read its bodies and joints.
CPhysicsWorld::~CPhysicsWorld()
{
    // The instance walk covers just the current room's lists, so it is of use only when this world
    // belongs to that room.
    if (Run_CurrentRoom != nullptr && Run_CurrentRoom->m_pPhysicsWorld.get() == this)
        DestroyInstanceBodies();
    // Bodies of instances elsewhere go with the kit world: their objects are told.
    for (CPhysicsObject* object : m_objects)
        object->Detach();
    m_objects.clear();
    m_offsetObjects = 0;
    for (host::PhysJoint* joint : m_pKit->Joints())
        CPhysicsJoint::Forget(joint);
    // The listener is taken off before the kit goes, so that its teardown cannot call back into a
    // world half destroyed. That is also why the joints are forgotten by hand above.
    m_pKit->SetListener(nullptr);
    m_pKit.reset();
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    m_pKit->SetGravity({x, y});
    if (x != 0.0f || y != 0.0f)
        m_pKit->WakeDynamicBodies();
}

void CPhysicsWorld::DestroyInstanceBodies()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    // Deactivated instances keep their bodies, so both lists are walked. The test on m_pWorld
    // leaves alone a body that lives in another world. The link to the next instance is read after
    // the body is destroyed, so destroying a body must not free its instance.
    for (CInstance* head : {room->m_pActiveHead, room->m_pDeactiveHead})
        for (CInstance* instance = head; instance != nullptr; instance = instance->m_pRoomNext)
            if (CPhysicsObject* object = Physics_ObjectOf(instance); object != nullptr && object->m_pWorld == this)
                Physics_DestroyInstanceBody(instance);
}

void CPhysicsWorld::Update(int32_t fps, bool paths)
{
    ProfilerScope scope(PROFILE_SECTION, PROFILE_PHYSICS_WORLD_UPDATE);
    if (fps <= 0)
        return;
    // Paths run before the pause test, so instances go on following their paths while the physics
    // is paused.
    if (paths)
        UpdatePaths();
    if (m_paused)
        return;
    RecordBodies();
    StepKit(fps);
    SyncInstances();
    DispatchCollisions();
}

void CPhysicsWorld::UpdatePaths()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr;) {
        // Taken before the end-of-path event, whose script may change the room's list.
        CInstance* next = instance->m_pRoomNext;
        if (instance->m_pPathAndTimeline != nullptr && instance->GetPathIndex() >= 0) {
            const bool ended = instance->UpdatePath();
            if (ended)
                PerformInstanceEvent(instance, instance, EVENT_OTHER, kEndOfPathEvent);
            // Looked up after the event, since the script may have destroyed the body or made a
            // new one.
            CPhysicsObject* object = Physics_ObjectOf(instance);
            // Static and kinematic bodies are carried along with the path; a dynamic body is left
            // to the solver. The position goes from pixels to metres: x 200 at scale 0.1 puts the
            // body at 20.
            if (object != nullptr && object->m_pBody != nullptr && object->m_pBody->Type() != host::PHYS_DYNAMIC)
                object->SetPosition(instance->m_x * m_scale, instance->m_y * m_scale);
        }
        instance = next;
    }
}

void CPhysicsWorld::RecordBodies()
{
    // Only while some instance is marked destroyed can one still have a body here.
    if (g_DestroyedCount > 0) {
        // Collected first and destroyed afterwards, because destroying a body changes the very
        // list of bodies being walked.
        std::vector<CInstance*> destroyed;
        for (const host::PhysBodyPose& pose : m_poses.Read(*m_pKit)) {
            auto* instance = static_cast<CInstance*>(pose.user);
            if (instance != nullptr && instance->m_pPhysicsObject != nullptr &&
                (instance->m_instanceFlags & INSTANCE_DESTROYED) != 0)
                destroyed.push_back(instance);
        }
        for (CInstance* instance : destroyed)
            Physics_DestroyInstanceBody(instance);
    }
    // Unless a script moved, made or destroyed a body since, these are the poses the last step's
    // instance update read.
    m_poses.Read(*m_pKit);
    // Must come after the read and before the kit steps: these are the poses that
    // StorePreviousPositions later writes into the physics objects.
    m_poses.KeepStart();
}

void CPhysicsWorld::StorePreviousPositions()
{
    const std::vector<host::PhysBodyPose>* start = m_poses.TakeStart();
    // Null means there is nothing to store, as when an earlier call since the last step has done
    // it.
    if (start == nullptr)
        return;
    // Every body in the list is still there: any that goes stores these first.
    for (const host::PhysBodyPose& pose : *start) {
        const auto* instance = static_cast<const CInstance*>(pose.user);
        if (instance == nullptr)
            continue;
        if (auto* object = static_cast<CPhysicsObject*>(instance->m_pPhysicsObject)) {
            object->m_previousX = pose.position.x;
            object->m_previousY = pose.position.y;
        }
    }
}

void CPhysicsWorld::StepKit(int32_t fps)
{
    // Each kit step clears the forces it applied; without a step they are dropped all the same.
    if (m_updateSpeed <= 0 || fps <= 0) {
        m_pKit->ClearForces();
        return;
    }
    // The kit steps add up to one game step of 1 / fps seconds, in pieces of at most 1 /
    // m_updateSpeed. With update speed 60 at 24 fps, n starts at 2.5: two steps of 1/60 and one of
    // 0.5/60 make 1/24. With update speed 30 at 60 fps, n is 0.5 and a single step of 1/60 runs.
    const float step = 1.0f / static_cast<float>(m_updateSpeed);
    for (float n = static_cast<float>(m_updateSpeed) / static_cast<float>(fps); n > 0.0f; n -= 1.0f) {
        const float dt = n > 1.0f ? step : n * step;
        m_pKit->Step(dt, m_updateIterations, m_updateIterations);
        // Particles move after the bodies and by the same dt, so they meet the bodies where this
        // kit step left them.
        if (m_pParticles != nullptr)
            m_pParticles->Step(dt, m_pKit->Gravity(), m_pKit->ParticleCollider(), &m_listener);
    }
}

PhysParticleSystem& CPhysicsWorld::Particles()
{
    if (m_pParticles == nullptr)
        m_pParticles = std::make_unique<PhysParticleSystem>();
    return *m_pParticles;
}

void CPhysicsWorld::SyncInstances()
{
    const std::vector<host::PhysBodyPose>& now = m_poses.Read(*m_pKit);
    // Without offsets no object is read: one cache line less for each body.
    const bool offsets = m_offsetObjects > 0;
    const host::PhysBodyPose* poses = now.data();
    const size_t count = now.size();
    for (size_t i = 0; i < count; ++i) {
        // What placing an instance writes: its flags, its pose and its link for the collision tree.
        if (const CInstance* ahead = InstanceAhead(poses, count, i)) {
            // The second argument, 1, asks for the line ready for writing, as SetPose is about to
            // change it.
            __builtin_prefetch(&ahead->m_instanceFlags, 1);
            __builtin_prefetch(&ahead->m_x, 1);
            __builtin_prefetch(&ahead->m_pendingLink, 1);
        }
        const host::PhysBodyPose& pose = poses[i];
        auto* instance = static_cast<CInstance*>(pose.user);
        if (instance == nullptr)
            continue;
        const auto* object = static_cast<const CPhysicsObject*>(instance->m_pPhysicsObject);
        if (object == nullptr)
            continue;
        const host::PhysVec p = pose.position;
        const float a = pose.angle;
        const host::PhysVec offset = offsets ? RotatedOffset(*object, a) : host::PhysVec{};
        // The body position is divided by the scale to give pixels, and the offset, already in
        // pixels, is added after that. The angle changes sign as well as unit. A body at x 5 with
        // scale 0.1, a quarter turn and offset (10, 0) gives x 50, y raised by 10 and an angle of
        // -90.
        instance->SetPose(p.x / m_scale + offset.x, p.y / m_scale + offset.y, -a * 180.0f / PHYSICS_PI);
    }
}

void CPhysicsWorld::DispatchCollisions()
{
    // Popping straight into m_currentContact lets scripts read the running contact, and lets
    // RemoveFixtureFromContacts clear its fixtures while the events run.
    PhysicsContactRecord& record = m_currentContact;
    m_hasCurrentContact = false;
    while (m_contacts.Pop(record)) {
        if (record.fixtureA == nullptr || record.fixtureB == nullptr)
            continue;
        // Both instances are read out before any event, because a script that destroys a fixture
        // sets the record's pointer to null.
        auto* a = static_cast<CInstance*>(record.fixtureA->User());
        auto* b = static_cast<CInstance*>(record.fixtureB->User());
        // CurrentContactFor answers only between this line and the reset below. Outside that span
        // the record holds an old contact.
        m_hasCurrentContact = true;
        if (!Excluded(a) && !Excluded(b)) {
            // Each side gets the event numbered by the other's object type.
            PerformInstanceEvent(a, b, EVENT_COLLISION, b->m_objectIndex);
            PerformInstanceEvent(b, a, EVENT_COLLISION, a->m_objectIndex);
        }
        m_hasCurrentContact = false;
    }
}

const PhysicsContactRecord* CPhysicsWorld::CurrentContactFor(const CInstance* instance) const
{
    if (!m_hasCurrentContact || instance == nullptr)
        return nullptr;
    const PhysicsContactRecord& r = m_currentContact;
    // The null tests matter in mid-event: a fixture destroyed by the first event no longer counts,
    // while the other side is still found.
    const bool involved = (r.fixtureA != nullptr && r.fixtureA->User() == instance) ||
                          (r.fixtureB != nullptr && r.fixtureB->User() == instance);
    return involved ? &r : nullptr;
}

void CPhysicsWorld::RemoveFixtureFromContacts(const host::PhysFixture* fixture)
{
    m_contacts.RemoveFixture(fixture);
    // Done whether or not a contact is running, so the record never keeps the address of a fixture
    // that has gone.
    if (m_currentContact.fixtureA == fixture)
        m_currentContact.fixtureA = nullptr;
    if (m_currentContact.fixtureB == fixture)
        m_currentContact.fixtureB = nullptr;
}

void CPhysicsWorld::DrawDebug(uint32_t scriptFlags)
{
    const uint32_t flags = CPhysicsDebugRender::KitFlags(scriptFlags);
    m_pKit->Draw(m_debugRender, flags);
    // The particles belong to this class and not to the kit, so the kit's own drawing leaves them
    // out. Positions and colours are parallel arrays of Count() entries.
    if ((flags & host::PHYS_DRAW_SHAPES) != 0 && m_pParticles != nullptr && m_pParticles->Count() > 0)
        m_debugRender.Particles(m_pParticles->Positions().data(), m_pParticles->Radius(),
                                m_pParticles->Colours().data(), m_pParticles->Count());
}

CPhysicsWorld* Physics_CurrentWorld()
{
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_pPhysicsWorld.get() : nullptr;
}
