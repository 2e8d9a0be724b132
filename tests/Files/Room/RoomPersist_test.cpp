/*
 * Saves rooms to bytes and loads them back, to show what a room record holds, that loading
 * restores it, and that bytes which do not fit are refused without changing anything. Fill,
 * FillSettings and FillElements build the rooms, SavedBytesOf turns them into bytes, and
 * CRoom::Deserialise reads these into a new room. The refusal tests cut or patch good bytes, or
 * compose a layer by hand, and pass them to ExpectRefused, which compares room, buffer and
 * program-wide counters with their state before the call. The last test holds a record against
 * fixed bytes.
 */
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceSave.h"
#include "Files/Room/Room_Class.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Persist.h"
#include "Platform/MemoryManager.h"
#include "support/InstanceGame.h"

#include "support/SavedBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {
// Copies each word as its four bytes in memory, so they come out in the byte order of the machine
// that runs the test. Two words, as in {0, 1}, add 8 bytes.
void AppendWords(std::vector<uint8_t>& bytes, std::initializer_list<int32_t> words)
{
    for (int32_t w : words)
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&w), reinterpret_cast<const uint8_t*>(&w) + 4);
}

// The + 1 takes the terminating zero along, because a string in the record ends with it: map adds
// 4 bytes. The text must not be null.
void AppendText(std::vector<uint8_t>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
}

// Active and deactivated instances are chained through the same m_pRoomNext, so one walk serves
// both heads. A null head gives an empty list.
std::vector<CInstance*> List(CInstance* head)
{
    std::vector<CInstance*> list;
    for (CInstance* i = head; i != nullptr; i = i->m_pRoomNext)
        list.push_back(i);
    return list;
}

// Bytes of the settings, backgrounds and views of a room with an empty caption and marker: the
// offset of the tile count.
constexpr size_t TILE_COUNT_OFFSET = 1 + 6 * 4 + 1 + 8 * 13 * 4 + 4 + 8 * 17 * 4;
// Fourteen words, 56 bytes, one word for each field of a tile, visible included. The offset above
// adds up to 990: 1 for the caption, 24 for six settings, 1 for the marker, 416 for eight
// backgrounds, 4 for the views switch and 544 for eight views. It holds only while both strings
// are empty, as each character in them moves everything behind it.
constexpr size_t TILE_BYTES = 14 * 4;

// Every saved setting of a room distinct from the defaults, and two tiles.
void FillSettings(CRoom& room)
{
    room.m_pCaption = KKStrDup("Saved caption");
    room.m_pCreationCodeMarker = KKStrDup("");
    room.m_width = 1024;
    room.m_height = 768;
    room.m_speed = 45;
    room.m_persistent = true;
    room.m_colour = 0x00ABCDEF;
    room.m_showColour = false;
    // Just one background and one view are filled, in slots 2 and 1, so values read back into the
    // wrong slot would show.
    RoomBackground& b = room.m_backgrounds[2];
    b = {true, true, 3, 1.5f, 2.5f, false, true, 0.25f, -0.5f, 2.0f, 3.0f, 0x112233, 0.75f};
    room.m_viewsEnabled = true;
    RoomView& v = room.m_views[1];
    // The fractions in the view rectangle show which way saving rounds: 10.9 must come back as 10
    // and -20.9 as -20.
    v = {true, 10.9f, -20.9f, 320.5f, 240.0f, 1, 2, 300, 200, 12.5f, 8, 9, 3, 4, 1, 7, 5};
    // The tile ids 5 and 99999999 lie on either side of the last tile id of 10 that the round trip
    // test sets; loading must not move it for either.
    room.m_tiles.push_back({5.0f, 6.0f, 0, 1, 2, 16, 8, 100.0f, 5, 1.0f, 2.0f, 0xABCDEF, 0.5f, false});
    room.m_tiles.push_back({7.0f, 8.0f, 1, 3, 4, 32, 16, -50.0f, 99999999, 0.5f, 0.25f, 0x102030, 1.0f, true});
}

// A room with every saved setting distinct from the defaults, two tiles, two layers, two active
// instances and a deactivated one.
void Fill(CRoom& room)
{
    FillSettings(room);
    CLayer* front = CLayerManager::AddLayer(&room, -100, "front");
    front->m_xoffset = 4.0f;
    front->m_yoffset = -3.0f;
    front->m_hspeed = 0.5f;
    front->m_vspeed = 1.5f;
    front->m_visible = false;
    CLayer* back = CLayerManager::AddLayer(&room, 200, "back");
    back->m_dynamic = true;
    CInstance* a = room.CreateInstanceLayer(10.0f, 20.0f, front, 0);
    a->m_imageAngle = 33.0f;
    // hp is a variable added to the instance, not one of its fixed fields, so the round trip
    // covers such variables too.
    a->AddReal("hp", 12.5, 0);
    room.CreateInstanceLayer(30.0f, 40.0f, back, 1);
    CInstance* off = room.CreateInstanceLayer(50.0f, 60.0f, back, 1);
    // The order matters: both room lists run through m_pRoomNext, so the instance has to leave the
    // active list before it is linked into the other one.
    room.UnlinkInstance(off);
    off->m_instanceFlags |= INSTANCE_DEACTIVATED;
    room.LinkDeactivated(off);
}

