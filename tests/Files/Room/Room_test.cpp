/*
 * Checks how a room keeps, loads, copies and tears down its instances, tiles and backgrounds. Most
 * tests build a small game in memory with InstanceGame, load it, act on its room or on a CRoom of
 * their own, then compare the linked lists, the id map and the event log with expected values. The
 * objects' events name code that LoggedCode supplies, so a game that uses AddObjects is built with
 * that code and loaded before anything is created. Several tests also set game-wide state, such as
 * the current room, the carried instances and the confirmed frame, and put it back before they
 * end.
 */
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileReader.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
// Reads the live m_depth of the instances in link order. After a direct write to m_depth these
// values need not ascend, because the list is ordered by the depth recorded at insertion.
std::vector<float> Depths(const CRoom* room)
{
    std::vector<float> depths;
    for (const CInstance* i = room->m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        depths.push_back(i->m_depth);
    return depths;
}

// Returns the instances themselves in link order, so a comparison checks identity as well as
// order, even among equal depths.
std::vector<CInstance*> Active(const CRoom* room)
{
    std::vector<CInstance*> list;
    for (CInstance* i = room->m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        list.push_back(i);
    return list;
}

// Instances of object 0 made in the room at the depths, in that order.
std::vector<CInstance*> MakeAtDepths(CRoom* room, std::initializer_list<int32_t> depths)
{
    std::vector<CInstance*> made;
    // The third argument is the depth and the last the object index. made[i] belongs to the i-th
    // depth given, wherever the instance lands in the active list.
    for (int32_t depth : depths)
        made.push_back(room->CreateInstanceDepth(0, 0, depth, 0));
    return made;
}

// Three object types (A, B and a persistent C) with logged Create, Destroy and Clean Up events.
InstanceGame& AddObjects(InstanceGame& game)
{
    // The position in this list is the object index the tests pass: A is 0, B is 1 and C is 2.
    for (const char* name : {"A", "B", "C"}) {
        ObjectEntry object;
        object.name = name;
        object.persistent = std::string(name) == "C";
        // The third argument is the name of a code entry, so these names must match the ones in
        // LoggedCode.
        object.events = {game.Event(EVENT_CREATE, 0, "create"), game.Event(EVENT_DESTROY, 0, "destroy"),
                         game.Event(EVENT_CLEANUP, 0, "cleanup")};
        game.objects.push_back(object);
    }
    return game;
}

// Gives each code entry its own number in the log, so a test can read which events ran and in what
// order: 2 then 3 means Destroy followed by Clean Up.
std::string LoggedCode()
{
    return ZasmLogEntry("create", 1) + ZasmLogEntry("destroy", 2) + ZasmLogEntry("cleanup", 3) +
           ZasmLogEntry("room_code", 9);
}

// The three records differ on purpose: 100005 is plain, 100006 has object -1 and so makes no
// instance, and 100007 has its own scale, image, colour and angle. Starting the room therefore
// makes at most two instances.
RoomEntry RoomWithRecords()
{
    RoomEntry room;
    room.name = "rm_start";
    room.caption = "Start";
    room.width = 800;
    room.height = 600;
    room.speed = 60;
    room.instances = {RoomInstanceEntry{10, 20, 0, 100005}, RoomInstanceEntry{30, 40, -1, 100006},
                      RoomInstanceEntry{50, 60, 1, 100007, -1, 2.0f, 3.0f, 0.5f, 2, 0x80112233u, 45.0f}};
    room.tiles = {RoomTileEntry{5, 6, 0, 1, 2, 16, 8, 100, 10000005, 1.0f, 1.0f, 0x40ABCDEFu}};
    return room;
}
} // namespace

// Removal has to match the instance and not just its id, since two instances can hold the same id
// for a while. The neighbour's id lies exactly one bucket count away, to show that removals leave
// other ids alone.
TEST(RoomIdMap, RemovesTheInstanceItselfWhenTwoShareAnId)
{
    InstanceGame game;
    ASSERT_TRUE(game.Load());
    auto* first = new CInstance(0, 0, 100042, -1, false);
    auto* second = new CInstance(0, 0, 100042, -1, false);
    auto* neighbour = new CInstance(0, 0, 100042 + INSTANCE_ID_MAP_BUCKETS, -1, false);
    InstanceIdMap_Add(first);
    InstanceIdMap_Add(neighbour);
    InstanceIdMap_Add(second);
    EXPECT_EQ(Instance_FindByID(100042), first);
    InstanceIdMap_Remove(second);
    EXPECT_EQ(Instance_FindByID(100042), first);
    EXPECT_EQ(Instance_FindByID(100042 + INSTANCE_ID_MAP_BUCKETS), neighbour);
    // Adding second again puts it behind first, so removing first now tests the opposite case: the
    // front one of the two goes and the id must lead to the other.
    InstanceIdMap_Add(second);
    InstanceIdMap_Remove(first);
    delete first; // its node is gone: the map must not hand it out
    EXPECT_EQ(Instance_FindByID(100042), second);
    InstanceIdMap_Remove(second);
    // Removing an instance that is no longer in the map changes nothing; the count below stays at
    // 1, the neighbour.
    InstanceIdMap_Remove(second);
    EXPECT_EQ(Instance_FindByID(100042), nullptr);
    EXPECT_EQ(InstanceIdMap_Count(), 1);
    InstanceIdMap_Remove(neighbour);
    delete second;
    delete neighbour;
}

TEST(Room, ActiveListRunsByListDepthWithEqualDepthsInCreationOrder)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    // Depths 0, 0, -10, 5 give the list -10, 0, 0, 5: the lowest depth comes first, and the second
    // 0 goes behind the first.
    const std::vector<CInstance*> made = MakeAtDepths(game.room, {0, 0, -10, 5});
    EXPECT_EQ(Active(game.room), (std::vector<CInstance*>{made[2], made[0], made[1], made[3]}));
    EXPECT_EQ(game.room->m_activeCount, 4);
    // A depth changed outside the depth-change pass keeps the place; later insertions compare
    // against the depth recorded when it was placed.
    made[3]->m_depth = -100.0f;
    // Depth 4 is compared with the 5 recorded for made[3], not with its present -100, so the new
    // instance lands at index 3, right in front of made[3].
    CInstance* late = game.room->CreateInstanceDepth(0, 0, 4, 0);
    EXPECT_EQ(Active(game.room).back(), made[3]);
    EXPECT_EQ(Active(game.room)[3], late);
    CInstance* nan = game.room->CreateInstance(0, 0, 0);
    nan->m_depth = std::numeric_limits<float>::quiet_NaN();
    // The instance is already linked by its creation, so it must be taken out before it is
    // inserted again. NaN compares false with any number, and the insertion is expected to place
    // it at the head.
    game.room->UnlinkInstance(nan);
    game.room->InsertActive(nan);
    EXPECT_EQ(game.room->m_pActiveHead, nan);
    for (CInstance* instance : made)
        EXPECT_EQ(Instance_FindByID(instance->m_id), instance);
    EXPECT_TRUE(TestLog().empty()); // no event runs in the room's own creation
}

