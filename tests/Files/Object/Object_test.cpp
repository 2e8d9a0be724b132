/*
 * Covers object records: how they load from a generated game file, how events pass from parents to
 * children and collision targets, and how deletion and damaged files are handled. Tests describe
 * objects as entries, tie their events to code given to the InstanceGame constructor, call Load
 * and inspect the records through Object_Data. The per-event lists and collision pairs are global
 * and are built by Create_Object_Lists, so tests that read them call it after loading.
 */
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "support/GameFileReader.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// A parent of -1 means none. Any other value is a position in game.objects, since that position
// becomes the object's index.
ObjectEntry Named(const char* name, int32_t parent = -1)
{
    ObjectEntry entry;
    entry.name = name;
    entry.parent = parent;
    return entry;
}

// Returns false both when the event has no list and when the list lacks the object, so tests that
// care about the difference fetch the list themselves.
bool Listed(int32_t type, int32_t subtype, int32_t index)
{
    const ObjectEventList* list = Object_GetEventList(type, subtype);
    if (list == nullptr)
        return false;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] == index)
            return true;
    return false;
}
} // namespace

TEST(Objects, LoadTheirFieldsAndTheInternalObject)
{
    InstanceGame game;
    ObjectEntry wall = Named("obj_wall");
    // The loader has to strip the top bit, so that 0x80000003 is read as sprite 3.
    wall.sprite = 0x80000003u; // the marker bit over sprite 3
    wall.visible = false;
    wall.solid = true;
    wall.persistent = true;
    wall.managed = true;
    wall.depth = -20;
    wall.mask = 5;
    wall.usesPhysics = true;
    wall.friction = 0.7f;
    wall.vertices = {{1, 2}, {3, 4}};
    // The empty entry leaves a hole at index 1, so the last object keeps index 2.
    game.objects = {wall, std::nullopt, Named("obj_hole_after")};
    ASSERT_TRUE(game.Load());
    const CObject* o = Object_Data(0);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->m_pName, "obj_wall");
    EXPECT_EQ(o->m_spriteIndex, 3);
    EXPECT_EQ(Object_SpriteMarker, 0x80000000u);
    // The visible bit is part of the mask but not of the expected value, so this also proves that
    // it was left clear.
    EXPECT_EQ(o->m_flags & (OBJECT_VISIBLE | OBJECT_SOLID | OBJECT_PERSISTENT | OBJECT_MANAGED),
              OBJECT_SOLID | OBJECT_PERSISTENT | OBJECT_MANAGED);
    EXPECT_TRUE(g_ManagedObjectExists);
    EXPECT_EQ(o->m_depth, -20);
    EXPECT_EQ(o->m_maskIndex, 5);
    EXPECT_TRUE(o->m_usesPhysics);
    EXPECT_FLOAT_EQ(o->m_friction, 0.7f);
    ASSERT_EQ(o->m_vertexCount, 2);
    // Vertices are stored flat as x, y pairs, so element 3 is the y of the second point.
    EXPECT_EQ(o->m_pPhysicsVertices[3], 4.0f);
    // A hole still counts; the internal object takes the index after every slot.
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_EQ(g_ObjectCount, 4);
    EXPECT_EQ(g_InternalObjectIndex, 3);
    EXPECT_STREQ(Object_GetName(3), "__KKInternalObject__3");
    EXPECT_EQ(Object_FindByName("obj_hole_after"), 2);
    // Both names start with "obj", so this shows that the lookup compares whole names.
    EXPECT_EQ(Object_FindByName("obj"), -1);
    // An added object takes the next free index at the end and a generated name, while
    // g_InternalObjectIndex stays on the one made by the load.
    EXPECT_EQ(Object_Add(), 4);
    EXPECT_STREQ(Object_GetName(4), "__KKInternalObject__4");
    EXPECT_EQ(g_InternalObjectIndex, 3);
}