void ExpectSameInstances(const std::vector<CInstance*>& loaded, const std::vector<CInstance*>& saved)
{
    // Instances are compared by position, so a load that reversed a list would fail. Unequal sizes
    // end the helper here, before an index could run past the shorter list.
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t k = 0; k < saved.size(); ++k) {
        EXPECT_EQ(loaded[k]->m_id, saved[k]->m_id);
        EXPECT_EQ(loaded[k]->m_objectIndex, saved[k]->m_objectIndex);
        EXPECT_EQ(loaded[k]->m_x, saved[k]->m_x);
        EXPECT_EQ(loaded[k]->m_y, saved[k]->m_y);
        EXPECT_EQ(loaded[k]->m_layer, saved[k]->m_layer);
        EXPECT_EQ(loaded[k]->m_imageAngle, saved[k]->m_imageAngle);
    }
}

// Refused bytes leave the room as it was: no setting, tile, layer or instance read, the buffer at its
// start, the counters and the id map untouched.
void ExpectRefused(const std::vector<uint8_t>& bytes, bool registerInstances, const char* error)
{
    // These two numbers belong to the whole program and not to the room, so they are read before
    // the call and compared after it.
    const int32_t lastTile = Room_GetLastTileId();
    const int32_t mapped = InstanceIdMap_Count();
    Bytes in(bytes);
    CRoom room;
    // The value 123 would be overwritten by a reader that stores settings as it goes, before the
    // rest of the record has been checked.
    room.m_width = 123;
    EXPECT_FALSE(room.Deserialise(&in.buffer, registerInstances));
    // error needs to be just a part of the message, which lets a caller name the count at which
    // the reading stopped.
    EXPECT_NE(SaveRecord_Error().find(error), std::string::npos) << SaveRecord_Error();
    EXPECT_EQ(in.buffer.m_Position, 0);
    EXPECT_EQ(room.m_width, 123);
    EXPECT_EQ(room.m_pCaption, nullptr);
    EXPECT_TRUE(room.m_tiles.empty());
    EXPECT_EQ(CLayerManager::LayerCount(&room), 0);
    EXPECT_EQ(room.m_activeCount, 0);
    EXPECT_EQ(room.m_deactiveCount, 0);
    EXPECT_EQ(Room_GetLastTileId(), lastTile);
    EXPECT_EQ(InstanceIdMap_Count(), mapped);
}

// A record of a room with an empty caption and marker, no tiles and no instances, and the given
// layer bytes after a layer count of one.
std::vector<uint8_t> WithOneLayer(const std::vector<uint8_t>& layer)
{
    CRoom empty;
    empty.m_pCaption = KKStrDup("");
    std::vector<uint8_t> bytes = SavedBytesOf(empty);
    // Cuts the record after the views, at byte 990, and so drops its four zero counts. What
    // follows writes them anew: tile count 0, layer count 1, the layer itself, then two instance
    // counts of 0.
    bytes.resize(TILE_COUNT_OFFSET);
    AppendWords(bytes, {0, 1});
    bytes.insert(bytes.end(), layer.begin(), layer.end());
    AppendWords(bytes, {0, 0});
    return bytes;
}

// A layer whose only element is a tilemap of the given size with that many cell words.
std::vector<uint8_t> TilemapLayer(int32_t width, int32_t height, int32_t cells)
{
    std::vector<uint8_t> layer;
    AppendWords(layer, {7});
    AppendText(layer, "tiles");
    // In order: depth 50, four zeros for offsets and speeds, visible 1, dynamic 0, then -1 each
    // for begin script, end script, effect and shader, no background elements, one tilemap, and
    // the first word of that tilemap.
    AppendWords(layer, {50, 0, 0, 0, 0, 1, 0, -1, -1, -1, -1, 0, 1, 3});
    AppendText(layer, "map");
    // Width and height are written as given, while the number of cell words comes from cells. A
    // caller can thus claim a size that the bytes do not bear out.
    AppendWords(layer, {0, 0, width, height, 0});
    for (int32_t c = 0; c < cells; ++c)
        AppendWords(layer, {c});
    // The -1 is the tile mask with all bits set. The two zeros are the sprite and tile element
    // counts, which close the layer.
    AppendWords(layer, {-1, 0, 0});
    return layer;
}

// A global, because the error handler is a plain function that receives the text and no place to
// store it in.
std::string g_reported;
void Record(const char* text)
{
    g_reported = text;
}
} // namespace