TEST(Room, InsertingInFrontOfEqualDepthsPassesThemAndNoOther)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    const std::vector<CInstance*> made = MakeAtDepths(game.room, {0, 0, -10, 5});
    // Each inserted alone into the list -10, 0, 0, 5: the entry it lands right in front of.
    struct Case {
        float depth;
        CInstance* next;
    };
    // Depth 0 must stop in front of made[0], the first of the two zeros, and not between them.
    // Depth 10 passes the whole list and has no next entry, while NaN goes to the head, as in the
    // default mode.
    const Case cases[] = {
        {0.0f, made[0]},   {5.0f, made[3]},  {-10.0f, made[2]},
        {-20.0f, made[2]}, {10.0f, nullptr}, {std::numeric_limits<float>::quiet_NaN(), made[2]},
    };
    // One instance serves all the cases. Creation links it, so each round unlinks it before
    // changing its depth, and the count is back at 5 after each insertion.
    CInstance* inserted = game.room->CreateInstance(0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        game.room->UnlinkInstance(inserted);
        inserted->m_depth = c.depth;
        game.room->InsertActive(inserted, CRoom::EqualDepth::InFront);
        EXPECT_EQ(inserted->m_pRoomNext, c.next);
        EXPECT_EQ(game.room->m_activeCount, 5);
        std::vector<CInstance*> rest = Active(game.room);
        // With the inserted instance taken out, the other four must still stand in their first
        // order.
        std::erase(rest, inserted);
        EXPECT_EQ(rest, (std::vector<CInstance*>{made[2], made[0], made[1], made[3]}));
    }
}

