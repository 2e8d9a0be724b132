/*
 * Builds the room the physics benchmarks step. The constructor sets up hooks, object types,
 * collision events and a gravity-free world, in that order, and makes the room the current one;
 * FillBoxes then adds a wall and moving boxes through Add, which records every instance so that
 * the destructor can hand them back with the room. Positions given to Add are in pixels, while
 * fixture shapes are in world units, a tenth of a pixel count.
 */
#include "physics/PhysicsScene.h"

#include "common/SceneTeardown.h"

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

PhysicsScene::PhysicsScene()
{
    Physics_InstallHooks();
    Object_InitTable();
    for (int32_t i = 0; i < kObjects; ++i)
        Object_Data(Object_Add())->m_usesPhysics = true;
    // All 64 ordered pairs, a type with itself included, because boxes 0 and 8 share type 0 and
    // can meet.
    for (int32_t i = 0; i < kObjects; ++i)
        for (int32_t j = 0; j < kObjects; ++j) {
            auto* event = new CEvent();
            event->m_owner = i;
            Object_Data(i)->m_events.Insert(Event_Key(EVENT_COLLISION, j), event);
        }
    Create_Object_Lists();
    m_room = new CRoom();
    Run_CurrentRoom = m_room;
    Collision_RebuildTree(true);
    // The scale of 0.1 is the one FillBoxes applies by hand to its chain points, so the two must
    // change together.
    m_room->m_pPhysicsWorld.reset(CPhysicsWorld::Create(0.1f, 60).release());
    if (m_room->m_pPhysicsWorld == nullptr) {
        std::fprintf(stderr, "the physics kit could not be loaded\n");
        std::exit(1);
    }
    m_room->m_pPhysicsWorld->SetGravity(0.0f, 0.0f);
}

PhysicsScene::~PhysicsScene()
{
    EndBenchScene(m_instances, m_room);
}

CPhysicsWorld& PhysicsScene::World()
{
    return *m_room->m_pPhysicsWorld;
}

CInstance* PhysicsScene::Add(float x, float y, int32_t object)
{
    CInstance* instance = m_room->CreateInstanceDepth(x, y, 0, object);
    m_instances.push_back(instance);
    return instance;
}

void PhysicsScene::FillBoxes(int64_t n)
{
    // The smallest square grid that holds n: 1,000 boxes give side 32 and extent 544. Box centres
    // then run from 24 to 520, leaving 24 pixels to the wall on both sides.
    const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float extent = static_cast<float>(side) * 16.0f + 32.0f;
    CPhysicsFixture wall;
    wall.definition = PhysicsFixture_DefaultDefinition();
    wall.SetChainShape(true);
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {extent, 0.0f}, {extent, extent}, {0.0f, extent}})
        wall.AddPoint(x * 0.1f, y * 0.1f);
    wall.definition.restitution = 1.0f;
    World().BindFixture(&wall, Add(0, 0, 0), 0, 0, false);
    CPhysicsFixture box;
    box.definition = PhysicsFixture_DefaultDefinition();
    box.SetBoxShape(0.4f, 0.4f);
    box.definition.density = 1.0f;
    box.definition.restitution = 1.0f;
    box.definition.friction = 0.0f;
    // A fixed seed gives the same speeds on each run, so timings compare like with like.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> speed(-3.0f, 3.0f);
    for (int64_t i = 0; i < n; ++i) {
        // Column, then row: with side 32, box 33 lands at (40, 40) as type 1.
        CInstance* instance = Add(24.0f + static_cast<float>(i % side) * 16.0f,
                                  24.0f + static_cast<float>(i / side) * 16.0f, static_cast<int32_t>(i % kObjects));
        World().BindFixture(&box, instance, 0, 0, false);
        // The body is reached through the instance's physics object, so this has to follow
        // BindFixture.
        Physics_ObjectOf(instance)->m_pBody->SetLinearVelocity({speed(rng), speed(rng)});
    }
}
