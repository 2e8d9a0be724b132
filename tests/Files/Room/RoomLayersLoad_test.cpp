/*
 * Builds rooms from stored layer records, loads them through a test game and checks the layer
 * lists that come out. One record list holds the stored layer kinds together with their edge
 * cases, and the fixture loads it anew for each of its tests. Those tests follow the data onward:
 * from the loaded room to its elements and effect parameters, then to a live room built from it,
 * then through a save and a reload. Two further tests load small rooms of their own, one for an
 * unnamed effect parameter and one for counts that the file can't back up.
 */
#include "Files/Buffer/IBuffer.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceSave.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Persist.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"
#include "support/SavedBytes.h"
#include "LayerRoomFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
RoomEntry RoomWithLayers(std::vector<RoomLayerEntry> layers)
{
    RoomEntry room;
    // The load error test searches for this name in the console text, so the two must change
    // together.
    room.name = "rm_stored";
    room.flags = 2u << 16;
    room.layers = std::move(layers);
    return room;
}

// Sets just the fields that the kinds share; the caller fills in the rest to suit the type. As
// used below, type 1 carries a background, 2 instance ids, 3 tiles, sprites and sequences, 4 a
// tilemap and 6 an effect.
RoomLayerEntry Layer(const char* name, int32_t id, int32_t type, int32_t depth)
{
    RoomLayerEntry layer;
    layer.name = name;
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

// Every stored layer kind, with the edge cases of the stored format.
std::vector<RoomLayerEntry> EveryKind()
{
    RoomLayerEntry background = Layer("Back", 12, 1, 300);
    background.background.sprite = 4;
    background.background.htiled = true;
    // The top byte becomes the alpha and the low 24 bits the blend colour: 0x80FF0000 loads as
    // alpha 128/255 and blend 0xFF0000.
    background.background.colour = 0x80FF0000u;
    background.xOffset = 1.5f;
    background.vSpeed = -2.0f;
    // Shares depth 100 with the Assets layer after it, so the expected order also pins down ties:
    // the layer stored first stays first.
    RoomLayerEntry instances = Layer("Instances", 5, 2, 100);
    instances.instances = {100007, 100008};
    // Id 40 is the largest in the list; the check on ids made at run time depends on that.
    RoomLayerEntry assets = Layer("Assets", 40, 3, 100);
    RoomTileEntry tile;
    tile.x = 3;
    tile.y = 4;
    tile.background = 2;
    tile.left = 16;
    tile.colour = 0x40112233u;
    assets.tiles = std::vector<RoomTileEntry>{tile};
    RoomLayerSpriteEntry sprite;
    sprite.name = "spr_tree";
    sprite.sprite = 6;
    sprite.x = -8;
    sprite.frame = 2.5f;
    assets.sprites = std::vector<RoomLayerSpriteEntry>{sprite};
    RoomLayerSequenceEntry sequence;
    sequence.name = "seq_intro";
    sequence.sequence = 1;
    sequence.headPosition = 7.0f;
    assets.sequences = std::vector<RoomLayerSequenceEntry>{sequence};
    RoomLayerEntry tilemap = Layer("Tiles", 7, 4, 50);
    tilemap.tileSet = 3;
    tilemap.width = 2;
    tilemap.height = 2;
    // Four cells for a 2 by 2 map. Two of them have high bits set, to show that the full 32 bits
    // survive loading.
    tilemap.cells = {1, 0x10000002u, 3, 0x80000004u};
    RoomLayerEntry emptyMap = Layer("NoTiles", 8, 4, 60);
    // With tile set -1 the layer itself still loads, but it gets no tilemap element even though a
    // cell is stored.
    emptyMap.tileSet = -1;
    emptyMap.width = 1;
    emptyMap.height = 1;
    emptyMap.cells = {9};
    RoomLayerEntry effect = Layer("Fx", 9, 6, -5);
    effect.effectType = "_filter_tint";
    // Neighbouring entries with the same name are values of one parameter, so the two g_A entries
    // give one parameter with two values. The first number is the value kind: 0 for a number, 1
    // for a colour, 2 for text. The colour "red" isn't in hex form and loads as zeros, and g_Tex
    // gets no parameter, so these six entries end up as four parameters.
    effect.properties = {{0, "g_A", "1.5"}, {0, "g_A", "2"},           {1, "g_B", "#FF00FF80"},
                         {1, "g_C", "red"}, {2, "g_Tex", "noise.png"}, {2, "g_D", "text"}};
    RoomLayerEntry noEffectButProperties = Layer("Props", 10, 2, 70);
    // There is no effect type here, so the loader has to step over three properties to reach the
    // instance id that follows.
    noEffectButProperties.properties = {{0, "x", "1"}, {0, "y", "2"}, {0, "z", "3"}};
    noEffectButProperties.instances = {100009};
    // The list is deliberately not in depth order: depth 300 is stored first and must come out
    // last.
    return {background, instances, assets, tilemap, emptyMap, effect, noEffectButProperties};
}

// Googletest makes a new fixture object for each test, so a test may change the loaded room
// without affecting the others.
class StoredLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.rooms.push_back(RoomWithLayers(EveryKind()));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // stored room without checking it again.
        ASSERT_TRUE(game.Load());
        stored = Room_Data(0);
        ASSERT_NE(stored, nullptr);
    }

    // Declared before the game so that it is constructed first and destroyed last, which keeps it
    // in place for the game's whole life.
    LayerFormatScope format;
    InstanceGame game;
    CRoom* stored = nullptr;
};

