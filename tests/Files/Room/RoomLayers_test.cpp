/*
 * Drives CLayerManager on a current room and checks that its layer list, its element lists and its
 * id maps agree with each other. The LayerRoom fixture supplies the room and one object whose
 * destroy and cleanup events write to a log, and ExpectConsistent walks the whole structure after
 * a change. Small tests pin down one rule at a time, such as ids, pools, order within a layer,
 * depth moves, removal and lookup by name. A seeded random run then mixes such operations and
 * checks the invariants after each step. The last test needs no room and covers the copying of
 * effect parameters.
 */
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Code/Code_InstanceState_List.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/Run/Run_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"
#include "LayerRoomFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {
// A loaded game of one logged object with a current room, in the layer format.
class LayerRoom : public LayerFormatRoom {
protected:
    // The two code entries handed to the base log 2 for destroy and 3 for cleanup, so a test can
    // tell from the log whether an instance was really destroyed and in which order its events
    // ran.
    LayerRoom() : LayerFormatRoom(ZasmLogEntry("destroy", 2) + ZasmLogEntry("cleanup", 3))
    {
        ObjectEntry object;
        object.name = "A";
        object.events = {game.Event(EVENT_DESTROY, 0, "destroy"), game.Event(EVENT_CLEANUP, 0, "cleanup")};
        game.objects.push_back(object);
    }

    // The depth is cut to a whole number before the room sees it. The instance already stands on a
    // layer of that depth when it is returned, so a test that wants it elsewhere has to take it
    // off first.
    CInstance* Make(float depth) { return room->CreateInstanceDepth(0.0f, 0.0f, static_cast<int32_t>(depth), 0); }
};

// Gives nullptr for two different cases: an element of another kind, and an instance element that
// holds no instance. Code that must tell them apart has to look at m_type as well.
const CInstance* InstanceOf(const CLayerElementBase* e)
{
    return e->m_type == LAYER_ELEMENT_INSTANCE ? static_cast<const CLayerInstanceElement*>(e)->m_pInstance : nullptr;
}

// Every invariant the manager keeps: depth order, list counts and links, the three runs of each
// element list, the maps holding exactly what the lists hold, and the instances' own layer state.
void ExpectConsistent(CRoom* room)
{
    CRoomLayers& layers = *room->m_pLayers;
    ASSERT_TRUE(CLayerManager::IsLayerListSorted(room));
    // A cycle would keep the walk below from ending, so it is ruled out first, for the layer list
    // here and for each element list inside the loop.
    ASSERT_FALSE(layers.m_Layers.HasCycle());
    int32_t layerCount = 0;
    int32_t elementCount = 0;
    int32_t instanceCount = 0;
    for (CLayer* l = layers.m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) {
        ++layerCount;
        ASSERT_EQ(CLayerManager::GetLayerFromID(room, l->m_id), l);
        ASSERT_FALSE(l->m_elements.HasCycle());
        const auto list = LayerElements(l);
        ASSERT_EQ(static_cast<int32_t>(list.size()), l->m_elements.m_Count);
        // 0: active instances, 1: the rest, 2: deactivated instances; never going back.
        int run = 0;
        for (const CLayerElementBase* e : list) {
            const CInstance* instance = InstanceOf(e);
            // An instance element without an instance counts as run 1, together with sprites and
            // tiles. The sequence 0, 0, 1, 2 passes, and so does 0, 2, as a run may be empty; 0,
            // 1, 0 fails at its third element because 0 is less than 1.
            const int here =
                instance == nullptr ? 1 : ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0 ? 2 : 0);
            ASSERT_GE(here, run) << "element " << e->m_id << " out of order on layer " << l->m_id;
            run = here;
            ASSERT_EQ(e->m_pLayer, l);
            ASSERT_EQ(CLayerManager::GetElementFromID(room, e->m_id), e);
            ++elementCount;
            if (e->m_type == LAYER_ELEMENT_INSTANCE) {
                ++instanceCount;
                const auto* ie = static_cast<const CLayerInstanceElement*>(e);
                ASSERT_EQ(CLayerManager::GetInstanceLayerID(room, ie->m_instanceID), l->m_id);
                if (instance != nullptr) {
                    ASSERT_EQ(instance->m_layer, l->m_id);
                    ASSERT_NE(instance->m_instanceFlags & INSTANCE_ON_LAYER, 0u);
                    // The field is a float but must hold a whole number once the instance is on a
                    // layer: 140 passes, while 12.5 would be cut to 12 and fail.
                    ASSERT_EQ(instance->m_depth, static_cast<float>(static_cast<int32_t>(instance->m_depth)));
                }
            }
        }
    }
    // The loop has shown that each listed layer and element is found under its own id. Equal
    // totals then rule out the opposite error, a stale entry left in a map after its layer or
    // element was removed.
    ASSERT_EQ(layers.m_LayerLookup.Count(), layerCount);
    ASSERT_EQ(layers.m_LayerElementLookup.Count(), elementCount);
    ASSERT_EQ(layers.m_InstanceElementLookup.Count(), instanceCount);
}