TEST(Room, ActiveListDumpNamesTheFirstThousandInstancesInListOrder)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    // An empty list still prints the heading.
    EXPECT_EQ(ConsoleOf([&] { game.room->DumpActiveList(); }), std::vector<std::string>{"Dump active list"});

    game.room->CreateInstanceDepth(0, 0, 5, 1);
    game.room->CreateInstanceDepth(0, 0, -10, 2);
    game.room->CreateInstanceDepth(0, 0, 0, 0);
    // Builds the expected line: the address as 0x and 16 upper-case hex digits, the depth with six
    // decimals and the object's name, separated by tabs.
    auto lineOf = [](const CInstance* instance, const char* depth, const char* name) {
        char address[32];
        std::snprintf(address, sizeof address, "0x%016" PRIXPTR, reinterpret_cast<uintptr_t>(instance));
        return std::string(address) + "\t" + depth + "\t" + name;
    };
    const std::vector<CInstance*> list = Active(game.room);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(ConsoleOf([&] { game.room->DumpActiveList(); }),
              (std::vector<std::string>{"Dump active list", lineOf(list[0], "-10.000000", "C"),
                                        lineOf(list[1], "0.000000", "A"), lineOf(list[2], "5.000000", "B")}));

    // Fills the list to 1002 instances, two more than the dump prints. The new ones at depth 20 go
    // behind the first three, so the last printed line is index 999, an A at depth 20.
    while (game.room->m_activeCount < 1002)
        game.room->CreateInstanceDepth(0, 0, 20, 0);
    const std::vector<std::string> lines = ConsoleOf([&] { game.room->DumpActiveList(); });
    ASSERT_EQ(lines.size(), 1001u) << "the heading and a thousand instances";
    EXPECT_EQ(lines.back(), lineOf(Active(game.room)[999], "20.000000", "A"));
}

TEST(Room, LayerCreationWithoutALayerMakesNothing)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    // Remembered to show that a refused creation uses up no instance id.
    const int32_t last = Room_GetLastInstanceId();
    EXPECT_EQ(game.room->CreateInstanceLayer(0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(Room_GetLastInstanceId(), last);
    CLayer* layer = CLayerManager::AddLayer(game.room, 300, "Instances");
    CInstance* on = game.room->CreateInstanceLayer(1, 2, layer, 0);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->m_depth, 300.0f);
    EXPECT_EQ(on->m_layer, layer->m_id);
    ASSERT_EQ(layer->m_elements.m_Count, 1);
    // The layer holds an element that points back at the instance, so the link is checked from
    // both sides: the instance stores the layer's id, and the layer reaches the instance.
    EXPECT_EQ(static_cast<const CLayerInstanceElement*>(layer->m_elements.m_pFirst)->m_pInstance, on);
}

TEST(Room, EffectLayersAreListedOnceAndSequenceElementsEveryTime)
{
    CRoom room;
    room.AddEffectLayer(4);
    room.AddEffectLayer(4);
    room.AddEffectLayer(7);
    room.AddSequenceElement(3);
    room.AddSequenceElement(3);
    room.AddSequenceElement(9);
    EXPECT_EQ(room.m_effectLayers, (std::vector<int32_t>{4, 7}));
    // Takes out one occurrence, the first: 3, 3, 9 becomes 3-less at the front and leaves 9, 3.
    // Taking the last would have left 3, 9.
    room.RemoveSequenceElement(3);
    EXPECT_EQ(room.m_sequenceElements, (std::vector<int32_t>{9, 3}));
    room.RemoveEffectLayer(11);
    room.RemoveEffectLayer(4);
    EXPECT_EQ(room.m_effectLayers, (std::vector<int32_t>{7}));
    room.m_views[2].surfaceId = 12;
    room.m_pixelsToMetres = 0.5f;
    room.m_speed = 99;
    // Clear is a partial reset. The speed returns to 30 and the sequence elements go, but the
    // view's surface, the pixel scale and the effect layers stay as they were.
    room.Clear();
    EXPECT_EQ(room.m_views[2].surfaceId, 12);
    EXPECT_EQ(room.m_pixelsToMetres, 0.5f);
    EXPECT_EQ(room.m_speed, 30);
    EXPECT_EQ(room.m_effectLayers, (std::vector<int32_t>{7}));
    EXPECT_TRUE(room.m_sequenceElements.empty());
}