TEST_F(StoredLayers, LayersComeInDepthOrderWithTheirFields)
{
    // The rows are in ascending depth. The element counts follow from the records: Assets has 3
    // for its tile, sprite and sequence, while Fx and NoTiles have 0.
    struct Expected {
        const char* name;
        int32_t id, depth, elements;
    } expected[] = {{"Fx", 9, -5, 0},         {"Tiles", 7, 50, 1},    {"NoTiles", 8, 60, 0}, {"Props", 10, 70, 1},
                    {"Instances", 5, 100, 2}, {"Assets", 40, 100, 3}, {"Back", 12, 300, 1}};
    // Matching the count first means that the walk below, one step per row, covers the whole list.
    ASSERT_EQ(CLayerManager::LayerCount(stored), static_cast<int32_t>(std::size(expected)));
    const CLayer* layer = CLayerManager::FirstLayer(stored);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->m_pName, e.name);
        EXPECT_EQ(layer->m_id, e.id);
        EXPECT_EQ(layer->m_depth, e.depth);
        EXPECT_EQ(layer->m_elements.m_Count, e.elements);
        layer = layer->m_pNext;
    }
    const CLayer* back = CLayerManager::GetLayerFromID(stored, 12);
    EXPECT_EQ(back->m_xoffset, 1.5f);
    EXPECT_EQ(back->m_vspeed, -2.0f);
    // Layer ids made at run time come after the largest stored id.
    CLayer* made = CLayerManager::AddLayer(nullptr, 0, nullptr);
    EXPECT_GE(made->m_id, 41);
    CLayerManager::FreeLayer(made);
}

