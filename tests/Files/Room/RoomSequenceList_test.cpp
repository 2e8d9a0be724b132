// A room's own sequence list: from room format 3 on, its valid entries become sequence elements of
// a layer "Sequence" at depth 0 of the loaded room (a null entry of the sequence chunk is an empty
// sequence, so only a destroyed sequence leaves a slot empty).

#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/TimeLine/Sequence_RoomList.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "support/InstanceGame.h"
#include "LayerRoomFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {
RoomLayerEntry InstanceLayer()
{
    RoomLayerEntry layer;
    layer.name = "Instances";
    layer.id = 4;
    layer.type = 2;
    layer.depth = 100;
    return layer;
}

SequenceEntry Sequence(const char* name)
{
    SequenceEntry sequence;
    sequence.name = name;
    return sequence;
}

RoomEntry ListingRoom(int32_t format, const std::optional<std::vector<int32_t>>& list)
{
    RoomEntry room;
    room.name = "rm_listed";
    room.flags = static_cast<uint32_t>(format) << 16;
    room.layers = std::vector<RoomLayerEntry>{InstanceLayer()};
    room.sequences = list;
    return room;
}

// The layer the list makes, found by name as scripts find it; its name exactly "Sequence".
CLayer* SequenceLayer(CRoom* room)
{
    CLayer* layer = CLayerManager::GetLayerFromName(room, "Sequence");
    if (layer != nullptr) {
        EXPECT_STREQ(layer->m_pName, "Sequence");
    }
    return layer;
}
// The sequences the layer's elements play, in ascending order; each element as the list makes it.
std::vector<int32_t> ElementSequences(const CLayer* layer)
{
    std::vector<int32_t> sequences;
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        EXPECT_EQ(e->m_type, LAYER_ELEMENT_SEQUENCE);
        if (e->m_type != LAYER_ELEMENT_SEQUENCE)
            continue;
        const auto* element = static_cast<const CLayerSequenceElement*>(e);
        EXPECT_EQ(element->m_instanceIndex, -1);
        EXPECT_EQ(element->m_x, 0.0f);
        sequences.push_back(element->m_sequenceIndex);
    }
    std::sort(sequences.begin(), sequences.end());
    return sequences;
}
} // namespace

TEST(RoomSequenceList, ValidEntriesBecomeElementsOfTheSequenceLayer)
{
    struct Case {
        const char* what;
        int32_t format;
        std::optional<std::vector<int32_t>> list;
        bool layerMade;
        std::vector<int32_t> elements; // the sequences of the layer's elements, in order
    };
    // The game has sequences 0 to 2; 3 and 9 lie past the table.
    const Case cases[] = {
        {"valid and out-of-table entries", 3, std::vector<int32_t>{0, 3, 2, 9, 0}, true, {0, 0, 2}},
        {"no valid entry still makes the layer", 3, std::vector<int32_t>{3, 9, -1}, true, {}},
        {"an empty list", 3, std::vector<int32_t>{}, false, {}},
        {"no list", 3, std::nullopt, false, {}},
        {"format 2 reads no list", 2, std::vector<int32_t>{0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerFormatScope format;
        InstanceGame game;
        game.sequences = {Sequence("seq_a"), Sequence("seq_b"), Sequence("seq_c")};
        game.rooms.push_back(ListingRoom(c.format, c.list));
        ASSERT_TRUE(game.Load());
        CRoom* loaded = Room_Data(0);
        ASSERT_NE(loaded, nullptr);

        const CLayer* layer = SequenceLayer(loaded);
        ASSERT_EQ(layer != nullptr, c.layerMade);
        EXPECT_EQ(CLayerManager::LayerCount(loaded), c.layerMade ? 2 : 1);
        if (layer == nullptr)
            continue;
        EXPECT_EQ(layer->m_depth, 0);
        EXPECT_GT(layer->m_id, 4) << "the new layer's id lies past the stored ones";
        EXPECT_EQ(ElementSequences(layer), c.elements);
    }
}

// With the first of three sequences destroyed before the list is read, its entries are skipped, and
// so is sequence 2, past the count of the two left, although its slot still holds it; the layer is
// still made.
TEST(RoomSequenceList, DestroyedAndPastTheCountEntriesAreSkipped)
{
    struct Case {
        std::vector<uint32_t> list;
        std::vector<int32_t> elements;
    };
    const Case cases[] = {
        {{0, 1, 0}, {1}},
        {{2, 1}, {1}},
        {{0, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.list));
        LayerFormatScope format;
        InstanceGame game;
        game.sequences = {Sequence("seq_a"), Sequence("seq_b"), Sequence("seq_c")};
        game.rooms.push_back(ListingRoom(3, std::nullopt));
        ASSERT_TRUE(game.Load());
        CRoom* loaded = Room_Data(0);
        ASSERT_NE(loaded, nullptr);
        SequenceManager_Destroy(&g_SequenceManager, SequenceManager_Get(&g_SequenceManager, 0));
        ASSERT_EQ(g_SequenceManager.sequenceCount, 2);
        ASSERT_NE(SequenceManager_Get(&g_SequenceManager, 2), nullptr);

        SequenceManager_AddRoomSequences(&g_SequenceManager, loaded, c.list);
        const CLayer* layer = SequenceLayer(loaded);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(ElementSequences(layer), c.elements);
    }
}