TEST_F(LayerRoom, IdsOfLayersFollowTheBaseAndElementsCountOn)
{
    // The id counter belongs to the manager and not to the room, so the first id is read here and
    // the later ones are compared with it.
    const int32_t first = CLayerManager::AddLayer(room, 0, "a")->m_id;
    EXPECT_EQ(CLayerManager::AddLayer(room, 0, "b")->m_id, first + 1);
    // The base is the last id taken as used, not the next one to give: after first + 100 the next
    // layer gets first + 101.
    CLayerManager::SetLayerIDBase(first + 100);
    EXPECT_EQ(CLayerManager::AddLayer(room, 0, nullptr)->m_id, first + 101);
    // A lower base never brings ids back.
    CLayerManager::SetLayerIDBase(0);
    EXPECT_EQ(CLayerManager::AddLayer(room, 0, nullptr)->m_id, first + 102);
    CLayer* layer = CLayerManager::GetLayerFromName(room, "A");
    ASSERT_NE(layer, nullptr);
    const int32_t e1 = CLayerManager::AddNewElement(room, layer, CLayerManager::GetNewSpriteElement(), true);
    const int32_t e2 = CLayerManager::AddNewElement(room, layer, CLayerManager::GetNewTileElement(), true);
    EXPECT_EQ(e2, e1 + 1);
    EXPECT_EQ(CLayerManager::AddNewElement(room, nullptr, CLayerManager::GetNewTileElement(), true), -1);
    ExpectConsistent(room);
}

TEST_F(LayerRoom, PoolsGiveFreshRecordsAndDoubleTheirRefill)
{
    // The pools are not tied to a room and may have been used before, so they are emptied and set
    // up again; the numbers below hold only from a fresh start.
    CLayerManager::FreePools();
    CLayerManager::InitPools();
    EXPECT_EQ(CLayerManager::PoolFreeCount(LAYER_POOL_LAYERS), 32);
    std::vector<CLayer*> taken;
    // The first 32 layers use up the pool. The 33rd forces a refill of 32, which leaves 31 free,
    // and the size of the next refill doubles to 64.
    for (int i = 0; i < 33; ++i)
        taken.push_back(CLayerManager::GetNewLayer());
    EXPECT_EQ(CLayerManager::PoolFreeCount(LAYER_POOL_LAYERS), 31);
    EXPECT_EQ(CLayerManager::PoolRefillCount(LAYER_POOL_LAYERS), 64);
    // These changes are made on the layer that is freed last, because the pool hands out that
    // record first. The same address with default values shows that the record was reset and not
    // merely reused.
    taken.back()->SetName("owned");
    taken.back()->m_visible = false;
    for (CLayer* l : taken)
        CLayerManager::FreeLayer(l);
    const CLayer* again = CLayerManager::GetNewLayer();
    EXPECT_EQ(again, taken.back());
    EXPECT_EQ(again->m_pName, nullptr);
    EXPECT_TRUE(again->m_visible);
    EXPECT_EQ(again->m_id, -1);
    EXPECT_EQ(again->m_shaderID, -1);
    CLayerManager::FreeLayer(const_cast<CLayer*>(again));
    // A tile element comes back with its fresh values after use.
    CLayerTileElement* tile = CLayerManager::GetNewTileElement();
    tile->m_visible = true;
    tile->m_blend = 5;
    CLayerManager::FreeElement(tile);
    const CLayerTileElement* fresh = CLayerManager::GetNewTileElement();
    EXPECT_EQ(fresh, tile);
    EXPECT_FALSE(fresh->m_visible);
    EXPECT_EQ(fresh->m_blend, 0xFFFFFFFFu);
    EXPECT_EQ(fresh->m_id, -1);
    CLayerManager::FreeElement(const_cast<CLayerTileElement*>(fresh));
}