TEST_F(StoredLayers, ElementsTakeTheStoredRecords)
{
    const auto* bg =
        static_cast<const CLayerBackgroundElement*>(CLayerManager::GetLayerFromID(stored, 12)->m_elements.m_pFirst);
    // The cast above is unchecked, so the type has to be asserted before any field of the derived
    // element is read. The same holds for the casts further down.
    ASSERT_EQ(bg->m_type, LAYER_ELEMENT_BACKGROUND);
    EXPECT_STREQ(bg->m_pName, "Back");
    EXPECT_EQ(bg->m_pBackground->index, 4);
    EXPECT_TRUE(bg->m_pBackground->htiled);
    EXPECT_EQ(bg->m_pBackground->blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(bg->m_pBackground->alpha, 128.0f / 255.0f);

    // Each element goes in front of the ones before it (after active instances): the stored room
    // holds them in reverse, and the live copy, made by the same rule, in the file's order.
    const auto assets = LayerElements(CLayerManager::GetLayerFromID(stored, 40));
    // Stored order is tile, sprite, sequence, so reversed the sequence is at 0, the sprite at 1
    // and the tile at 2.
    ASSERT_EQ(assets.size(), 3u);
    const auto* tile = static_cast<const CLayerTileElement*>(assets[2]);
    ASSERT_EQ(tile->m_type, LAYER_ELEMENT_TILE);
    EXPECT_EQ(tile->m_x, 3.0f);
    EXPECT_EQ(tile->m_index, 2);
    EXPECT_EQ(tile->m_xo, 16);
    EXPECT_EQ(tile->m_blend, 0x112233u);
    EXPECT_TRUE(tile->m_visible);
    const auto* sprite = static_cast<const CLayerSpriteElement*>(assets[1]);
    ASSERT_EQ(sprite->m_type, LAYER_ELEMENT_SPRITE);
    EXPECT_STREQ(sprite->m_pName, "spr_tree");
    EXPECT_EQ(sprite->m_x, -8.0f);
    EXPECT_EQ(sprite->m_imageIndex, 2.5f);
    // The single stored frame, 2.5, sets both the image index and the sequence position.
    EXPECT_EQ(sprite->m_sequencePos, 2.5f);
    const auto* sequence = static_cast<const CLayerSequenceElement*>(assets[0]);
    ASSERT_EQ(sequence->m_type, LAYER_ELEMENT_SEQUENCE);
    EXPECT_EQ(sequence->m_headPosition, 7.0f);

    const auto* map =
        static_cast<const CLayerTilemapElement*>(CLayerManager::GetLayerFromID(stored, 7)->m_elements.m_pFirst);
    ASSERT_EQ(map->m_type, LAYER_ELEMENT_TILEMAP);
    EXPECT_EQ(map->m_backgroundIndex, 3);
    ASSERT_NE(map->m_pTiles, nullptr);
    EXPECT_EQ(map->m_pTiles[1], 0x10000002u);
    EXPECT_EQ(map->m_pTiles[3], 0x80000004u);
    // Cell 3 above keeps bit 31 although this mask lacks it, so loading doesn't apply the mask to
    // the cells.
    EXPECT_EQ(map->m_tiles_mask, 0x7FFFFFFFu);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(stored, 100008), 5);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(stored, 100009), 10);
}

TEST_F(StoredLayers, EffectParametersFollowTheirNamesAndTypes)
{
    const EffectParams* fx = CLayerManager::GetLayerFromID(stored, 9)->m_pEffectInfo;
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->type, "_filter_tint");
    EXPECT_FALSE(fx->singleLayerOnly);
    ASSERT_EQ(fx->count, 4);
    EXPECT_STREQ(fx->params[0].name, "g_A");
    ASSERT_EQ(fx->params[0].count, 2);
    EXPECT_EQ(static_cast<const float*>(fx->params[0].values)[0], 1.5f);
    EXPECT_EQ(static_cast<const float*>(fx->params[0].values)[1], 2.0f);
    ASSERT_EQ(fx->params[1].count, 4);
    const auto* colour = static_cast<const float*>(fx->params[1].values);
    // The colour's bytes are taken from last to first: #FF00FF80 gives 0x80, 0xFF, 0x00 and 0xFF,
    // each divided by 255.
    EXPECT_FLOAT_EQ(colour[0], 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    const auto* zeros = static_cast<const float*>(fx->params[2].values);
    EXPECT_EQ(zeros[0] + zeros[1] + zeros[2] + zeros[3], 0.0f);
    EXPECT_STREQ(fx->params[3].name, "g_D");
    EXPECT_EQ(fx->params[3].kind, static_cast<uint32_t>(EFFECT_PARAM_TEXT));
    EXPECT_STREQ(static_cast<char* const*>(fx->params[3].values)[0], "text");
    // Properties without an effect type are passed over, and the type data after them is read.
    EXPECT_EQ(CLayerManager::GetLayerFromID(stored, 10)->m_pEffectInfo, nullptr);
}