TEST(RoomLoad, ReadsEntriesListsAndEmptySlots)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    RoomEntry start = RoomWithRecords();
    // The upper 16 bits carry the format version, so 2 << 16 is read back as m_formatVersion 2,
    // apart from the option bits below it.
    start.flags = 1u | 4u | (2u << 16);
    start.persistent = true;
    start.colour = 0x123456;
    start.backgrounds[1] = RoomBackgroundEntry{true, true, 0, 7, 8, false, true, 2, -3, true};
    start.backgrounds[2] = RoomBackgroundEntry{true, false, 1, 0, 0, true, true, 0, 0, true};
    start.views[0] = RoomViewEntry{true, 1, 2, 320, 240, 3, 4, 640, 480, 10, 11, 5, 6, 2};
    start.creationCode = static_cast<int32_t>(game.Code("room_code"));
    RoomEntry other;
    other.name = "rm_other";
    // The empty middle slot keeps its index: three slots are counted but two rooms exist, and
    // rm_other stays at index 2 instead of moving up to 1.
    game.rooms = {start, std::nullopt, other};
    BackgroundEntry wideBackground, narrowBackground;
    wideBackground.name = "bg_wide";
    narrowBackground.name = "bg_narrow";
    game.backgrounds = {wideBackground, narrowBackground};
    TexturePageEntryRecord wide, narrow;
    wide.fullWidth = 400;
    wide.fullHeight = 300;
    // Only the height is set here, so one axis has nothing to divide by and keeps scale 1, while
    // the other stretches to 600 / 200 = 3.
    narrow.fullHeight = 200;
    game.backgroundEntries = {wide, narrow};
    ASSERT_TRUE(game.Load());
    EXPECT_EQ(Room_Count(), 3u);
    EXPECT_EQ(Room_CountExisting(), 2u);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(3), "<undefined>");
    EXPECT_STREQ(Room_GetName(2), "rm_other");
    EXPECT_EQ(Room_FindByName("rm_other"), 2);
    EXPECT_EQ(Room_FindByName("rm_none"), -1);
    EXPECT_EQ(Room_Data(-1), nullptr);
    EXPECT_EQ(Room_Data(3), nullptr);
    const CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(Room_Find(room), 0);
    EXPECT_STREQ(room->m_pCaption, "Start");
    EXPECT_EQ(room->m_width, 800);
    EXPECT_EQ(room->m_speed, 60);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_EQ(room->m_colour, 0x123456u);
    EXPECT_TRUE(room->m_viewsEnabled);
    EXPECT_FALSE(room->m_clearWindow);
    EXPECT_FALSE(room->m_clearDisplay);
    EXPECT_EQ(room->m_formatVersion, 2);
    EXPECT_STREQ(room->m_pCreationCodeMarker, "");
    ASSERT_NE(room->m_pCreationCode, nullptr);
    const RoomBackground& b = room->m_backgrounds[1];
    EXPECT_TRUE(b.visible && b.foreground && !b.htiled && b.vtiled);
    EXPECT_EQ(b.x, 7.0f);
    EXPECT_EQ(b.vspeed, -3.0f);
    EXPECT_EQ(b.xscale, 2.0f); // stretched over the room: 800 / 400 and 600 / 300
    EXPECT_EQ(b.yscale, 2.0f);
    EXPECT_EQ(room->m_backgrounds[2].xscale, 1.0f); // width 0 keeps its scale
    EXPECT_EQ(room->m_backgrounds[2].yscale, 3.0f);
    const RoomView& v = room->m_views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.wview, 320.0f);
    EXPECT_EQ(v.hport, 480);
    EXPECT_EQ(v.object, 2);
    ASSERT_NE(room->m_pDataInstances, nullptr);
    ASSERT_EQ(room->m_pDataInstances->size(), 3u);
    const RoomInstanceRecord& record = (*room->m_pDataInstances)[2];
    EXPECT_EQ(record.id, 100007);
    EXPECT_EQ(record.colour, 0x80112233u);
    // Two room-code slots per record, in record order, none holding code.
    EXPECT_EQ(record.preCreateCode, record.creationCode + 1);
    EXPECT_EQ(Code_GetEntry(record.creationCode), nullptr);
    ASSERT_NE(room->m_pDataTiles, nullptr);
    EXPECT_EQ(room->m_pDataTiles->size(), 1u);
    EXPECT_TRUE(room->m_tiles.empty()); // tiles are made when the room starts
    // A room without instance records has a null list, not an empty one, so readers of
    // m_pDataInstances must check the pointer first.
    EXPECT_EQ(Room_Data(2)->m_pDataInstances, nullptr);
}