TEST_F(LayerRoom, ElementsGoAfterActiveInstancesAndBeforeDeactivatedOnes)
{
    CLayer* layer = CLayerManager::AddLayer(room, 10, "L");
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    CInstance* c = Make(0);
    // Each added instance goes to the front of the active run, so adding c, b, a gives the order
    // a, b, c. RemoveInstance comes first because Make has already put the instance on another
    // layer.
    for (CInstance* i : {c, b, a}) {
        CLayerManager::RemoveInstance(room, i);
        CLayerManager::AddInstanceToLayer(room, layer, i);
    }
    c->SetDeactivated(true);
    CLayerManager::RelinkInstanceElement(room, c);
    CLayerSpriteElement* sprite = CLayerManager::GetNewSpriteElement();
    // The sprite lands between the runs, giving a, b, sprite, c. The instance d is added after it
    // and still goes to the very front: d, a, b, sprite, c.
    CLayerManager::AddNewElement(room, layer, sprite, true);
    CInstance* d = Make(0);
    CLayerManager::RemoveInstance(room, d);
    CLayerManager::AddInstanceToLayer(room, layer, d);
    const auto list = LayerElements(layer);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(InstanceOf(list[0]), d);
    EXPECT_EQ(InstanceOf(list[1]), a);
    EXPECT_EQ(InstanceOf(list[2]), b);
    EXPECT_EQ(list[3], sprite);
    EXPECT_EQ(InstanceOf(list[4]), c);
    ExpectConsistent(room);

    // The same instance twice: a console line, nothing changed.
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        // Without the flag, a looks as if it had no layer, so the duplicate has to be noticed by
        // other means. The flag is put back afterwards because the element is still on the layer.
        a->m_instanceFlags &= ~INSTANCE_ON_LAYER;
        CLayerManager::AddInstanceToLayer(room, layer, a);
        a->m_instanceFlags |= INSTANCE_ON_LAYER;
    }
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], "Attempting to add instance " + std::to_string(a->m_id) + " multiple times to a layer");
    EXPECT_EQ(layer->m_elements.m_Count, 5);
}

TEST_F(LayerRoom, DepthChangesMoveOrMergeDynamicLayers)
{
    // Although 15 apart, the two instances get a layer each: creation does not join a layer that
    // is merely near. The limit of 20 used below matters when an instance moves.
    CInstance* mover = Make(100);
    CInstance* resident = Make(115);
    const int32_t first = mover->m_layer;
    ASSERT_NE(first, resident->m_layer);
    ASSERT_TRUE(CLayerManager::GetLayerFromID(room, first)->m_dynamic);

    // Less than 20 away, alone on its dynamic layer: the layer moves and merges into the one at 115.
    mover->m_depth = 115.0f;
    // The caller writes the new depth to the field and UpdateInstanceDepth then brings the layers
    // into line. Since a layer already stands at 115, the two become one, and the id in first
    // disappears.
    CLayerManager::UpdateInstanceDepth(room, mover);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, first), nullptr);
    EXPECT_EQ(mover->m_layer, resident->m_layer);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, resident->m_layer)->m_elements.m_Count, 2);
    ExpectConsistent(room);

    // From a layer shared with another instance: a dynamic layer of its own at 120.
    mover->m_depth = 120.0f;
    // From 115 to 120 is a move of just 5, but moving the layer would drag resident along, so
    // mover leaves it instead.
    CLayerManager::UpdateInstanceDepth(room, mover);
    const CLayer* own = CLayerManager::GetLayerFromID(room, mover->m_layer);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_depth, 120);
    EXPECT_TRUE(own->m_dynamic);
    ExpectConsistent(room);

    // 20 or more away: a new dynamic layer, the emptied one removed.
    const int32_t before = mover->m_layer;
    mover->m_depth = 140.0f;
    CLayerManager::UpdateInstanceDepth(room, mover);
    // From 120 to 140 is exactly 20, which no longer counts as near. The layer is therefore not
    // carried along: its id is gone and mover stands on another one.
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, before), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerDepth(room, mover->m_layer), 140);

    // A stored layer is left for a dynamic one even for a move of 1; -0.5 truncates to 0.
    CLayer* stored = CLayerManager::AddLayer(room, 7, "stored");
    CLayerManager::RemoveInstance(room, mover);
    CLayerManager::AddInstanceToLayer(room, stored, mover);
    // From 7 to 0 is below 20 as well, yet a stored layer keeps its depth when its instance
    // leaves. It also stays in the room although it is now empty, unlike a dynamic layer.
    mover->m_depth = -0.5f;
    CLayerManager::UpdateInstanceDepth(room, mover);
    EXPECT_EQ(CLayerManager::GetLayerDepth(room, mover->m_layer), 0);
    EXPECT_TRUE(CLayerManager::GetLayerFromID(room, mover->m_layer)->m_dynamic);
    EXPECT_NE(CLayerManager::GetLayerFromID(room, stored->m_id), nullptr);
    ExpectConsistent(room);
}