TEST(RoomPersist, RoundTripKeepsEveryField)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    Room_SetLastTileId(10);
    CRoom saved;
    Fill(saved);
    const std::vector<uint8_t> bytes = SavedBytesOf(saved);
    Bytes in(bytes);
    CRoom loaded;
    // Loaded without registering, since the saved room is still alive and its instances hold the
    // same ids in the map.
    ASSERT_TRUE(loaded.Deserialise(&in.buffer, false)) << SaveRecord_Error();
    EXPECT_EQ(SaveRecord_Error(), "");
    // The position must reach the end of the record exactly; stopping short would put whatever is
    // read next from the same buffer out of step.
    EXPECT_EQ(in.buffer.m_Position, static_cast<int32_t>(bytes.size()));
    EXPECT_STREQ(loaded.m_pCaption, "Saved caption");
    EXPECT_STREQ(loaded.m_pCreationCodeMarker, "");
    EXPECT_EQ(loaded.m_width, 1024);
    EXPECT_EQ(loaded.m_height, 768);
    EXPECT_EQ(loaded.m_speed, 45);
    EXPECT_TRUE(loaded.m_persistent);
    EXPECT_EQ(loaded.m_colour, 0x00ABCDEFu);
    EXPECT_FALSE(loaded.m_showColour);
    for (size_t k = 0; k < 8; ++k) {
        const RoomBackground& a = saved.m_backgrounds[k];
        const RoomBackground& b = loaded.m_backgrounds[k];
        EXPECT_EQ(std::tie(b.visible, b.foreground, b.index, b.x, b.y, b.htiled, b.vtiled, b.hspeed, b.vspeed, b.xscale,
                           b.yscale, b.blend, b.alpha),
                  std::tie(a.visible, a.foreground, a.index, a.x, a.y, a.htiled, a.vtiled, a.hspeed, a.vspeed, a.xscale,
                           a.yscale, a.blend, a.alpha));
    }
    EXPECT_TRUE(loaded.m_viewsEnabled);
    for (size_t k = 0; k < 8; ++k) {
        const RoomView& a = saved.m_views[k];
        const RoomView& b = loaded.m_views[k];
        // The four fields of the view rectangle are missing from this comparison because saving
        // cuts them to whole pixels; they are checked by themselves below.
        EXPECT_EQ(std::tie(b.visible, b.xport, b.yport, b.wport, b.hport, b.angle, b.hborder, b.vborder, b.hspeed,
                           b.vspeed, b.object, b.surfaceId, b.cameraId),
                  std::tie(a.visible, a.xport, a.yport, a.wport, a.hport, a.angle, a.hborder, a.vborder, a.hspeed,
                           a.vspeed, a.object, a.surfaceId, a.cameraId));
    }
    // The view rectangle is kept in whole pixels, truncated toward zero.
    EXPECT_EQ(loaded.m_views[1].xview, 10.0f);
    EXPECT_EQ(loaded.m_views[1].yview, -20.0f);
    EXPECT_EQ(loaded.m_views[1].wview, 320.0f);
    EXPECT_EQ(loaded.m_views[1].hview, 240.0f);
    ASSERT_EQ(loaded.m_tiles.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const RoomTile& a = saved.m_tiles[k];
        const RoomTile& b = loaded.m_tiles[k];
        EXPECT_EQ(std::tie(b.x, b.y, b.background, b.left, b.top, b.width, b.height, b.depth, b.id, b.xscale, b.yscale,
                           b.blend, b.alpha, b.visible),
                  std::tie(a.x, a.y, a.background, a.left, a.top, a.width, a.height, a.depth, a.id, a.xscale, a.yscale,
                           a.blend, a.alpha, a.visible));
    }
    EXPECT_EQ(loaded.m_tileIndexCache, 1);
    EXPECT_EQ(Room_GetLastTileId(), 10);
    ASSERT_EQ(CLayerManager::LayerCount(&loaded), 2);
    for (int32_t k = 0; k < 2; ++k) {
        // The layers are taken by index on both sides, so their order in the list is compared
        // along with their fields.
        const CLayer& a = *CLayerManager::GetLayerByIndex(&saved, k);
        const CLayer& b = *CLayerManager::GetLayerByIndex(&loaded, k);
        EXPECT_EQ(
            std::tie(b.m_id, b.m_depth, b.m_xoffset, b.m_yoffset, b.m_hspeed, b.m_vspeed, b.m_visible, b.m_dynamic),
            std::tie(a.m_id, a.m_depth, a.m_xoffset, a.m_yoffset, a.m_hspeed, a.m_vspeed, a.m_visible, a.m_dynamic));
        EXPECT_STREQ(b.m_pName, a.m_pName);
        // Nothing but instances was put on these layers, and without registering the loaded
        // instances do not join them.
        EXPECT_EQ(b.m_elements.m_Count, 0);
    }
    EXPECT_EQ(loaded.m_activeCount, 2);
    EXPECT_EQ(loaded.m_deactiveCount, 1);
    ExpectSameInstances(List(loaded.m_pActiveHead), List(saved.m_pActiveHead));
    ExpectSameInstances(List(loaded.m_pDeactiveHead), List(saved.m_pDeactiveHead));
    EXPECT_EQ(loaded.m_pActiveHead->FindProperty("hp")->val, 12.5);
    for (CInstance* i : List(loaded.m_pDeactiveHead))
        EXPECT_NE(i->m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST, 0u);
    // Without register the id map still holds the saved room's instances only.
    const std::vector<CInstance*> savedActive = List(saved.m_pActiveHead);
    for (CInstance* i : savedActive)
        EXPECT_EQ(Instance_FindByID(i->m_id), i);
}