TEST(RoomLoad, CountsAndOffsetsThatLeaveTheFileAreLoadErrors)
{
    struct Case {
        const char* what;
        int32_t entryWord; // word of the first room entry to overwrite, -1: the chunk's count
        uint32_t value;
        bool relativeToList; // the value is added to the offset the word held (list count tests)
    };
    // Some values sit where 32-bit arithmetic wraps: 0x40000000 offsets of four bytes make exactly
    // 2^32, which is 0 in 32 bits, and 0xFFFFFFF0 plus 16 is 0 too. 0x80000000 is negative when
    // read as a signed count.
    const Case cases[] = {
        {"room count past the chunk", -1, 1000000, false},
        {"entry offset past the file", -2, 0x7FFFFFF0u, false},
        {"name past the file", 0, 0x7FFFFFF0u, false},
        {"view list offset past the file", 11, 0xFFFFFFF0u, false},
        {"instance list count too large", 12, 0x40000000u, true},
        {"negative tile count", 13, 0x80000000u, true},
        {"instance record offset outside", 12, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceGame game(LoggedCode());
        AddObjects(game);
        game.rooms = {RoomWithRecords()};
        // The unchanged game must load first, so that the failure further down can come only from
        // the one word overwritten.
        ASSERT_TRUE(game.Load());
        ASSERT_EQ(Room_Count(), 1u);
        std::vector<uint8_t> bytes = game.Bytes();
        const GameFileReader reader(bytes);
        const uint32_t body = reader.Get("ROOM").body;
        // The chunk body starts with the room count, and the word after it is the file offset of
        // the first room entry.
        const uint32_t entry = reader.U32(body + 4);
        const auto put = [&](uint32_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
        if (c.entryWord == -1) {
            put(body, c.value);
        } else if (c.entryWord == -2) {
            // Here -2 selects the offset of the first room entry, just behind the count.
            put(body + 4, c.value);
        } else if (c.relativeToList && c.value != 0) {
            // The entry's word holds the offset of a list, and the list's first word is its count,
            // so this overwrites the count and leaves the offset valid.
            put(reader.U32(entry + 4 * c.entryWord), c.value);
        } else if (c.relativeToList) {
            const uint32_t list = reader.U32(entry + 4 * c.entryWord);
            // Points the first record eight bytes before the end of the file: the record starts
            // inside but is longer than what is left, so testing its start alone would not catch
            // it.
            put(list + 4, static_cast<uint32_t>(bytes.size()) - 8);
        } else {
            put(entry + 4 * static_cast<uint32_t>(c.entryWord), c.value);
        }
        std::vector<std::string> errors, console;
        {
            BuiltinCapture capture(&errors, &console);
            EXPECT_FALSE(game.LoadBytes(bytes));
        }
        // A failed load leaves no rooms behind, not even the one from the load that succeeded
        // before.
        EXPECT_EQ(Room_Count(), 0u);
        const auto error = std::find(console.begin(), console.end(), "Error on load");
        ASSERT_NE(error, console.end());
        ASSERT_NE(error + 1, console.end());
        // The reason is the console line right after the heading. rfind with position 0 matches
        // only at the start, so the text must begin with the chunk's name.
        EXPECT_EQ(error[1].rfind("Chunk ROOM: ", 0), 0u) << error[1];
    }
}

TEST(RoomOrder, NeighboursFollowTheOrder)
{
    struct Case {
        std::vector<uint32_t> order;
        int32_t room, next, previous;
    };
    // In 1, 2, 1 the room stands twice: its next is taken from the first place and its previous
    // from the last, so both are 2. A room that is not in the order, like 7, has neither.
    const Case cases[] = {
        {{3, 1, 2}, 1, 2, 3},   {{3, 1, 2}, 3, 1, -1}, {{3, 1, 2}, 2, -1, 1},
        {{3, 1, 2}, 7, -1, -1}, {{4}, 4, -1, -1},      {{1, 2, 1}, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        std::vector<uint8_t> bytes(c.order.size() * 4);
        std::memcpy(bytes.data(), c.order.data(), bytes.size());
        ASSERT_TRUE(Room_LoadOrder(bytes.data(), static_cast<uint32_t>(c.order.size())));
        EXPECT_EQ(Room_Next(c.room), c.next);
        EXPECT_EQ(Room_Previous(c.room), c.previous);
        EXPECT_EQ(Room_First(), static_cast<int32_t>(c.order.front()));
        EXPECT_EQ(Room_Last(), static_cast<int32_t>(c.order.back()));
    }
    // An order of no rooms replaces the last case's order, which would otherwise stay for later
    // tests, and makes the first room -1.
    Room_LoadOrder(nullptr, 0);
    EXPECT_EQ(Room_First(), -1);
}

TEST(RoomCopy, StartingARoomMakesItsRecordsExceptEmptyAndCarriedOnes)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    game.rooms = {RoomWithRecords()};
    ASSERT_TRUE(game.Load());
    // Carries the id of the first record, which must then be skipped or two instances would share
    // 100005. The second record has no object, so only 100007 is made.
    auto* carried = new CInstance(0, 0, 100005, 2, true);
    Room_CarriedInstances = {carried};
    CRoom running;
    // The last argument true starts the room from its stored records; with false, as in the next
    // test, the source's live instances are copied instead.
    CRoom::CopyFrom(&running, Room_Data(0), false, true);
    Room_CarriedInstances.clear();
    EXPECT_EQ(running.m_createdIds, std::vector<int32_t>{100007});
    ASSERT_EQ(running.m_activeCount, 1);
    const CInstance* made = running.m_pActiveHead;
    EXPECT_EQ(made->m_id, 100007);
    EXPECT_EQ(made->m_x, 50.0f);
    EXPECT_EQ(made->m_objectIndex, 1);
    EXPECT_EQ(made->m_imageXScale, 2.0f);
    EXPECT_EQ(made->m_imageIndex, 2.0f);
    EXPECT_EQ(made->m_sequencePosition, 2.0f);
    EXPECT_EQ(made->m_imageBlend, 0x112233u);
    // The record's colour 0x80112233 is split: the low 24 bits become the blend 0x112233, and the
    // top byte 0x80, 128, becomes the alpha 128 / 255. The tile's 0x40ABCDEF is split the same
    // way, with 64 / 255.
    EXPECT_FLOAT_EQ(made->m_imageAlpha, 128.0f / 255.0f);
    EXPECT_EQ(made->m_imageAngle, 45.0f);
    EXPECT_EQ(Instance_FindByID(100007), made);
    ASSERT_EQ(running.m_tiles.size(), 1u);
    EXPECT_EQ(running.m_tiles[0].depth, 100.0f);
    EXPECT_EQ(running.m_tiles[0].blend, 0xABCDEFu);
    EXPECT_FLOAT_EQ(running.m_tiles[0].alpha, 64.0f / 255.0f);
    EXPECT_STREQ(running.m_pCaption, "Start");
    // The running room shares its template's record list rather than copying it.
    EXPECT_EQ(running.m_pDataInstances, Room_Data(0)->m_pDataInstances);
    EXPECT_TRUE(TestLog().empty());
    delete carried;
}

TEST(RoomCopy, CopiesOfLiveInstancesTakeFreshIdsSoNoNodeOutlivesItsInstance)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    CRoom source;
    CInstance* active = source.CreateInstanceDepth(1, 2, 0, 0);
    CInstance* sleeping = source.CreateInstanceDepth(3, 4, 0, 1);
    // An instance must leave the active list before it is linked into the deactivated one.
    source.UnlinkInstance(sleeping);
    source.LinkDeactivated(sleeping);
    auto target = std::make_unique<CRoom>();
    CRoom::CopyFrom(target.get(), &source, false, false);
    ASSERT_EQ(target->m_activeCount, 1);
    ASSERT_EQ(target->m_deactiveCount, 1);
    CInstance* copy = target->m_pActiveHead;
    // If the copy kept its source's id, a lookup by that id could not tell the two apart, and the
    // checks after the teardown would not show whose node was removed.
    EXPECT_NE(copy->m_id, active->m_id);
    EXPECT_EQ(copy->m_x, 1.0f);
    EXPECT_NE(target->m_pDeactiveHead->m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST, 0u);
    EXPECT_EQ(Instance_FindByID(copy->m_id), copy);
    EXPECT_EQ(Instance_FindByID(active->m_id), active);
    // Saved now because the room deletes its instances, so copy must not be read after the reset.
    const int32_t copyId = copy->m_id;
    target.reset(); // the copies leave the map with their room
    EXPECT_EQ(Instance_FindByID(copyId), nullptr);
    EXPECT_EQ(Instance_FindByID(active->m_id), active);
    EXPECT_EQ(Instance_FindByID(sleeping->m_id), sleeping);
}

TEST(RoomCopy, AddedDuplicatedAndAssignedRooms)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    RoomEntry plain;
    plain.name = "rm_plain";
    game.rooms = {RoomWithRecords(), plain};
    game.roomOrder = {0, 1};
    ASSERT_TRUE(game.Load());
    const int32_t added = Room_Add();
    EXPECT_EQ(added, 2);
    // The name is made from the new room's index, here 2 and for the duplicate below 3.
    EXPECT_STREQ(Room_GetName(added), "__newroom2");
    EXPECT_EQ(Room_Data(added)->m_speed, 30);
    EXPECT_EQ(Room_Next(1), -1); // rooms made at run time are not in the order
    const int32_t first = CRoom::AddInstanceRecord(Room_Data(added), 3.7f, -2.5f, 1);
    const int32_t second = CRoom::AddInstanceRecord(Room_Data(added), 0, 0, 0);
    EXPECT_EQ(second, first + 1);
    CRoom started;
    CRoom::CopyFrom(&started, Room_Data(added), false, true);
    ASSERT_EQ(Depths(&started).size(), 2u);
    // Record positions are whole numbers cut towards zero: 3.7 becomes 3 and -2.5 becomes -2, not
    // -3.
    EXPECT_EQ(started.m_pActiveHead->m_x, 3.0f);
    EXPECT_EQ(started.m_pActiveHead->m_y, -2.0f);
    EXPECT_EQ(started.m_pActiveHead->m_pCreationCode, nullptr);

    EXPECT_EQ(Room_Duplicate(7), -1);
    const int32_t copy = Room_Duplicate(0);
    EXPECT_EQ(copy, 3);
    EXPECT_STREQ(Room_GetName(copy), "__newroom3");
    EXPECT_TRUE(Room_Data(copy)->m_ownsData);
    // Unlike a started room, a duplicate owns a record list of its own, so changes to one room's
    // records do not reach the other.
    EXPECT_NE(Room_Data(copy)->m_pDataInstances, Room_Data(0)->m_pDataInstances);
    EXPECT_EQ(Room_Data(copy)->m_pDataInstances->size(), 3u);
    EXPECT_EQ(Room_Data(copy)->m_activeCount, 0);
    EXPECT_TRUE(Room_Data(copy)->m_tiles.empty());

    // Both the target, given first, and the source must exist; otherwise nothing is assigned and
    // the result is false.
    EXPECT_FALSE(Room_Assign(1, 9));
    EXPECT_FALSE(Room_Assign(9, 1));
    const int32_t before = InstanceIdMap_Count();
    ASSERT_TRUE(Room_Assign(1, 0));
    EXPECT_EQ(Room_Data(1)->m_width, 800);
    // The assigned template makes no instances of its own: starting it makes them once.
    EXPECT_EQ(Room_Data(1)->m_activeCount, 0);
    EXPECT_EQ(InstanceIdMap_Count(), before);
    CRoom restarted;
    CRoom::CopyFrom(&restarted, Room_Data(1), false, true);
    // Nothing is carried this time, so records 100005 and 100007 both make an instance; only the
    // one without an object is skipped.
    EXPECT_EQ(restarted.m_activeCount, 2);
}