TEST_F(LayerRoom, MovedLayersLandNearestTheirOldPlaceAmongEqualDepths)
{
    CLayer* low = CLayerManager::AddLayer(room, -10, "low");
    CLayer* zeroA = CLayerManager::AddLayer(room, 0, "zeroA");
    CLayer* zeroB = CLayerManager::AddLayer(room, 0, "zeroB");
    CLayer* high = CLayerManager::AddLayer(room, 10, "high");
    // Both moves end in a tie with the two layers at 0, which the depth order alone does not
    // settle. The expectations fix the place: high, coming from the deeper end, stands directly
    // before zeroA, and low, coming from the shallower end, directly behind zeroB.
    CLayerManager::ChangeLayerDepth(room, high, 0, false);
    EXPECT_EQ(high->m_pNext, zeroA);
    CLayerManager::ChangeLayerDepth(room, low, 0, false);
    EXPECT_EQ(low->m_pPrev, zeroB);
    EXPECT_TRUE(CLayerManager::IsLayerListSorted(room));
}

TEST_F(LayerRoom, ByIdHelpersMoveLayersAndReadTheInstanceField)
{
    CLayer* low = CLayerManager::AddLayer(room, -10, "low");
    CLayer* high = CLayerManager::AddLayer(room, 10, "high");
    // From 10 to -20 the layer passes low at -10, so it has to change its place in the list and
    // not just its depth value.
    CLayerManager::ChangeLayerDepthByID(room, high->m_id, -20, false);
    EXPECT_EQ(high->m_depth, -20);
    EXPECT_EQ(high->m_pNext, low) << "the moved layer goes before the shallower one";
    EXPECT_TRUE(CLayerManager::IsLayerListSorted(room));

    CLayerElementBase* element = CLayerManager::GetNewSpriteElement();
    CLayerManager::AddNewElement(room, low, element, false);
    EXPECT_FALSE(element->m_bRuntimeDataInitialised);
    CLayerManager::MarkElementLinked(element);
    EXPECT_TRUE(element->m_bRuntimeDataInitialised);

    CInstance* instance = Make(50);
    EXPECT_EQ(CLayerManager::GetInstanceLayerIDField(instance), instance->m_layer);
    // A null instance answers 0, not the -1 that m_layer holds for an instance without a layer, so
    // a caller cannot notice the null by looking for -1.
    EXPECT_EQ(CLayerManager::GetInstanceLayerIDField(nullptr), 0);
    ExpectConsistent(room);
}