TEST(RoomPersist, RegisterEntersInstancesInTheMapAndOnTheirLayers)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    // Instances stand on layers in games of the layer format (major version 2 or more).
    struct MajorVersion {
        // The member initialiser runs before the constructor body, so saved holds the old version
        // by the time 2 is set. The destructor puts it back even when an ASSERT leaves the test
        // early.
        int32_t saved = g_GameMajorVersion;
        MajorVersion() { g_GameMajorVersion = 2; }
        ~MajorVersion() { g_GameMajorVersion = saved; }
    } layerFormat;
    auto saved = std::make_unique<CRoom>();
    Fill(*saved);
    const std::vector<uint8_t> bytes = SavedBytesOf(*saved);
    const int32_t frontId = CLayerManager::FirstLayer(saved.get())->m_id;
    // The saved room has to go before loading, because its instances hold the ids that the loaded
    // ones will register. The id of its front layer is read while the layer still exists.
    saved.reset();
    ASSERT_EQ(InstanceIdMap_Count(), 0);
    struct Case {
        bool registerInstances;
        // Three when registering: the deactivated instance is entered in the map as well as the
        // two active ones.
        int32_t mapped;
    } cases[] = {{false, 0}, {true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registerInstances);
        Bytes in(bytes);
        CRoom loaded;
        ASSERT_TRUE(loaded.Deserialise(&in.buffer, c.registerInstances)) << SaveRecord_Error();
        EXPECT_EQ(InstanceIdMap_Count(), c.mapped);
        // The head of the active list is the first instance that Fill created and the only one on
        // the front layer; the other two stand on the back layer.
        CInstance* first = loaded.m_pActiveHead;
        EXPECT_EQ(Instance_FindByID(first->m_id), c.registerInstances ? first : nullptr);
        const CLayer* front = CLayerManager::GetLayerFromID(&loaded, frontId);
        ASSERT_NE(front, nullptr);
        // Registered: the layer holds exactly the first instance's element.
        ASSERT_EQ(front->m_elements.m_Count, c.registerInstances ? 1 : 0);
        if (c.registerInstances) {
            ASSERT_EQ(front->m_elements.m_pFirst->m_type, LAYER_ELEMENT_INSTANCE);
            EXPECT_EQ(static_cast<const CLayerInstanceElement*>(front->m_elements.m_pFirst)->m_pInstance, first);
        }
        // Registered instances stand on their layers again, as they did when saved: the same bytes.
        if (c.registerInstances) {
            EXPECT_EQ(SavedBytesOf(loaded), bytes);
        }
    }
    // Each loaded room was destroyed at the end of its pass, and its instances have left the map
    // with it.
    EXPECT_EQ(InstanceIdMap_Count(), 0);
}

TEST(RoomPersist, EveryTruncationIsRefusedAndChangesNothing)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    std::vector<uint8_t> bytes;
    {
        CRoom saved;
        Fill(saved);
        bytes = SavedBytesOf(saved);
    }
    // Cuts at each length from 0 to one byte short of the whole, so the end also falls inside
    // strings, counts and instance records. As even a record without its last byte must leave the
    // room untouched, the reader has to check the entire record before it changes anything.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        ExpectRefused(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)), true,
                      "save data refused");
    }
}