TEST_F(StoredLayers, TheLiveRoomIsACopyThatKeepsItsIdsWhenBuiltAgain)
{
    CRoom live;
    CLayerManager::BuildRoomLayers(&live, stored);
    // Lists each layer's id followed by the ids of its elements, in list order, so a change of
    // order shows up as well as a change of id.
    auto ids = [](CRoom* room) {
        std::vector<int32_t> all;
        for (const CLayer* l = CLayerManager::FirstLayer(room); l != nullptr; l = l->m_pNext) {
            all.push_back(l->m_id);
            for (const CLayerElementBase* e : LayerElements(l))
                all.push_back(e->m_id);
        }
        return all;
    };
    const std::vector<int32_t> first = ids(&live);
    std::vector<int32_t> template_ = ids(stored);
    // This form of is_permutation reads as many items from the second range as the first one has,
    // so the sizes must match before it is called.
    ASSERT_EQ(first.size(), template_.size());
    // The ids are the same but their order isn't, because building the copy reverses the elements
    // within a layer.
    EXPECT_TRUE(std::is_permutation(first.begin(), first.end(), template_.begin()));
    const auto liveAssets = LayerElements(CLayerManager::GetLayerFromID(&live, 40));
    EXPECT_EQ(liveAssets[0]->m_type, LAYER_ELEMENT_TILE);
    EXPECT_EQ(liveAssets[2]->m_type, LAYER_ELEMENT_SEQUENCE);
    const auto* map =
        static_cast<const CLayerTilemapElement*>(CLayerManager::GetLayerFromID(&live, 7)->m_elements.m_pFirst);
    // The live tilemap owns a copy: writing it leaves the template alone.
    map->m_pTiles[0] = 77;
    const auto* original =
        static_cast<const CLayerTilemapElement*>(CLayerManager::GetLayerFromID(stored, 7)->m_elements.m_pFirst);
    EXPECT_EQ(original->m_pTiles[0], 1u);
    // Building into a room that already has layers must replace them: leftovers would make the id
    // list longer, and fresh ids would make it differ.
    CLayerManager::BuildRoomLayers(&live, stored);
    EXPECT_EQ(ids(&live), first);
}

TEST_F(StoredLayers, SavedLayersComeBackWithTheirElements)
{
    CRoom live;
    live.m_pCaption = KKStrDup("");
    CLayerManager::BuildRoomLayers(&live, stored);
    CLayer* tiles = CLayerManager::GetLayerFromID(&live, 7);
    auto* map = static_cast<CLayerTilemapElement*>(tiles->m_elements.m_pFirst);
    // The cell and the mask are moved away from their stored values, 3 and 0x7FFFFFFF, so the
    // values found after loading must have come from the saved record.
    map->m_pTiles[2] = 0x40000009u;
    map->m_tiles_mask = 0xFF;
    const std::vector<uint8_t> bytes = SavedBytesOf(live);
    Bytes in(bytes);
    CRoom loaded;
    ASSERT_TRUE(loaded.Deserialise(&in.buffer, false)) << SaveRecord_Error();
    EXPECT_EQ(CLayerManager::LayerCount(&loaded), CLayerManager::LayerCount(&live));
    const CLayer* back = CLayerManager::GetLayerFromID(&loaded, 7);
    ASSERT_NE(back, nullptr);
    const auto* again = static_cast<const CLayerTilemapElement*>(back->m_elements.m_pFirst);
    ASSERT_EQ(again->m_type, LAYER_ELEMENT_TILEMAP);
    EXPECT_EQ(again->m_pTiles[2], 0x40000009u);
    EXPECT_EQ(again->m_tiles_mask, 0xFFu);
    EXPECT_STREQ(again->m_pName, "Tiles");
    const auto assets = LayerElements(CLayerManager::GetLayerFromID(&loaded, 40));
    // Sprite and tile elements come back (new ids); sequences are not part of the record.
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&loaded, 12)->m_elements.m_pFirst->m_type, LAYER_ELEMENT_BACKGROUND);
    // The record written again is the same.
    EXPECT_EQ(SavedBytesOf(loaded), bytes);
    EXPECT_EQ(CLayerManager::GetScriptInstance(), nullptr);
}