TEST_F(LayerRoom, RemovingTheLastElementOfADynamicLayerRemovesItWhenAsked)
{
    for (bool removeEmpty : {false, true}) {
        SCOPED_TRACE(removeEmpty);
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        // removeEmpty counts as 0 or 1 in the sum, so the passes use depths 500 and 501. The first
        // pass leaves its emptied layer behind, and the second needs a layer of its own.
        const int32_t id = CLayerManager::AddNewElementAtDepth(room, 500 + removeEmpty, e, true, true);
        const int32_t layerId = e->m_pLayer->m_id;
        CLayerManager::RemoveElement(room, id, removeEmpty, false);
        EXPECT_EQ(CLayerManager::GetElementFromID(room, id), nullptr);
        EXPECT_EQ(CLayerManager::GetLayerFromID(room, layerId) == nullptr, removeEmpty);
    }
    // Without a dynamic layer allowed, a depth that only a stored layer has takes the element.
    CLayer* stored = CLayerManager::AddLayer(room, 600, "stored");
    CLayerTileElement* unplaced = CLayerManager::GetNewTileElement();
    EXPECT_EQ(CLayerManager::AddNewElementAtDepth(room, 601, unplaced, true, false), -1);
    CLayerManager::FreeElement(unplaced);
    CLayerTileElement* tile = CLayerManager::GetNewTileElement();
    CLayerManager::AddNewElementAtDepth(room, 600, tile, true, false);
    EXPECT_EQ(tile->m_pLayer, stored);
    ExpectConsistent(room);
}

TEST_F(LayerRoom, RemovingAnInstanceElementDestroysTheInstanceWhenAsked)
{
    CInstance* kept = Make(50);
    CInstance* doomed = Make(50);
    // RemoveElement takes the id of the element, not that of the instance; the map leads from the
    // one to the other.
    const int32_t keptElement = room->m_pLayers->m_InstanceElementLookup.Find(kept->m_id)->value->m_id;
    const int32_t doomedElement = room->m_pLayers->m_InstanceElementLookup.Find(doomed->m_id)->value->m_id;
    TestLog().clear();
    CLayerManager::RemoveElement(room, keptElement, false, false);
    EXPECT_TRUE(TestLogValues().empty());
    EXPECT_EQ(kept->m_instanceFlags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(kept->m_layer, -1);
    // With true as the last argument the instance is destroyed along with its element: destroy
    // logs 2, then cleanup logs 3. With false, as above, it lives on without a layer and nothing
    // is logged.
    CLayerManager::RemoveElement(room, doomedElement, false, true);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{2, 3}));
    ExpectConsistent(room);
}