TEST(RoomPersist, LyingCountsAreRefused)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    std::vector<uint8_t> good;
    {
        CRoom saved;
        saved.m_pCaption = KKStrDup("");
        saved.m_tiles.push_back(RoomTile{});
        CLayer* layer = CLayerManager::AddLayer(&saved, 0, "L");
        saved.CreateInstanceLayer(1.0f, 2.0f, layer, 0);
        CInstance* off = saved.CreateInstanceLayer(3.0f, 4.0f, layer, 1);
        saved.UnlinkInstance(off);
        saved.LinkDeactivated(off);
        good = SavedBytesOf(saved);
    }
    // With one tile and a layer named L, the layer count is at 990 + 4 + 56 = 1050 and the layer
    // at 1054. The background element count follows at 1054 + 4 for the id + 2 for the name + 28 +
    // 16 = 1104, and the active count at 1120, behind four element counts.
    const size_t layerCount = TILE_COUNT_OFFSET + 4 + TILE_BYTES;
    const size_t layer = layerCount + 4;
    const size_t backgroundCount = layer + 4 + 2 + 7 * 4 + 4 * 4;
    const size_t activeCount = backgroundCount + 4 * 4;
    // What remains from the active count on, less the two count words, is two instance records.
    // Neither instance was given variables, so both have the same length and half of the rest is
    // one record.
    const size_t instanceBytes = (good.size() - activeCount - 8) / 2;
    const size_t deactivatedCount = activeCount + 4 + instanceBytes;
    // Should the record layout change, these stop the test before the cases patch words that mean
    // something else.
    ASSERT_EQ(GetS32(good, TILE_COUNT_OFFSET), 1);
    ASSERT_EQ(GetS32(good, layerCount), 1);
    ASSERT_EQ(GetS32(good, activeCount), 1);
    ASSERT_EQ(GetS32(good, deactivatedCount), 1);
    {
        // The unpatched bytes load, so each refusal below is due to the one word that was changed.
        Bytes in(good);
        CRoom loaded;
        ASSERT_TRUE(loaded.Deserialise(&in.buffer, false)) << SaveRecord_Error();
    }
    struct Case {
        const char* name;
        size_t offset;
        // Replaces the word at offset. An active count of 3 cannot fit, as two instance records
        // follow; a deactivated count of 2 has one record left. The last case patches the third
        // word of the first active instance, its object index, in a game that has two objects.
        int32_t value;
        const char* error;
    } cases[] = {
        {"negative tile count", TILE_COUNT_OFFSET, -1, "negative count at tile count"},
        {"huge tile count", TILE_COUNT_OFFSET, 0x7FFFFFFF, "count larger than the record at tile count"},
        {"negative layer count", layerCount, -5, "negative count at layer count"},
        {"huge layer count", layerCount, 0x10000000, "count larger than the record at layer count"},
        {"huge background elements", backgroundCount, 0x7FFFFFFF, "at background element count"},
        {"huge tilemaps", backgroundCount + 4, 0x7FFFFFFF, "at tilemap element count"},
        {"huge sprite elements", backgroundCount + 8, 0x7FFFFFFF, "at sprite element count"},
        {"huge tile elements", backgroundCount + 12, 0x7FFFFFFF, "at tile element count"},
        {"negative active count", activeCount, -1, "negative count at active instance count"},
        {"one active too many", activeCount, 3, "count larger than the record at active instance count"},
        {"one deactivated too many", deactivatedCount, 2, "count larger than the record at deactivated instance count"},
        {"unknown object of an active instance", activeCount + 4 + 2 * 4, 5000, "unknown object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        PutS32(bytes, c.offset, c.value);
        ExpectRefused(bytes, true, c.error);
    }
}

TEST(RoomPersist, TilemapCellsFollowTheirSize)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    struct Case {
        // cells is the number of cell words really written: 3 x 2 needs 6, so 5 is refused.
        // 0x10000 x 0x10000 is 2 to the power of 32, which becomes 0 in 32 bits and would then
        // seem to match the 0 cells given, so the product needs a wider type.
        int32_t width, height, cells;
        bool read;
    } cases[] = {
        {3, 2, 6, true},
        {0, 0, 0, true},
        {3, 2, 5, false},
        {-1, 2, 0, false},
        {0x7FFFFFFF, 0x7FFFFFFF, 0, false},
        {0x10000, 0x10000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.cells << " cells");
        const std::vector<uint8_t> bytes = WithOneLayer(TilemapLayer(c.width, c.height, c.cells));
        if (!c.read) {
            ExpectRefused(bytes, true, "save data refused");
            continue;
        }
        Bytes in(bytes);
        CRoom loaded;
        ASSERT_TRUE(loaded.Deserialise(&in.buffer, true)) << SaveRecord_Error();
        // The cells and the words behind them have been consumed to the last byte, so the size in
        // the record gave the right length.
        EXPECT_EQ(in.buffer.m_Position, static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(CLayerManager::LayerCount(&loaded), 1);
        EXPECT_STREQ(CLayerManager::FirstLayer(&loaded)->m_pName, "tiles");
        EXPECT_EQ(CLayerManager::FirstLayer(&loaded)->m_depth, 50);
    }
}

TEST(RoomPersist, NoLayersWritesACountOfZeroAlone)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    CRoom room;
    // The empty caption keeps TILE_COUNT_OFFSET valid; the whole record is then 990 + 16 = 1006
    // bytes.
    room.m_pCaption = KKStrDup("");
    const std::vector<uint8_t> bytes = SavedBytesOf(room);
    // Tile count, layer count, active count and deactivated count, all zero, end the record.
    ASSERT_EQ(bytes.size(), TILE_COUNT_OFFSET + 4 * 4);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(GetS32(bytes, TILE_COUNT_OFFSET + 4 * k), 0);
}