TEST(RoomUpkeep, RemovalPassTakesDestroyedInstancesFromBothLists)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    CInstance* keep = Command_CreateInstanceDepth(0, 0, 0, 0);
    CInstance* gone = Command_CreateInstanceDepth(0, 0, 0, 1);
    CInstance* sleeper = Command_CreateInstanceDepth(1, 0, 0, 2);
    sleeper->Deactivate();
    // The pass moves the deactivated sleeper to the other list, so the removal below has one
    // instance to find in each.
    CRoom::UpdateActiveLists(game.room);
    ASSERT_EQ(game.room->m_deactiveCount, 1);
    Command_Destroy(gone);
    sleeper->m_instanceFlags |= INSTANCE_DESTROYED;
    // The flag is set by hand here, so the count of destroyed instances is raised with it; the
    // removal pass must bring it back to 0.
    ++g_DestroyedCount;
    // The ids are read before the pass, since the instances may not be used once it has removed
    // them.
    const int32_t goneId = gone->m_id;
    const int32_t sleeperId = sleeper->m_id;
    CRoom::RemoveDestroyedInstances(game.room, false);
    EXPECT_EQ(Active(game.room), std::vector<CInstance*>{keep});
    EXPECT_EQ(game.room->m_deactiveCount, 0);
    EXPECT_EQ(Instance_FindByID(goneId), nullptr);
    EXPECT_EQ(Instance_FindByID(sleeperId), nullptr);
    EXPECT_EQ(g_DestroyedCount, 0);
}