// Random operations against the invariants: layers made, moved, merged and removed; elements
// added and removed; instances made, moved by depth, deactivated and reactivated.
TEST_F(LayerRoom, RandomisedOperationsKeepListsMapsAndOrderConsistent)
{
    // The seed is fixed and std::mt19937 yields the same numbers on each platform. Taking a
    // remainder keeps it that way, since the results of the standard distributions are left to the
    // library.
    std::mt19937 random(1234);
    // Gives 0 to n - 1 and needs n above 0, as a remainder by zero is undefined. The cases below
    // therefore test for an empty list first or pass a count plus one.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The pointers stay usable to the end because no case asks for an instance to be destroyed:
    // RemoveElement gets false for it, and a layer that holds instances is not removed.
    std::vector<CInstance*> instances;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        // Eight depths from 0 to 70 in steps of 10 make ties frequent and put the distances
        // between layers on both sides of the limit of 20.
        const int depth = pick(8) * 10;
        switch (pick(9)) {
        case 0:
            CLayerManager::AddLayer(room, depth, nullptr);
            break;
        case 1:
            instances.push_back(Make(static_cast<float>(depth)));
            break;
        case 2: {
            // A refused element goes back to its pool by itself.
            CLayerManager::AddNewElementAtDepth(room, depth, CLayerManager::GetNewSpriteElement(), true, pick(2) == 0);
            break;
        }
        case 3:
            // The index may be one past the last layer, which the null check covers, and with no
            // layers at all pick still gets 1.
            if (CLayer* l = CLayerManager::GetLayerByIndex(room, pick(CLayerManager::LayerCount(room) + 1)))
                if (l->m_elements.m_pFirst != nullptr && l->m_elements.m_pFirst->m_type != LAYER_ELEMENT_INSTANCE)
                    CLayerManager::RemoveElement(room, l->m_elements.m_pFirst->m_id, true, false);
            break;
        case 4:
            if (!instances.empty()) {
                CInstance* i = instances[static_cast<size_t>(pick(static_cast<int>(instances.size())))];
                if ((i->m_instanceFlags & INSTANCE_DEACTIVATED) == 0) {
                    i->m_depth = static_cast<float>(depth + pick(25));
                    CLayerManager::UpdateInstanceDepth(room, i);
                }
            }
            break;
        case 5:
            if (!instances.empty()) {
                CInstance* i = instances[static_cast<size_t>(pick(static_cast<int>(instances.size())))];
                // As the run loop does it: the room's lists change, then the elements follow.
                i->SetDeactivated((i->m_instanceFlags & INSTANCE_DEACTIVATED) == 0);
                PointerList_AddUnique(&g_ActivationChanges, i);
                CRoom::UpdateActiveLists(room);
            }
            break;
        case 6:
            if (CLayer* l = CLayerManager::GetLayerByIndex(room, pick(CLayerManager::LayerCount(room) + 1)))
                CLayerManager::ChangeLayerDepth(room, l, depth, pick(2) == 0);
            break;
        case 7:
            if (CLayer* l = CLayerManager::GetLayerByIndex(room, pick(CLayerManager::LayerCount(room) + 1))) {
                bool holdsInstances = false;
                for (const CLayerElementBase* e : LayerElements(l))
                    holdsInstances = holdsInstances || e->m_type == LAYER_ELEMENT_INSTANCE;
                if (!holdsInstances)
                    CLayerManager::RemoveLayer(room, l->m_id);
            }
            break;
        default:
            if (CLayer* l = CLayerManager::GetLayerByIndex(room, pick(CLayerManager::LayerCount(room) + 1)))
                if (!instances.empty()) {
                    CInstance* i = instances[static_cast<size_t>(pick(static_cast<int>(instances.size())))];
                    // Taking the instance off may remove its emptied dynamic layer: look the target up again.
                    const int32_t target = l->m_id;
                    // Deactivated instances stay where they are. An instance already on the target
                    // is skipped too, since adding it again would be refused as a duplicate.
                    if ((i->m_instanceFlags & INSTANCE_DEACTIVATED) == 0 && i->m_layer != target) {
                        CLayerManager::RemoveInstance(room, i);
                        if (CLayer* still = CLayerManager::GetLayerFromID(room, target))
                            CLayerManager::AddInstanceToLayer(room, still, i);
                        else
                            CLayerManager::AddInstance(room, i);
                    }
                }
            break;
        }
        ExpectConsistent(room);
        // An ASSERT inside ExpectConsistent leaves that helper but not this loop. The run is ended
        // here at the first broken step, whose number SCOPED_TRACE reports.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(LayerRoom, NamesMatchWithoutRegardToTheCaseOfAsciiLetters)
{
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Background");
    CLayerManager::AddLayer(room, 5, "BACKGROUND");
    // Both layers match the name; the one at depth 0 is found because it comes before depth 5 in
    // the list.
    EXPECT_EQ(CLayerManager::GetLayerFromName(room, "background"), layer);
    EXPECT_EQ(CLayerManager::GetLayerFromName(room, "backgroun"), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromName(room, nullptr), nullptr);
    EXPECT_TRUE(Layer_NamesEqual("a_Z9", "A_z9"));
    // The second bytes, 84 and A4, differ by 20 hexadecimal, just as A and a do in ASCII. Ignoring
    // that bit everywhere would make them equal, so bytes outside ASCII have to be compared as
    // they are.
    EXPECT_FALSE(Layer_NamesEqual("\xC3\x84", "\xC3\xA4"));
}

TEST_F(LayerRoom, ElementsAreFoundByNameLayerByLayerInListOrder)
{
    CLayer* near = CLayerManager::AddLayer(room, -10, "near");
    CLayer* far = CLayerManager::AddLayer(room, 10, "far");
    auto named = [&](CLayer* layer, const char* name) {
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        e->m_pName = name;
        CLayerManager::AddNewElement(room, layer, e, false);
        return static_cast<CLayerElementBase*>(e);
    };
    // The far layer's elements are made first, so a search by element id would find them first.
    CLayerElementBase* farTree = named(far, "TREE");
    CLayerElementBase* rock = named(far, "Rock");
    CLayerElementBase* nearTree = named(near, "Tree");
    CLayerElementBase* laterNearTree = named(near, "tree");
    CLayerElementBase* unnamed = named(near, nullptr);
    ASSERT_EQ(room->m_pLayers->m_Layers.m_pFirst, near);
    // Each new element goes to the front of its layer's list.
    ASSERT_EQ(LayerElements(near), (std::vector<const CLayerElementBase*>{unnamed, laterNearTree, nearTree}));

    CLayer* found = nullptr;
    CLayerElementBase* first = CLayerManager::GetElementFromName(room, "tREE", &found);
    EXPECT_EQ(found, near) << "the first layer of the list that holds the name";
    EXPECT_EQ(first, laterNearTree) << "the first of the layer's list, past the unnamed one";
    EXPECT_NE(first, farTree);
    // near holds no such name, so the search goes on to the next layer and found changes from near
    // to far.
    EXPECT_EQ(CLayerManager::GetElementFromName(room, "rock", &found), rock);
    EXPECT_EQ(found, far);
    EXPECT_EQ(CLayerManager::GetElementFromName(room, "Rock", nullptr), rock) << "the layer is not asked for";

    // Nothing found leaves the layer as it was; unnamed elements never match.
    CLayer* untouched = far;
    // Neither the empty nor the null name may match the unnamed element, and Trees must not match
    // Tree, which is only its beginning.
    for (const char* name : {"Bush", "", "Trees", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name != nullptr ? name : "(null)");
        EXPECT_EQ(CLayerManager::GetElementFromName(room, name, &untouched), nullptr);
        EXPECT_EQ(untouched, far);
    }
    EXPECT_EQ(CLayerManager::GetElementFromName(nullptr, "Tree", &untouched), nullptr);
    ExpectConsistent(room);
}

TEST_F(LayerRoom, ScriptValuesKeepAProxyOnlyForObjects)
{
    CLayer* layer = CLayerManager::AddLayer(room, 0, "scripts");
    RValue number{};
    number.kind = KIND_NUMBER;
    number.val = 3;
    layer->SetBeginScript(&number);
    EXPECT_EQ(layer->m_pProxy, nullptr);
    EXPECT_TRUE(layer->HasBeginScript());
    number.val = -1;
    layer->SetEndScript(&number);
    EXPECT_FALSE(layer->HasEndScript());
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        RValue undefined{};
        undefined.kind = KIND_UNDEFINED;
        layer->SetBeginScript(&undefined);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("layer_script_begin :: invalid script reference"), std::string::npos) << errors[0];
    // The refused value changes nothing: the script 3 set earlier is still there.
    EXPECT_EQ(layer->m_beginScript.val, 3.0);
}

TEST(LayerEffects, CopiedParametersOwnTheirStrings)
{
    EffectParams source;
    source.type = KKStrDup("fx");
    source.count = 1;
    source.params = new EffectParam[1];
    source.params[0].name = KKStrDup("texture");
    source.params[0].kind = EFFECT_PARAM_TEXT;
    source.params[0].count = 1;
    // values is untyped. For a text parameter it points to an array of count string pointers, so a
    // full copy has to duplicate the array and then each string in it.
    auto** texts = static_cast<char**>(MemoryManager::Alloc(sizeof(char*), __FILE__, __LINE__, true));
    texts[0] = KKStrDup("noise");
    source.params[0].values = texts;
    source.singleLayerOnly = true;
    auto copy = std::make_unique<EffectParams>();
    EffectParams_Copy(copy.get(), &source);
    // Changed after the copy, so the source now reads Xoise. A copy that had duplicated just the
    // pointer array would read the same.
    texts[0][0] = 'X';
    EXPECT_STREQ(copy->type, "fx");
    EXPECT_STREQ(copy->params[0].name, "texture");
    EXPECT_STREQ(static_cast<char**>(copy->params[0].values)[0], "noise");
    EXPECT_TRUE(copy->singleLayerOnly);
}
} // namespace