TEST(RoomPersist, LayerWithoutScriptsWritesMinusOne)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    CRoom room;
    room.m_pCaption = KKStrDup("");
    CLayerManager::AddLayer(&room, 5, "");
    const std::vector<uint8_t> bytes = SavedBytesOf(room);
    // 990 + 8 for the tile and layer counts + 4 for the id + 1 for the empty name + 28 for the
    // seven words from depth to dynamic = 1031.
    const size_t scripts = TILE_COUNT_OFFSET + 8 + 4 + 1 + 7 * 4;
    // Begin script, end script and effect are -1; then the element counts are zero.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(GetS32(bytes, scripts + 4 * k), -1);
    // The 16 skips four words: the three checked above and the shader id behind them. The element
    // counts therefore start at 1047.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(GetS32(bytes, scripts + 16 + 4 * k), 0);
}

TEST(RoomPersist, LoadingKeepsTheLastTileIdWhateverTheTileIds)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    struct Case {
        // The cases cover no tiles, an id below the last one, ids far above it and below zero, and
        // ids equal to it and one past it.
        std::vector<int32_t> ids;
        int32_t lastTileId;
    } cases[] = {{{}, 10}, {{5}, 10}, {{99999999, -4}, 10}, {{10000000, 10000001}, 10000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.size());
        CRoom saved;
        for (int32_t id : c.ids) {
            RoomTile t;
            t.id = id;
            saved.m_tiles.push_back(t);
        }
        const std::vector<uint8_t> bytes = SavedBytesOf(saved);
        // Set after saving, so nothing but the load can have moved it by the time it is checked.
        Room_SetLastTileId(c.lastTileId);
        Bytes in(bytes);
        CRoom loaded;
        ASSERT_TRUE(loaded.Deserialise(&in.buffer, false));
        EXPECT_EQ(Room_GetLastTileId(), c.lastTileId);
        ASSERT_EQ(loaded.m_tiles.size(), c.ids.size());
        for (size_t k = 0; k < c.ids.size(); ++k)
            EXPECT_EQ(loaded.m_tiles[k].id, c.ids[k]);
        // The cache ends on the index of the last tile read: two tiles give 1, and no tiles give
        // -1.
        EXPECT_EQ(loaded.m_tileIndexCache, static_cast<int32_t>(c.ids.size()) - 1);
    }
}

TEST(RoomPersist, PhysicsRoomReportsAndStillWritesTheRecord)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    struct Case {
        bool physics;
        const char* reported;
    } cases[] = {{false, ""}, {true, ROOM_SAVE_PHYSICS_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.physics);
        CRoom room;
        room.m_pCaption = KKStrDup("");
        room.m_physicsEnabled = c.physics;
        g_reported.clear();
        // The handler is in place just for the save. The former one returns before the
        // expectations run, so later errors go where they usually do.
        const KKErrorHandler previous = KKError_SetHandler(Record);
        const std::vector<uint8_t> bytes = SavedBytesOf(room);
        KKError_SetHandler(previous);
        EXPECT_EQ(g_reported, c.reported);
        // The report does not stop the save: the length is the same 1006 bytes with and without
        // physics.
        EXPECT_EQ(bytes.size(), TILE_COUNT_OFFSET + 4 * 4);
    }
}

namespace {
// The elements that a layer keeps in a saved game, each field distinct from its default; the kinds
// are added out of their saved order to show that each kind is read back in its own element order.
CLayer* FillElements(CRoom& room)
{
    CLayer* layer = CLayerManager::AddLayer(&room, 7, "scenery");
    layer->m_shaderID = 4;
    // The sprite is added first although the record stores backgrounds, tilemaps, sprites and
    // tiles in that order.
    auto* sprite = CLayerManager::GetNewSpriteElement();
    sprite->m_spriteIndex = 3;
    sprite->m_imageSpeed = 0.5f;
    sprite->m_speedType = 1;
    sprite->m_imageScaleX = 2.0f;
    sprite->m_imageScaleY = -1.0f;
    sprite->m_imageAngle = 45.0f;
    sprite->m_imageBlend = 0xFF00FF00u;
    sprite->m_imageAlpha = 0.25f;
    sprite->m_x = 11.5f;
    sprite->m_y = -12.5f;
    CLayerManager::AddNewElement(&room, layer, sprite, false);
    auto* background = CLayerManager::GetNewBackgroundElement();
    background->m_pBackground =
        new CBackGM{true, true, 6, true, false, 1.5f, 2.5f, true, 0x80FF0000u, 0.5f, 2.0f, 0.25f, 1};
    CLayerManager::AddNewElement(&room, layer, background, false);
    auto* map = CLayerManager::GetNewTilemapElement();
    map->m_backgroundIndex = 2;
    map->m_x = 16.0f;
    map->m_y = 32.0f;
    map->m_mapWidth = 2;
    map->m_mapHeight = 2;
    map->m_animationFrame = 3.0f;
    map->m_tiles_mask = 0xFFu;
    // Room for 2 x 2 cells of 4 bytes. The block has to match m_mapWidth and m_mapHeight, as the
    // number of cells in the record follows from them.
    map->m_pTiles = static_cast<uint32_t*>(MemoryManager::Alloc(4 * 4, __FILE__, __LINE__, true));
    // Three cells have one of their upper bits set, and the second would be negative as a signed
    // word. These bits must survive the load, although the mask of 0xFF would cut them off if it
    // were applied there.
    const uint32_t cells[] = {1, 0x80000002u, 0x40000003u, 0x20000004u};
    std::memcpy(map->m_pTiles, cells, sizeof cells);
    CLayerManager::AddNewElement(&room, layer, map, false);
    auto* tile = CLayerManager::GetNewTileElement();
    tile->m_visible = true;
    tile->m_index = 9;
    tile->m_x = 1.0f;
    tile->m_y = 2.0f;
    tile->m_w = 16;
    tile->m_h = 8;
    tile->m_xscale = 2.0f;
    tile->m_yscale = 3.0f;
    tile->m_angle = 90.0f;
    tile->m_blend = 0x12345678u;
    tile->m_alpha = 0.75f;
    tile->m_xo = 32;
    tile->m_yo = 48;
    CLayerManager::AddNewElement(&room, layer, tile, false);
    return layer;
}

// The cast is unchecked, so Element has to be the type that belongs to kind. Gives nullptr when
// the layer has no element of that kind.
template <typename Element> const Element* FirstOfKind(const CLayer* layer, int32_t kind)
{
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_type == kind)
            return static_cast<const Element*>(e);
    return nullptr;
}