TEST(RoomUpkeep, DeferredDestructionWaitsForItsFrame)
{
    struct Case {
        bool runsDestroy;
        std::vector<double> events;
    };
    // Clean Up, logged as 3, runs in both cases; the extra flag puts Destroy, logged as 2, in
    // front of it.
    const Case cases[] = {{false, {3}}, {true, {2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runsDestroy);
        InstanceGame game(LoggedCode());
        AddObjects(game);
        ASSERT_TRUE(game.Load());
        CInstance* managed = Command_CreateInstanceDepth(0, 0, 0, 0);
        managed->m_instanceFlags |= INSTANCE_DESTROY_DEFERRED | (c.runsDestroy ? INSTANCE_DEFERRED_RUNS_DESTROY : 0);
        managed->m_deferredDestroyFrame = 10;
        g_DeferredDestroyCount = 1;
        TestLog().clear();
        // The confirmed frame has to pass the stored one: at 10 the instance stays and logs
        // nothing, at 11 it goes.
        Run_ConfirmedFrame = 10;
        CRoom::RemoveDestroyedInstances(game.room, false);
        EXPECT_EQ(game.room->m_activeCount, 1);
        EXPECT_TRUE(TestLog().empty());
        Run_ConfirmedFrame = 11;
        CRoom::RemoveDestroyedInstances(game.room, false);
        EXPECT_EQ(game.room->m_activeCount, 0);
        EXPECT_EQ(TestLogValues(), c.events);
        EXPECT_EQ(g_DeferredDestroyCount, 0);
        // The frame is game-wide, so it is set back for the next case and for later tests.
        Run_ConfirmedFrame = 0;
    }
}

TEST(RoomUpkeep, ActivationPassMovesInstancesBetweenTheLists)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 5);
    CInstance* b = Command_CreateInstanceDepth(0, 0, 0, 1);
    a->Deactivate();
    b->Deactivate();
    CRoom::UpdateActiveLists(game.room);
    EXPECT_EQ(game.room->m_activeCount, 0);
    // a was created first, yet b leads: the deactivated list comes out here in the active list's
    // order, depth 1 before depth 5.
    EXPECT_EQ(game.room->m_pDeactiveHead, b);
    EXPECT_EQ(game.room->m_pDeactiveTail, a);
    // Deactivated instances also leave their object's own instance list, and the activation pass
    // below puts a back there.
    EXPECT_EQ(Object_Data(0)->m_instances.Count(), 0);
    a->Activate();
    CRoom::UpdateActiveLists(game.room);
    EXPECT_EQ(Active(game.room), std::vector<CInstance*>{a});
    EXPECT_EQ(a->m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST, 0u);
    EXPECT_EQ(Object_Data(0)->m_instances.Count(), 1);
    EXPECT_EQ(game.room->m_pDeactiveHead, b);
    EXPECT_EQ(game.room->m_deactiveCount, 1);
}