TEST(Objects, PhysicsBlockFollowsTheDataVersion)
{
    struct Case {
        uint32_t version;
        float friction;
        bool awake;
        int32_t vertices;
    };
    // The entry asks for friction 0.9, not awake and one vertex each time. Version 5 takes none of
    // it and leaves zeros. Version 8 reads the vertex but uses 0.2 and awake in place of the other
    // two. Version 17 reads everything.
    const Case cases[] = {{5, 0.0f, false, 0}, {8, 0.2f, true, 1}, {17, 0.9f, false, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        InstanceGame game;
        game.formatVersion = k.version;
        ObjectEntry o = Named("o");
        o.friction = 0.9f;
        o.awake = false;
        o.vertices = {{7, 8}};
        // A second object shows that the next record is still found, whichever layout the first
        // one had.
        ObjectEntry after = Named("after");
        game.objects = {o, after};
        ASSERT_TRUE(game.Load());
        EXPECT_FLOAT_EQ(Object_Data(0)->m_friction, k.friction);
        EXPECT_EQ(Object_Data(0)->m_awake, k.awake);
        ASSERT_EQ(Object_Data(0)->m_vertexCount, k.vertices);
        if (k.vertices > 0) {
            EXPECT_EQ(Object_Data(0)->m_pPhysicsVertices[0], 7.0f);
        }
        EXPECT_STREQ(Object_GetName(1), "after");
    }
}

TEST(Objects, ChildrenInheritTheNearestDefinition)
{
    InstanceGame game(ZasmLogEntry("a_create", 1) + ZasmLogEntry("a_draw", 2) + ZasmLogEntry("b_draw", 3));
    ObjectEntry a = Named("A");
    a.events = {game.Event(EVENT_CREATE, 0, "a_create"), game.Event(EVENT_DRAW, 0, "a_draw")};
    ObjectEntry b = Named("B", 0);
    b.events = {game.Event(EVENT_DRAW, 0, "b_draw")};
    ObjectEntry c = Named("C", 1);
    // Index 42 does not exist. Such a parent is dropped, and the object loads with a null parent
    // instead of failing the game.
    ObjectEntry orphan = Named("Orphan", 42);
    game.objects = {a, b, c, orphan};
    ASSERT_TRUE(game.Load());
    const CObject* objA = Object_Data(0);
    const CObject* objC = Object_Data(2);
    EXPECT_EQ(objC->m_pParent, Object_Data(1));
    EXPECT_TRUE(objC->IsDescendantOf(0));
    EXPECT_FALSE(Object_Data(0)->IsDescendantOf(2));
    EXPECT_EQ(Object_Data(3)->m_pParent, nullptr);
    // C's map holds A's Create record itself, owned by A; its Draw is B's.
    EXPECT_EQ(objC->GetEvent(EVENT_CREATE, 0), objA->GetEvent(EVENT_CREATE, 0));
    EXPECT_EQ(objC->GetEvent(EVENT_CREATE, 0)->m_owner, 0);
    EXPECT_EQ(objC->GetEvent(EVENT_DRAW, 0)->m_owner, 1);
    // GetEvent sees inherited entries while GetOwnEvent answers for events the object defines
    // itself. C defines none.
    EXPECT_EQ(objC->GetOwnEvent(EVENT_CREATE, 0), nullptr);
    EXPECT_NE(Object_Data(1)->GetOwnEvent(EVENT_DRAW, 0), nullptr);
    // The step lists hold every object that has the event, inherited or not, in index order.
    Create_Object_Lists();
    const ObjectEventList* create = Object_GetEventList(EVENT_CREATE, 0);
    ASSERT_NE(create, nullptr);
    // A, B and C have a create event, two of them by inheritance. Orphan has none and must not be
    // listed.
    ASSERT_EQ(create->count, 3);
    EXPECT_EQ(create->items[2], 2);
    EXPECT_FALSE(Listed(EVENT_CREATE, 0, 3));
    // Alarm 12 has a list that stays empty; key codes above 128 and collisions have none.
    ASSERT_NE(Object_GetEventList(EVENT_ALARM, 12), nullptr);
    EXPECT_EQ(Object_GetEventList(EVENT_ALARM, 12)->count, 0);
    EXPECT_EQ(Object_GetEventList(EVENT_KEYPRESS, 129), nullptr);
    EXPECT_EQ(Object_GetEventList(EVENT_COLLISION, 0), nullptr);
    // Dropping the inherited events and inheriting again gives the same map.
    CObject* mutableC = Object_Data(2);
    // C has no events of its own, so its map is empty until they are inherited again.
    mutableC->RemoveInheritedEvents();
    EXPECT_EQ(mutableC->GetEvent(EVENT_DRAW, 0), nullptr);
    mutableC->InheritParentEvents();
    EXPECT_EQ(mutableC->GetEvent(EVENT_DRAW, 0)->m_owner, 1);
}

TEST(Objects, CollisionEventsReachTheDescendantsOfTheirTarget)
{
    InstanceGame game(ZasmLogEntry("x_hit_wall", 1) + ZasmLogEntry("x_hit_w1", 2) + ZasmLogEntry("y_hit", 3));
    // 0 X, 1 W, 2 W1 (child of W), 3 W2 (child of W1), 4 Y (collides with X), 5 Z (child of X).
    ObjectEntry x = Named("X");
    // The subtype of a collision event is the index of the object collided with, here 1 for W.
    x.events = {game.Event(EVENT_COLLISION, 1, "x_hit_wall")};
    ObjectEntry y = Named("Y");
    y.events = {game.Event(EVENT_COLLISION, 0, "y_hit")};
    game.objects = {x, Named("W"), Named("W1", 1), Named("W2", 2), y, Named("Z", 0)};
    ASSERT_TRUE(game.Load());
    const CObject* objX = Object_Data(0);
    CEvent* wall = objX->GetEvent(EVENT_COLLISION, 1);
    // The descendants of W share the very same record; these are pointer comparisons, so a copy
    // would fail.
    EXPECT_EQ(objX->GetEvent(EVENT_COLLISION, 2), wall);
    EXPECT_EQ(objX->GetEvent(EVENT_COLLISION, 3), wall);
    // The child inherits its parent's collision events.
    EXPECT_EQ(Object_Data(5)->GetEvent(EVENT_COLLISION, 1), wall);
    Create_Object_Lists();
    // The flag is expected on both sides: on X, which holds the event, and on W, which is merely
    // its target.
    EXPECT_NE(objX->m_flags & OBJECT_COLLISION_EVENTS, 0u);
    EXPECT_NE(Object_Data(1)->m_flags & OBJECT_COLLISION_EVENTS, 0u);
    // Managed or physics objects are absent, but the feature flags of a current game ask for pairs.
    EXPECT_TRUE(Object_HasCollisionPair(1, 0));
    // Both pairs are asked for with the target first and the holder of the event second. Y and W
    // have no event for each other, so that pair is absent.
    EXPECT_TRUE(Object_HasCollisionPair(0, 4));
    EXPECT_FALSE(Object_HasCollisionPair(4, 1));
    // The shutdown forgets the pairs.
    ASSERT_GT(Object_CollisionPairCount(), 0);
    // The count was checked to be above zero first, so reaching zero is a real change.
    CollisionPairs_Free();
    EXPECT_EQ(Object_CollisionPairCount(), 0);
    EXPECT_FALSE(Object_HasCollisionPair(1, 0));

    // With its own event for W1, X keeps it for W1, and W2 (W1's child) gets that one rather than
    // the event for W.
    InstanceGame own(ZasmLogEntry("x_hit_wall", 1) + ZasmLogEntry("x_hit_w1", 2));
    ObjectEntry x2 = Named("X");
    x2.events = {own.Event(EVENT_COLLISION, 1, "x_hit_wall"), own.Event(EVENT_COLLISION, 2, "x_hit_w1")};
    own.objects = {x2, Named("W"), Named("W1", 1), Named("W2", 2)};
    ASSERT_TRUE(own.Load());
    EXPECT_EQ(Object_Data(0)->GetEvent(EVENT_COLLISION, 2)->m_owner, 0);
    EXPECT_NE(Object_Data(0)->GetEvent(EVENT_COLLISION, 2), Object_Data(0)->GetEvent(EVENT_COLLISION, 1));
    // The nearest ancestor wins: W2 is a child of W1, so it takes the W1 event although W also has
    // one.
    EXPECT_EQ(Object_Data(0)->GetEvent(EVENT_COLLISION, 3), Object_Data(0)->GetEvent(EVENT_COLLISION, 2));
}

TEST(Objects, ParentCyclesAreBrokenAndDeletionLeavesNothingDangling)
{
    InstanceGame game(ZasmLogEntry("a_create", 1));
    ObjectEntry a = Named("A", 1);
    a.events = {game.Event(EVENT_CREATE, 0, "a_create")};
    game.objects = {a, Named("B", 0), Named("C", 0)};
    ASSERT_TRUE(game.Load());
    // A names B and B names A: one of the two links is refused, so walks up the parents end.
    const bool aUnderB = Object_Data(0)->m_pParent != nullptr;
    const bool bUnderA = Object_Data(1)->m_pParent != nullptr;
    // Exactly one link survives, and the test does not care which. Keeping both would make a walk
    // up the parents endless.
    EXPECT_NE(aUnderB, bUnderA);
    EXPECT_EQ(Object_Data(2)->GetEvent(EVENT_CREATE, 0), Object_Data(0)->GetEvent(EVENT_CREATE, 0));
    CInstance* c = Command_CreateInstanceDepth(2, 0, 0, 0);
    // Creating the instance runs the create event that C inherits from A, which logs 1.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{1}));
    // Deleting A takes its events out of C's map and its record out of C's instances' way.
    EXPECT_TRUE(Object_Delete(0));
    // After the deletion C must hold neither the event nor a parent pointer, since both belonged
    // to A's record.
    EXPECT_FALSE(Object_Exists(0));
    EXPECT_EQ(Object_Data(2)->GetEvent(EVENT_CREATE, 0), nullptr);
    EXPECT_EQ(Object_Data(2)->m_pParent, nullptr);
    // Empties the log, so that the check below sees the second run alone. The instance still
    // exists, but its create event is gone.
    TestLog().clear();
    PerformInstanceEvent(c, c, EVENT_CREATE, 0);
    EXPECT_TRUE(TestLog().empty());
}

TEST(Objects, InstancesJoinTheListsOfTheirObjectAndItsAncestors)
{
    InstanceGame game;
    game.objects = {Named("A"), Named("B", 0), Named("C", 1)};
    ASSERT_TRUE(game.Load());
    CInstance* b = Command_CreateInstanceDepth(1, 0, 0, 0);
    CInstance* c = Command_CreateInstanceDepth(2, 0, 0, 0);
    EXPECT_EQ(Object_Data(0)->m_instances.Count(), 0);
    // The descendant list of an object takes in its own instances too: B counts both b and c,
    // while A counts the same two without having one of its own.
    EXPECT_EQ(Object_Data(0)->m_descendantInstances.Count(), 2);
    EXPECT_EQ(Object_Data(1)->m_descendantInstances.Count(), 2);
    EXPECT_EQ(Object_Data(2)->m_instances.Head()->value, c);
    // Leaves the lists of every ancestor as well as its own, and clears the object pointer.
    c->RemoveFromLists();
    EXPECT_EQ(c->m_pObject, nullptr);
    EXPECT_EQ(Object_Data(0)->m_descendantInstances.Count(), 1);
    EXPECT_EQ(Object_Data(0)->m_descendantInstances.Head()->value, b);
    // Marking starts at A and has to pass through B to reach C, so it covers more than direct
    // children.
    Object_MarkCollisionTree(Object_Data(0));
    EXPECT_NE(Object_Data(2)->m_flags & OBJECT_IN_COLLISION_TREE, 0u);
}

TEST(Objects, BrokenChunksFailTheLoadWithoutReadingPastTheFile)
{
    InstanceGame game(ZasmLogEntry("a_create", 1));
    ObjectEntry a = Named("A");
    a.vertices = {{1, 2}};
    a.events = {game.Event(EVENT_CREATE, 0, "a_create"), game.Event(EVENT_STEP, 0, "a_create")};
    game.objects = {a};
    ASSERT_TRUE(game.Load());
    // An intact image serves as the base. Each case below damages one field in a fresh copy, so a
    // failure points to that field.
    const std::vector<uint8_t> good = game.Bytes();
    const GameFileReader reader(good);
    ASSERT_TRUE(reader.Has("OBJT"));
    const uint32_t body = reader.Get("OBJT").body;
    uint32_t entry = 0;
    // The chunk body starts with the object count, followed by the offsets of the entries. This
    // reads the offset of the first one, and memcpy avoids an unaligned access.
    std::memcpy(&entry, &good[body + 4], 4);
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"object count", body, 0x40000000u},
        {"entry offset", body + 4, 0x7FFFFFF0u},
        {"name offset", entry, 0xFFFFFFF0u},
        {"vertex count", entry + 68, 0x10000000u},
        {"negative vertex count", entry + 68, 0xFFFFFFFFu},
        {"event type count", entry + 92, 0x20000000u},
        {"event list offset", entry + 96, 0xFFFFFF00u},
    };
    // A rejected file must leave the object table empty, not half filled or still holding the
    // objects of the previous load.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[k.at], &k.value, 4);
        EXPECT_FALSE(game.LoadBytes(bad));
        EXPECT_EQ(g_ObjectCount, 0);
        EXPECT_EQ(Object_Data(0), nullptr);
    }
    // Every event record and action list points inside the file; cut each pointer in turn.
    uint32_t typeTable = 0;
    std::memcpy(&typeTable, &good[entry + 96], 4);
    uint32_t createEvent = 0;
    std::memcpy(&createEvent, &good[typeTable + 4], 4);
    for (uint32_t at : {typeTable + 4, createEvent + 8}) {
        std::vector<uint8_t> bad = good;
        // The file size is the first offset outside the file, the smallest value that must be
        // refused. A check that is off by one would let it through.
        const uint32_t past = static_cast<uint32_t>(good.size());
        std::memcpy(&bad[at], &past, 4);
        EXPECT_FALSE(game.LoadBytes(bad));
    }
    // Loading the intact image once more shows that the failed attempts left nothing behind that
    // blocks a later load.
    EXPECT_TRUE(game.LoadBytes(good));
    EXPECT_NE(Object_Data(0)->GetEvent(EVENT_STEP, 0), nullptr);
}