TEST(RoomPersist, LayerElementsKeepEveryField)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    CRoom saved;
    saved.m_pCaption = KKStrDup("");
    const CLayer* source = FillElements(saved);
    const std::vector<uint8_t> bytes = SavedBytesOf(saved);
    Bytes in(bytes);
    CRoom loaded;
    ASSERT_TRUE(loaded.Deserialise(&in.buffer, false)) << SaveRecord_Error();
    EXPECT_EQ(in.buffer.m_Position, static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(CLayerManager::LayerCount(&loaded), 1);
    const CLayer* layer = CLayerManager::FirstLayer(&loaded);
    EXPECT_EQ(layer->m_id, source->m_id);
    EXPECT_STREQ(layer->m_pName, "scenery");
    EXPECT_EQ(layer->m_shaderID, 4);
    EXPECT_EQ(layer->m_elements.m_Count, 4);

    const auto* b = FirstOfKind<CLayerBackgroundElement>(layer, LAYER_ELEMENT_BACKGROUND);
    const auto* sb = FirstOfKind<CLayerBackgroundElement>(source, LAYER_ELEMENT_BACKGROUND);
    // Both pointers are asserted because the fields are then read through m_pBackground; comparing
    // the pointers themselves would say nothing about the values.
    ASSERT_TRUE(b != nullptr && b->m_pBackground != nullptr);
    const CBackGM& x = *b->m_pBackground;
    const CBackGM& y = *sb->m_pBackground;
    EXPECT_EQ(std::tie(x.visible, x.foreground, x.index, x.htiled, x.vtiled, x.xscale, x.yscale, x.stretch, x.blend,
                       x.alpha, x.imageIndex, x.imageSpeed, x.speedType),
              std::tie(y.visible, y.foreground, y.index, y.htiled, y.vtiled, y.xscale, y.yscale, y.stretch, y.blend,
                       y.alpha, y.imageIndex, y.imageSpeed, y.speedType));

    const auto* m = FirstOfKind<CLayerTilemapElement>(layer, LAYER_ELEMENT_TILEMAP);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::tie(m->m_backgroundIndex, m->m_x, m->m_y, m->m_mapWidth, m->m_mapHeight, m->m_animationFrame,
                       m->m_tiles_mask),
              std::make_tuple(2, 16.0f, 32.0f, 2, 2, 3.0f, 0xFFu));
    ASSERT_NE(m->m_pTiles, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(m->m_pTiles, m->m_pTiles + 4),
              (std::vector<uint32_t>{1, 0x80000002u, 0x40000003u, 0x20000004u}));

    const auto* s = FirstOfKind<CLayerSpriteElement>(layer, LAYER_ELEMENT_SPRITE);
    const auto* ss = FirstOfKind<CLayerSpriteElement>(source, LAYER_ELEMENT_SPRITE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::tie(s->m_spriteIndex, s->m_imageSpeed, s->m_speedType, s->m_imageScaleX, s->m_imageScaleY,
                       s->m_imageAngle, s->m_imageBlend, s->m_imageAlpha, s->m_x, s->m_y),
              std::tie(ss->m_spriteIndex, ss->m_imageSpeed, ss->m_speedType, ss->m_imageScaleX, ss->m_imageScaleY,
                       ss->m_imageAngle, ss->m_imageBlend, ss->m_imageAlpha, ss->m_x, ss->m_y));

    const auto* t = FirstOfKind<CLayerTileElement>(layer, LAYER_ELEMENT_TILE);
    const auto* st = FirstOfKind<CLayerTileElement>(source, LAYER_ELEMENT_TILE);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::tie(t->m_visible, t->m_index, t->m_x, t->m_y, t->m_w, t->m_h, t->m_xscale, t->m_yscale, t->m_angle,
                       t->m_blend, t->m_alpha, t->m_xo, t->m_yo),
              std::tie(st->m_visible, st->m_index, st->m_x, st->m_y, st->m_w, st->m_h, st->m_xscale, st->m_yscale,
                       st->m_angle, st->m_blend, st->m_alpha, st->m_xo, st->m_yo));
    // Loaded elements are found by their ids like any other.
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        EXPECT_EQ(CLayerManager::GetElementFromID(&loaded, e->m_id), e);
}
} // namespace