// A first parameter with no name (offset 0) belongs to no parameter: its value is passed over,
// and the named parameter after it takes the first slot.
TEST(StoredLayersEffect, AnUnnamedFirstParameterIsPassedOver)
{
    LayerFormatScope format;
    RoomLayerEntry effect = Layer("Fx", 9, 6, -5);
    effect.effectType = "_filter_tint";
    effect.properties = {{0, std::nullopt, "4"}, {0, "g_A", "1.5"}};
    InstanceGame game;
    game.rooms.push_back(RoomWithLayers({effect}));
    ASSERT_TRUE(game.Load());
    const EffectParams* fx = CLayerManager::GetLayerFromID(Room_Data(0), 9)->m_pEffectInfo;
    ASSERT_NE(fx, nullptr);
    // The count still includes a slot for the unnamed entry. As g_A moves into the first slot, the
    // spare one ends up last, with a null name and no values.
    ASSERT_EQ(fx->count, 2);
    EXPECT_STREQ(fx->params[0].name, "g_A");
    ASSERT_EQ(fx->params[0].count, 1);
    EXPECT_EQ(static_cast<const float*>(fx->params[0].values)[0], 1.5f);
    EXPECT_EQ(fx->params[1].name, nullptr);
    EXPECT_EQ(fx->params[1].count, 0);
}

// Lying counts and offsets are load errors naming the room; nothing is read past the file.
TEST(StoredLayersBroken, LyingSizesAreLoadErrorsNamingTheRoom)
{
    LayerFormatScope format;
    struct Case {
        const char* what;
        RoomLayerEntry layer;
    };
    RoomLayerEntry cells = Layer("T", 1, 4, 0);
    cells.tileSet = 0;
    // Claims 1000 * 1000 = 1,000,000 cells while just three are supplied.
    cells.width = 1000;
    cells.height = 1000;
    cells.cells = {1, 2, 3};
    RoomLayerEntry negative = Layer("T", 1, 4, 0);
    negative.tileSet = 0;
    // The product of -2 and -2 is a harmless-looking 4, so a check of the cell count alone would
    // let this through; the sign of the sizes matters too.
    negative.width = -2;
    negative.height = -2;
    RoomLayerEntry ids = Layer("I", 1, 2, 0);
    // At four bytes an id this comes to 0x100000000 bytes, which wraps to 0 in 32-bit arithmetic
    // and would then seem to fit.
    ids.instanceCount = 0x40000000;
    // The text is also the part of the error message that is searched for, which is why both
    // tilemap cases share it.
    const Case cases[] = {{"tilemap cells", cells}, {"tilemap cells", negative}, {"instance id list", ids}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceGame game;
        game.rooms.push_back(RoomWithLayers({c.layer}));
        std::vector<std::string> errors, console;
        // Starts as true so that the check below passes only if Load itself returned false.
        bool loaded = true;
        {
            // The inner block ends the capture before the expectations run.
            BuiltinCapture capture(&errors, &console);
            loaded = game.Load();
        }
        EXPECT_FALSE(loaded);
        std::string all;
        for (const std::string& line : console)
            all += line + "\n";
        EXPECT_NE(all.find("room rm_stored: the " + std::string(c.what)), std::string::npos) << all;
    }
}
} // namespace