TEST(RoomUpkeep, BackgroundsScrollAndTilesSortByDepth)
{
    CRoom room;
    room.m_backgrounds[3].hspeed = 2.0f;
    room.m_backgrounds[3].vspeed = -1.5f;
    CRoom::ScrollBackgrounds(&room);
    CRoom::ScrollBackgrounds(&room);
    // Each pass adds the speed once: two passes give 2 * 2.0 = 4 and 2 * -1.5 = -3.
    EXPECT_EQ(room.m_backgrounds[3].x, 4.0f);
    EXPECT_EQ(room.m_backgrounds[3].y, -3.0f);
    int32_t id = 0;
    for (float depth : {10.0f, 20.0f, 20.0f, 5.0f}) {
        RoomTile tile;
        tile.depth = depth;
        tile.id = ++id;
        // Pushed straight into the list, since AddTile would replace the ids the order check
        // relies on.
        room.m_tiles.push_back(tile);
    }
    const int32_t firstTwenty = room.m_tiles[1].id;
    CRoom::SortTiles(&room);
    std::vector<float> depths;
    for (const RoomTile& tile : room.m_tiles)
        depths.push_back(tile.depth);
    // Tiles run from the highest depth to the lowest, the reverse of the active list. The sort is
    // stable: ids 2 and 3, both at depth 20, keep their order.
    EXPECT_EQ(depths, (std::vector<float>{20, 20, 10, 5}));
    EXPECT_EQ(room.m_tiles[0].id, firstTwenty);
    EXPECT_EQ(room.m_tiles[1].id, firstTwenty + 1);
}

TEST(Room, TeardownKeepsCarriedPersistentInstancesRegistered)
{
    InstanceGame game(LoggedCode());
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    auto room = std::make_unique<CRoom>();
    // Commands create in the current room, so the temporary room is made current while its two
    // instances are created. The game's own room is put back before the temporary one is
    // destroyed, so the pointer does not dangle.
    Run_CurrentRoom = room.get();
    CInstance* carried = Command_CreateInstanceDepth(2, 0, 0, 0);
    CInstance* ordinary = Command_CreateInstanceDepth(0, 0, 0, 0);
    const int32_t ordinaryId = ordinary->m_id;
    Run_CurrentRoom = game.room;
    // The teardown spares instances in this list, so it must be filled before the room is reset.
    Room_CarriedInstances = {carried};
    TestLog().clear();
    room.reset();
    Room_CarriedInstances.clear();
    EXPECT_EQ(Instance_FindByID(ordinaryId), nullptr);
    EXPECT_EQ(carried->m_pObject, Object_Data(2));
    // The carried instance has no room after the reset; adding it to the game's room gives it one
    // again, and its id must still find it.
    game.room->AddInstance(carried);
    EXPECT_EQ(Instance_FindByID(carried->m_id), carried);
    EXPECT_TRUE(TestLog().empty()); // no Clean Up in games without layers
}