TEST(RoomPersist, RecordBytesStayAsStored)
{
    InstanceGame game;
    ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
    CRoom room;
    // Settings and elements but no instances, so no instance ids get into the bytes.
    FillSettings(room);
    CLayer* layer = FillElements(room);
    // Layer ids come from a running counter and so depend on what ran before; fixed ids keep the
    // bytes the same. The id map is not told of the change, so nothing should look these layers up
    // by id afterwards.
    layer->m_id = 41;
    // Added second, but at depth -5 it stands before scenery at 7 in the layer list, and the
    // record follows the list.
    CLayer* plain = CLayerManager::AddLayer(&room, -5, "plain");
    plain->m_id = 42;
    plain->m_xoffset = 1.25f;
    plain->m_vspeed = -2.5f;
    plain->m_dynamic = true;
    // The bytes the record has always had; saved games rely on them.
    EXPECT_EQ(HexOf(SavedBytesOf(room)),
              "53617665642063617074696F6E0000040000000300002D00000001000000EFCDAB0000000000000000000000000000FFFFFF"
              "FF0000000000000000010000000100000000000000000000000000803F0000803FFFFFFF000000803F0000000000000000FF"
              "FFFFFF0000000000000000010000000100000000000000000000000000803F0000803FFFFFFF000000803F01000000010000"
              "00030000000000C03F0000204000000000010000000000803E000000BF0000004000004040332211000000403F0000000000"
              "000000FFFFFFFF0000000000000000010000000100000000000000000000000000803F0000803FFFFFFF000000803F000000"
              "0000000000FFFFFFFF0000000000000000010000000100000000000000000000000000803F0000803FFFFFFF000000803F00"
              "00000000000000FFFFFFFF0000000000000000010000000100000000000000000000000000803F0000803FFFFFFF00000080"
              "3F0000000000000000FFFFFFFF0000000000000000010000000100000000000000000000000000803F0000803FFFFFFF0000"
              "00803F0000000000000000FFFFFFFF0000000000000000010000000100000000000000000000000000803F0000803FFFFFFF"
              "000000803F0100000000000000000000000000000080020000E0010000000000000000000080020000E00100000000000020"
              "00000020000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF010000000A000000ECFFFFFF40010000F0000000010000"
              "00020000002C010000C800000000004841080000000900000003000000040000000100000007000000050000000000000000"
              "0000000000000080020000E0010000000000000000000080020000E0010000000000002000000020000000FFFFFFFFFFFFFF"
              "FFFFFFFFFFFFFFFFFFFFFFFFFF00000000000000000000000080020000E0010000000000000000000080020000E001000000"
              "0000002000000020000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000000000000000000080020000E00100"
              "00000000000000000080020000E0010000000000002000000020000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00"
              "000000000000000000000080020000E0010000000000000000000080020000E0010000000000002000000020000000FFFFFF"
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000000000000000000080020000E0010000000000000000000080020000E0"
              "010000000000002000000020000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000000000000000000000800200"
              "00E0010000000000000000000080020000E0010000000000002000000020000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
              "FFFFFF020000000000A0400000C04000000000010000000200000010000000080000000000C842050000000000803F000000"
              "40EFCDAB000000003F000000000000E040000000410100000003000000040000002000000010000000000048C2FFE0F50500"
              "00003F0000803E302010000000803F01000000020000002A000000706C61696E00FBFFFFFF0000A03F000000000000000000"
              "0020C00100000001000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000000000000000000000000000000029000000736365"
              "6E6572790007000000000000000000000000000000000000000100000000000000FFFFFFFFFFFFFFFFFFFFFFFF0400000001"
              "00000001000000010000000600000001000000000000000000C03F00002040010000000000FF800000003F00000040000080"
              "3E01000000010000000200000000000080410000004202000000020000000000404001000000020000800300004004000020"
              "FF00000001000000030000000000003F0100000000000040000080BF0000344200FF00FF0000803E00003841000048C10100"
              "000001000000090000000000803F00000040100000000800000000000040000040400000B442785634120000403F20000000"
              "300000000000000000000000");
}
