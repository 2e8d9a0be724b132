/*
 * Calls the built-in layer, element, tilemap and tile functions by name in a loaded game and
 * checks their results, errors and console lines. The fixture loads the game and registers the
 * functions if they are not there yet; tests then make layers and elements in the current room and
 * pass their ids from call to call. The harness keeps result, raised errors and console text
 * apart, because the functions differ in how they report a failure. Target room, global tile mask
 * and forced depth are shared state that the fixture resets, while tests zero the change-list
 * counts themselves.
 */
#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"
#include "LayerRoomFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {
// Fixture for the tests of the layer functions: a game with one object type, A, whose index 0 the
// tests pass when they create instances.
class LayerFunctions : public LayerFormatRoom {
protected:
    // The object type must be added in the constructor, because SetUp loads the game and it has to
    // be known by then.
    LayerFunctions() { game.AddObjects({"A"}); }

    void SetUp() override
    {
        LayerFormatRoom::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the set-up would go on with a game that did not load.
        if (HasFatalFailure())
            return;
        // -1 means that no target room is set, so the functions work on the current room. An
        // earlier test may have left another value.
        CLayerManager::SetTargetRoomIndex(-1);
        // The mask has every bit but bit 31 set, so it hides no index or orientation bit of a
        // cell.
        CLayerManager::SetGlobalTileMask(0x7FFFFFFF);
        int32_t id = -1;
        // The function table outlives a single test, so the functions are registered just once.
        // layer_create stands for the whole group in this check.
        if (!Function_Find("layer_create", &id))
            InitLayerFunctions();
    }
    void TearDown() override
    {
        // The base puts the major version back. The lines after it reset the layer globals, which
        // are not part of the game object and would otherwise reach the next test.
        LayerFormatRoom::TearDown();
        CLayerManager::SetTargetRoomIndex(-1);
        CLayerManager::SetDepthForced(false);
        CLayerManager::SetGlobalTileMask(0x7FFFFFFF);
        // Layer scripts set by a test make the shared layer-script instance.
        CLayerManager::DiscardScriptInstance();
    }

    // Calls a function that is expected to raise no error and gives its result as a number.
    // Console lines are not checked here, so a test that cares about them uses CallBuiltin
    // directly.
    double Call(const char* name, const std::vector<BuiltinArg>& args = {})
    {
        BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.called) << name;
        EXPECT_TRUE(call.errors.empty()) << name << ": " << (call.errors.empty() ? "" : call.errors[0]);
        return call.Number();
    }
};

// Turns an array result into plain numbers for comparison with an expected list.
std::vector<double> Numbers(const BuiltinCall& call)
{
    std::vector<double> numbers;
    // A result that is no array becomes a single NaN. NaN equals nothing, not even itself, so a
    // comparison with an expected list fails, and so does one with an empty list. The size alone
    // is 1, as for a real array of one item.
    if (call.Kind() != KIND_ARRAY)
        return {std::numeric_limits<double>::quiet_NaN()};
    // Items are read as numbers without a check of their kind, so this suits arrays of ids and
    // sizes.
    for (int32_t i = 0; i < call.result.pArray->GetLength(); ++i)
        numbers.push_back(call.result.pArray->GetItem(i)->val);
    return numbers;
}

// Each registered function answers a wrong argument count with its own message and its default.
TEST_F(LayerFunctions, AWrongArgumentCountIsAnErrorWithTheFunctionsMessage)
{
    // Each case gives a count the function refuses and the text it must raise. For functions that
    // take exactly two arguments, such as layer_depth, this table tries too few, while
    // kLayerFunctions further down mostly tries too many.
    struct Case {
        const char* name;
        int32_t argc;
        const char* message;
    } cases[] = {
        {"layer_get_id", 0, "layer_get_id() - wrong number of arguments"},
        {"layer_get_id_at_depth", 2, "layer_get_id_at_depth() - takes a single argument"},
        {"layer_create", 0, "layer_create() - must have at least 1 argument"},
        {"layer_depth", 1, "layer_depth() - wrong number of parameters"},
        {"layer_destroy_instances", 0, "layer_destroy_instances() - takes one argument"},
        {"layer_element_move", 1, "layer_element_move() - takes two parameters"},
        {"layer_force_draw_depth", 1, "layer_force_draw_depth() - takes two parameters"},
        {"layer_get_all", 1, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", 0, "layer_get_all_elements() - takes one argument"},
        {"layer_get_element_layer", 0, "layer_get_element_layer() - takes a single parameter"},
        {"layer_get_element_type", 2, "layer_get_element_type() - takes a single parameter"},
        {"layer_get_name", 0, "layer_get_name() - takes a layer name or ID"},
        {"layer_x", 1, "layer_x() - wrong number of arguments"},
        {"instance_activate_layer", 0, "instance_activate_layer() - wrong number of arguments"},
        {"layer_add_instance", 1, "layer_add_instance() - wrong number of arguments"},
        {"tilemap_set", 3, "tilemap_set() - wrong number of arguments\n"},
        {"tilemap_set_width", 1, "tilemap_set_width() - wrong number of arguments"},
        {"tile_get_index", 2, "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_set_flip", 1, "tile_set_flip() - wrong number of arguments"},
        {"layer_sprite_create", 3, "layer_sprite_create() - wrong number of arguments"},
        {"layer_tilemap_create", 5, "layer_tilemap_create() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BuiltinArg> args(static_cast<size_t>(c.argc), BuiltinArg(0));
        BuiltinCall call = CallBuiltinWithCount(c.name, c.argc, args);
        ASSERT_TRUE(call.called);
        // Exactly one error shows that the function stops at the count and does not go on to look
        // up layer 0.
        ASSERT_EQ(call.errors.size(), 1u);
        // The message is searched for inside the error, so text around it does not matter. The
        // texts must stay as they are, including the line break after tilemap_set's and the
        // tilemap_ prefix in tile_get_index's.
        EXPECT_NE(call.errors[0].find(c.message), std::string::npos) << call.errors[0];
    }
}

// Follows layers from creation through lookup, depth and movement to destruction, with one
// instance on the named layer to show what reaches it.
TEST_F(LayerFunctions, LayersAreMadeFoundMovedAndDestroyed)
{
    const double made = Call("layer_create", {40});
    char name[16];
    // A layer made without a name gets one from its id in lower-case hexadecimal: id 26 would be
    // "_layer_1a".
    std::snprintf(name, sizeof name, "_layer_%x", static_cast<unsigned>(made));
    EXPECT_EQ(CallBuiltin("layer_get_name", {made}).Text(), name);
    const double named = Call("layer_create", {40, "Background"});
    // Layer names are compared without regard to case, both here and in the getter below.
    EXPECT_EQ(Call("layer_get_id", {"BACKGROUND"}), named);
    EXPECT_EQ(Call("layer_get_depth", {"background"}), 40);
    // Two layers may share a depth. The answer is then an array of both ids, in the order they
    // were made.
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_id_at_depth", {40})), (std::vector<double>{made, named}));
    // Dynamic layers are never listed.
    CLayerManager::AddDynamicLayer(room, 77);
    // When no listed layer has the depth, the array holds a single -1 instead of being empty.
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_id_at_depth", {77})), (std::vector<double>{-1}));
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_all")), (std::vector<double>{made, named}));

    // Depth: instances on the layer take it and are queued once for re-layering.
    CInstance* on =
        room->CreateInstanceLayer(0, 0, CLayerManager::GetLayerFromID(room, static_cast<int32_t>(named)), 0);
    // Zeroed here because creating the instance may already have queued a change, and the check
    // below counts the two layer_depth calls alone.
    g_DepthChanges.count = 0;
    Call("layer_depth", {named, 45});
    Call("layer_depth", {named, 46});
    // The instance takes the second depth, 46, at once, without waiting for the queue to be
    // processed.
    EXPECT_EQ(on->m_depth, 46.0f);
    // Two changes leave one entry: an instance that is already queued is not queued again.
    EXPECT_EQ(g_DepthChanges.count, 1);
    // Changing the depth from 40 to 46 leaves the named layer second in the list.
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_all")), (std::vector<double>{made, named}));

    Call("layer_x", {named, 2.5});
    // The layer can be given by name or by id, and a value written one way is read back the other
    // way below. The numbers used here are exact in floating point, so they can be compared with
    // EXPECT_EQ.
    Call("layer_vspeed", {"Background", -1});
    EXPECT_EQ(Call("layer_get_x", {named}), 2.5);
    EXPECT_EQ(Call("layer_get_vspeed", {named}), -1);
    Call("layer_set_visible", {named, 0});
    EXPECT_EQ(Call("layer_get_visible", {named}), 0);

    // The tests use 12345 as an id that names no layer or element. Here it gives -1 and one
    // console line.
    BuiltinCall missing = CallBuiltin("layer_get_name", {12345});
    EXPECT_EQ(missing.Number(), -1);
    ASSERT_EQ(missing.console.size(), 1u);
    EXPECT_EQ(missing.console[0], "layer_get_name() - can't find specified layer");
    BuiltinCall destroyMissing = CallBuiltin("layer_destroy", {"nothing"});
    EXPECT_EQ(destroyMissing.console, (std::vector<std::string>{"layer_destroy() - layer not found in current room"}));

    Call("layer_destroy", {named});
    EXPECT_EQ(Call("layer_exists", {named}), 0);
    // The instance object is still there after its layer is gone, and -1 in m_layer says that it
    // stands on no layer.
    EXPECT_EQ(on->m_layer, -1);
}

// Covers the settings that belong to no single layer: the forced draw depth and the target room.
TEST_F(LayerFunctions, GlobalsOfTheLayerFunctions)
{
    CallBuiltin("layer_force_draw_depth", {1, 99999});
    // The depth is limited when it is stored: 99999 becomes 16000.
    EXPECT_EQ(Call("layer_get_forced_depth"), 16000);
    EXPECT_EQ(Call("layer_is_draw_depth_forced"), 1);
    CallBuiltin("layer_set_target_room", {-5});
    // The target room is stored as given, without a check that such a room exists. The fallback
    // happens when a function uses it.
    EXPECT_EQ(Call("layer_get_target_room"), -5);
    // A target room that does not exist means the current room.
    const double id = Call("layer_create", {0, "here"});
    // Looking the id up in the current room proves where the layer was made, although the target
    // room still reads -5.
    EXPECT_NE(CLayerManager::GetLayerFromID(room, static_cast<int32_t>(id)), nullptr);
    CallBuiltin("layer_reset_target_room");
    // Resetting brings back -1, the same value the fixture sets before a test.
    EXPECT_EQ(Call("layer_get_target_room"), -1);
}

// Puts two instances on a layer, then asks about them, switches them off and on, moves one through
// its element and destroys the other with its layer's contents.
TEST_F(LayerFunctions, InstancesOnLayersAreAskedActivatedAndDestroyed)
{
    const double layer = Call("layer_create", {10, "L"});
    CLayer* record = CLayerManager::GetLayerFromID(room, static_cast<int32_t>(layer));
    CInstance* a = room->CreateInstanceLayer(0, 0, record, 0);
    CInstance* b = room->CreateInstanceLayer(0, 0, record, 0);
    // The answer is a real boolean value, not a number that happens to be 0 or 1, so its kind is
    // checked apart from its value.
    EXPECT_EQ(CallBuiltin("layer_has_instance", {layer, a->m_id}).Kind(), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(Call("layer_has_instance", {layer, a->m_id}), 1);
    // A small number is taken as an object index: both instances are of object 0, so 0 is found on
    // the layer, while no instance here is of object 3.
    EXPECT_EQ(Call("layer_has_instance", {layer, 0}), 1);
    EXPECT_EQ(Call("layer_has_instance", {layer, 3}), 0);
    // 100000 is taken as an instance id instead, and an id that no instance has brings a console
    // line.
    BuiltinCall unknown = CallBuiltin("layer_has_instance", {layer, 100000});
    EXPECT_EQ(unknown.console, (std::vector<std::string>{"layer_has_instance() - could not find specified instance"}));

    // Starts the count afresh so that the 2 below stands for the two instances on this layer.
    g_ActivationChanges.count = 0;
    Call("instance_deactivate_layer", {layer});
    EXPECT_NE(a->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_NE(b->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(g_ActivationChanges.count, 2);
    // Works off the queued changes, which also empties the list: the 0 checked below is reached
    // without another reset. The instances must have left the active lists before the next call
    // meets them as deactivated.
    CRoom::UpdateActiveLists(room);
    // The walk stops at the first instance already deactivated.
    Call("instance_deactivate_layer", {layer});
    EXPECT_EQ(g_ActivationChanges.count, 0);
    Call("instance_activate_layer", {layer});
    EXPECT_EQ(a->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    // Applies the activation too, so that no change is pending when the instances are moved and
    // destroyed below.
    CRoom::UpdateActiveLists(room);

    BuiltinCall element = CallBuiltin("layer_get_all_elements", {layer});
    // One element per instance. The ASSERT guards the [0] on the next line.
    ASSERT_EQ(Numbers(element).size(), 2u);
    const double first = Numbers(element)[0];
    // The array holds ids of elements, not of instances. An element id leads to its type, its
    // layer and, for this type, its instance.
    EXPECT_EQ(Call("layer_get_element_type", {first}), LAYER_ELEMENT_INSTANCE);
    EXPECT_EQ(Call("layer_get_element_layer", {first}), layer);
    BuiltinCall reference = CallBuiltin("layer_instance_get_instance", {first});
    // The instance comes back as a reference value, not as a plain number.
    EXPECT_EQ(reference.Kind(), static_cast<uint32_t>(KIND_REF));

    // Moving an element to its own layer changes nothing; to another layer takes the instance along.
    const double other = Call("layer_create", {20, "M"});
    Call("layer_element_move", {first, layer});
    EXPECT_EQ(Call("layer_get_element_layer", {first}), layer);
    Call("layer_element_move", {first, other});
    // Only the moved element has changed its layer; the other one is still on the first layer for
    // the destruction below.
    EXPECT_EQ(Call("layer_get_element_layer", {first}), other);

    // Removes the instances and their elements at once but keeps the layer, unlike layer_destroy.
    Call("layer_destroy_instances", {layer});
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_all_elements", {layer})), std::vector<double>{});
    EXPECT_EQ(Call("layer_exists", {layer}), 1);
}

// Checks the functions that work on a cell value alone, with no tilemap involved.
TEST_F(LayerFunctions, TileCellsKeepTheirBits)
{
    // In a cell the low 19 bits, 0x7FFFF, are the tile index, 0x10000000 is mirror, 0x20000000
    // flip and 0x40000000 rotate. Setting index 7 in 0x30000005 replaces the 5 and keeps both
    // orientation bits, giving 0x30000007. The setter also lets 0x80000 through, one above what
    // tile_get_index reads.
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        double expected;
    } cases[] = {
        {"tile_set_index", {0x30000005, 7}, 0x30000007},
        {"tile_set_index", {0, 0x80000}, 0x80000},
        {"tile_set_empty", {0x70000009}, 0x70000000},
        {"tile_get_empty", {0x70000000}, 1},
        {"tile_set_flip", {0, 0.5}, 0},
        {"tile_set_flip", {0, 0.51}, 0x20000000},
        {"tile_set_mirror", {0x10000000, 0}, 0},
        {"tile_set_rotate", {0, 1}, 0x40000000},
        {"tile_get_index", {0x7FFFFFFF}, 0x7FFFF},
        {"tile_get_mirror", {0x10000000}, 1},
        {"tile_get_flip", {0x10000000}, 0},
        {"tile_get_rotate", {0x40000000}, 1},
        // tile_set_ gives the cell as a signed number.
        {"tile_set_empty", {static_cast<double>(0xC0000003u)}, -1073741824.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A switch is on above 0.5, so 0.5 leaves flip off and 0.51 sets it. In the last row
        // 0xC0000003 loses its index and becomes 0xC0000000, which read as a signed number is
        // 3221225472 - 4294967296 = -1073741824.
        EXPECT_EQ(Call(c.name, c.args), c.expected);
    }
}

// Takes one map of 3 x 2 cells through reading, writing, tile set checks, pixel lookups and
// resizing, so later steps rely on the cells earlier ones wrote. A map without cells follows at
// the end.
TEST_F(LayerFunctions, TilemapsAreMadeReadWrittenAndResized)
{
    const double layer = Call("layer_create", {0, "T"});
    // The arguments after the layer are x 8, y 4, the tile set and the size of 3 x 2 cells.
    const double map = Call("layer_tilemap_create", {layer, 8, 4, 0, 3, 2});
    EXPECT_EQ(Call("tilemap_get_width", {map}), 3);
    // A new map starts with its own mask, which lets everything but bit 31 through.
    EXPECT_EQ(Call("tilemap_get_mask", {map}), 0x7FFFFFFF);
    // No tile set: every cell is taken; bit 31 comes back unsigned.
    EXPECT_EQ(Call("tilemap_set", {map, static_cast<double>(0xC0000003u), 1, 1}), 1);
    // Cell functions on a map give the value unsigned, 3221225475 here, whereas the tile_set_
    // functions give a signed one.
    EXPECT_EQ(Call("tilemap_get", {map, 1, 1}), static_cast<double>(0xC0000003u));
    // Columns run from 0 to 2. Reading outside the map gives -1 and writing outside gives 0, the
    // failure value of tilemap_set.
    EXPECT_EQ(Call("tilemap_get", {map, 3, 0}), -1);
    EXPECT_EQ(Call("tilemap_set", {map, 1, -1, 0}), 0);

    // A tile set of 4 tiles of 16 x 8.
    const int32_t index = Background_AddEmpty();
    // The tile set's fields are filled in directly, with no image behind them. Sizes and tile
    // count are what the checks below depend on.
    CBackground* set = Background_Data(index);
    set->m_tileWidth = 16;
    set->m_tileHeight = 8;
    set->m_tileCount = 4;
    Call("tilemap_tileset", {map, index});
    // With 4 tiles the valid indexes are 0 to 3, so 4 is refused and the cell keeps its value.
    BuiltinCall outside = CallBuiltin("tilemap_set", {map, 4, 0, 0});
    EXPECT_EQ(outside.Number(), 0);
    EXPECT_EQ(outside.console, (std::vector<std::string>{"tilemap_set() - tile index outside tile set size"}));
    // The check uses the masked index: 5 with bit 2 masked away is 1.
    Call("tilemap_set_mask", {map, 0x7FFFFFFB});
    EXPECT_EQ(Call("tilemap_set", {map, static_cast<double>(0x80000005u), 0, 0}), 1);
    // The mask serves the check and not the storage: 0x80000005 passes as 1 but comes back whole,
    // with its index of 5 and bit 31.
    EXPECT_EQ(Call("tilemap_get", {map, 0, 0}), static_cast<double>(0x80000005u));

    // Positions: origin (8, 4), extent 48 x 16.
    EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {map, 8 + 31.9, 5}), 1);
    // The offset from the map's origin is divided by the tile width: 31.9 / 16 is cut to 1, and 32
    // / 16 is exactly 2.
    EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {map, 8 + 32, 5}), 2);
    // The right edge is outside: 3 columns of 16 pixels cover offsets from 0 up to but not
    // including 48.
    EXPECT_EQ(Call("tilemap_get_at_pixel", {map, 8 + 48, 5}), -1);
    // Half a pixel left of the origin is outside already. Cutting -0.5 to a whole number first
    // would make it column 0, so the range must be tested before the conversion.
    EXPECT_EQ(Call("tilemap_get_at_pixel", {map, 7.5, 5}), -1);
    // Offset (16, 8) is column 1, row 1, the cell that was set to 0xC0000003 before the map had a
    // tile set.
    EXPECT_EQ(Call("tilemap_get_at_pixel", {map, 8 + 16, 4 + 8}), static_cast<double>(0xC0000003u));
    // A position that is not a number is not answered with -1 but with the smallest 32-bit
    // integer.
    EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {map, std::nan(""), 5}), -2147483648.0);
    // The cell value comes before the position here. Pixel (8, 4) is the map's origin, so the 2
    // lands in cell (0, 0) and replaces 0x80000005.
    EXPECT_EQ(Call("tilemap_set_at_pixel", {map, 2, 8, 4}), 1);
    EXPECT_EQ(Call("tilemap_get", {map, 0, 0}), 2);
    EXPECT_EQ(Call("tilemap_get_tile_width", {map}), 16);

    // Resizing keeps the top-left overlap; 0 makes 1.
    Call("tilemap_set", {map, 3, 2, 1});
    // Going from 3 columns to 2 drops the one that holds the 3 just written. Cell (1, 1) has to
    // keep its place although the rows are now shorter.
    CallBuiltinWithCount("tilemap_set_width", 2, {map, 2});
    EXPECT_EQ(Call("tilemap_get", {map, 1, 1}), static_cast<double>(0xC0000003u));
    CallBuiltinWithCount("tilemap_set_height", 2, {map, 0});
    // The map is now 2 x 1, which is why the check after the clearing reads row 0.
    EXPECT_EQ(Call("tilemap_get_height", {map}), 1);
    // Clearing does not apply the tile set check: 9 is written although the set has 4 tiles and
    // tilemap_set would refuse it.
    Call("tilemap_clear", {map, 9});
    EXPECT_EQ(Call("tilemap_get", {map, 1, 0}), 9);

    // A 0 x 0 map has no cells.
    const double empty = Call("layer_tilemap_create", {layer, 0, 0, 0, 0, 0});
    // A map without cells is reported in two ways: reading from it raises an error, while writing
    // to it prints a console line.
    BuiltinCall corrupted = CallBuiltin("tilemap_get", {empty, 0, 0});
    ASSERT_EQ(corrupted.errors.size(), 1u);
    EXPECT_NE(corrupted.errors[0].find("tilemap_get() - tilemap element corrupted"), std::string::npos);
    BuiltinCall zero = CallBuiltin("tilemap_set", {empty, 1, 0, 0});
    EXPECT_EQ(zero.console, (std::vector<std::string>{"tilemap_set() - tilemap is 0 by 0, not setting anything"}));
    CallBuiltinWithCount("tilemap_set_width", 2, {empty, 5});
    EXPECT_EQ(Call("tilemap_get_width", {empty}), 5);
    // Resizing repairs such a map. Cell (4, 0) answers 0, so there are five columns and the
    // height, made as 0, is now at least 1.
    EXPECT_EQ(Call("tilemap_get", {empty, 4, 0}), 0);

    // Only tilemaps read with their layer's name are found by layer; destroy takes any element.
    EXPECT_EQ(Call("layer_tilemap_get_id", {layer}), -1);
    const double sprite = Call("layer_sprite_create", {layer, 1, 2, 3});
    Call("layer_tilemap_destroy", {sprite});
    // The sprite is gone although a tilemap function was asked to destroy it: the id is not
    // checked for its type.
    EXPECT_EQ(Call("layer_sprite_exists", {layer, sprite}), 0);
    Call("tilemap_set_global_mask", {static_cast<double>(0xFFu)});
    // The global mask belongs to no map. TearDown sets it back so that maps in later tests are not
    // cut to 8 bits.
    EXPECT_EQ(Call("tilemap_get_global_mask"), 255);
}

// Checks what the two drawing functions report, not what they draw.
TEST_F(LayerFunctions, DrawTilemapAndDrawTileReportMissingMapsSetsAndTiles)
{
    const double layer = Call("layer_create", {0, "D"});
    // Just a tile count is needed, as it is what draw_tile checks the index against.
    const int32_t setIndex = Background_AddEmpty();
    Background_Data(setIndex)->m_tileCount = 4;
    const double empty = Call("layer_tilemap_create", {layer, 0, 0, setIndex, 0, 0});
    // The two message fields separate the ways of reporting: a map, tile set or tile that cannot
    // be found goes to the console, while a corrupted map or a wrong argument count raises an
    // error.
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* console; // null: none
        const char* error;   // null: none
    };
    const Case cases[] = {
        {"draw_tilemap", {12345, 0, 0}, "draw_tilemap() - couldn't find specified tilemap", nullptr},
        {"draw_tilemap", {empty, 0, 0}, nullptr, "draw_tilemap() - tilemap element corrupted"},
        {"draw_tilemap", {empty, 0}, nullptr, "draw_tilemap() - wrong number of arguments"},
        {"draw_tile", {setIndex + 1, 1, 0, 0, 0}, "draw_tile() - couldn't find specified tilemap", nullptr},
        {"draw_tile", {setIndex, 4, 0, 0, 0}, "draw_tile() - tile index outside tile set count", nullptr},
        // Only the index bits are checked.
        {"draw_tile", {setIndex, static_cast<double>(0x70000003u), 0, 0, 0}, nullptr, nullptr},
        {"draw_tile", {setIndex, 1, 0, 0}, nullptr, "draw_tile() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        // The same function appears in several rows, so the argument count is added to tell a
        // wrong-count row from the others.
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.args.size()) + " arguments");
        BuiltinCall call = CallBuiltin(c.name, c.args);
        // The result is -1 even for the row that passes all checks, cell 0x70000003 with index 3
        // below the count of 4. Success shows in the absence of messages, not in the number.
        EXPECT_EQ(call.Number(), -1);
        EXPECT_EQ(call.console,
                  c.console != nullptr ? std::vector<std::string>{c.console} : std::vector<std::string>{});
        // An ASSERT, because the text check below reads errors[0].
        ASSERT_EQ(call.errors.size(), c.error != nullptr ? 1u : 0u);
        if (c.error != nullptr) {
            EXPECT_NE(call.errors[0].find(c.error), std::string::npos) << call.errors[0];
        }
    }
    // Tile sets are kept outside the layers, so the test removes the one it added.
    Background_Delete(setIndex);
}

// Covers creation, defaults and failure answers of sprite elements. Writing and reading back the
// other fields has a table-driven test further down.
TEST_F(LayerFunctions, SpriteElementsAreMadeChangedAndRead)
{
    const double layer = Call("layer_create", {0, "S"});
    // The arguments after the layer are x, y and the sprite. Sprite 4 does not have to exist for
    // the element to be made.
    const double e = Call("layer_sprite_create", {layer, 10, 20, 4});
    EXPECT_EQ(Call("layer_sprite_get_x", {e}), 10);
    EXPECT_EQ(Call("layer_sprite_get_sprite", {e}), 4);
    // The default blend has all 32 bits set and is given as an unsigned number.
    EXPECT_EQ(Call("layer_sprite_get_blend", {e}), 4294967295.0);
    Call("layer_sprite_index", {e, 7.5});
    // The frame keeps its fraction here. A background element without a valid sprite cuts it to a
    // whole number instead.
    EXPECT_EQ(Call("layer_sprite_get_index", {e}), 7.5);
    Call("layer_sprite_alpha", {e, 2});
    // Alpha is stored as given, with no limit at 1.
    EXPECT_EQ(Call("layer_sprite_get_alpha", {e}), 2);
    EXPECT_EQ(Call("layer_sprite_exists", {layer, e}), 1);
    // An unknown layer makes the element count as not there, although its id is valid.
    EXPECT_EQ(Call("layer_sprite_exists", {"nowhere", e}), 0);
    EXPECT_EQ(Call("layer_sprite_get_x", {12345}), -1);
    BuiltinCall noLayer = CallBuiltin("layer_sprite_create", {"nowhere", 0, 0, 0});
    // Creating on an unknown layer raises an error here, whereas layer_tile_create prints to the
    // console for the same mistake.
    ASSERT_EQ(noLayer.errors.size(), 1u);
    EXPECT_NE(noLayer.errors[0].find("layer_sprite_create() - could not find specified layer in current room"),
              std::string::npos);
    Call("layer_sprite_destroy", {e});
    EXPECT_EQ(Call("layer_sprite_exists", {layer, e}), 0);
}

// Covers the defaults of background elements, the values a missing element answers with, and the
// type checks on existence and destruction.
TEST_F(LayerFunctions, BackgroundElementsKeepTheirFieldsAndDefaults)
{
    const double layer = Call("layer_create", {0, "B"});
    // Sprite 99 is stored and returned although there is no such sprite, so the functions must
    // cope with an unknown one.
    const double e = Call("layer_background_create", {layer, 99});
    EXPECT_EQ(Call("layer_background_get_sprite", {e}), 99);
    EXPECT_EQ(Call("layer_background_get_visible", {e}), 1);
    EXPECT_EQ(Call("layer_background_get_blend", {e}), 4294967295.0);
    Call("layer_background_blend", {e, -1});
    // -1 wraps to all 32 bits set, which is 4294967295 when read unsigned.
    EXPECT_EQ(Call("layer_background_get_blend", {e}), 4294967295.0);
    // No such sprite: the frame is stored as an integer, unwrapped.
    Call("layer_background_index", {e, 2.7});
    EXPECT_EQ(Call("layer_background_get_index", {e}), 2);
    Call("layer_background_htiled", {e, 1});
    EXPECT_EQ(Call("layer_background_get_htiled", {e}), 1);
    Call("layer_background_change", {e, 5});
    EXPECT_EQ(Call("layer_background_get_sprite", {e}), 5);
    // Defaults for an element that is not a background.
    EXPECT_EQ(Call("layer_background_get_visible", {12345}), 1);
    // A missing element answers visible and scale with 1, the values that change nothing, and the
    // sprite with -1.
    EXPECT_EQ(Call("layer_background_get_xscale", {12345}), 1);
    EXPECT_EQ(Call("layer_background_get_sprite", {12345}), -1);
    BuiltinCall change = CallBuiltinWithCount("layer_background_change", 1, {e});
    ASSERT_EQ(change.errors.size(), 1u);
    // layer_background_change raises its error under the name layer_background_sprite, so a search
    // for its own name would fail.
    EXPECT_NE(change.errors[0].find("layer_background_sprite() - wrong number of arguments"), std::string::npos);
    const double sprite = Call("layer_sprite_create", {layer, 0, 0, 1});
    // The sprite is on this layer, yet it does not count: the element must also be of the
    // background type.
    EXPECT_EQ(Call("layer_background_exists", {layer, sprite}), 0);
    EXPECT_EQ(Call("layer_background_exists", {layer, e}), 1);
    // Destroying by any id removes that element.
    Call("layer_background_destroy", {sprite});
    EXPECT_EQ(Call("layer_sprite_exists", {layer, sprite}), 0);
}

// Covers what sets tile elements apart: their region, the two forms of layer_tile_exists and their
// differing ways of reporting errors.
TEST_F(LayerFunctions, TileElementsAreMadeChangedAndRead)
{
    const double layer = Call("layer_create", {0, "Tiles"});
    const double t = Call("layer_tile_create", {layer, 1, 2, 3, 16, 32, 8, 8});
    // The region is the last four creation arguments in the same order. The 3 before them is the
    // sprite.
    EXPECT_EQ(Numbers(CallBuiltin("layer_tile_get_region", {t})), (std::vector<double>{16, 32, 8, 8}));
    EXPECT_EQ(Call("layer_tile_get_visible", {t}), 1);
    Call("layer_tile_visible", {t, 0.5});
    // For an element's visibility, 0.5 counts as on. That differs from tile_set_flip, where 0.5 is
    // still off.
    EXPECT_EQ(Call("layer_tile_get_visible", {t}), 1);
    Call("layer_tile_visible", {t, 0});
    EXPECT_EQ(Call("layer_tile_get_visible", {t}), 0);
    Call("layer_tile_blend", {t, 255.9});
    // The blend is cut to a whole number, not rounded: 255.9 gives 255.
    EXPECT_EQ(Call("layer_tile_get_blend", {t}), 255);
    const double sprite = Call("layer_sprite_create", {layer, 0, 0, 1});
    // With one argument any element counts, even a sprite. With a layer in front, the element must
    // be a tile.
    EXPECT_EQ(Call("layer_tile_exists", {sprite}), 1);
    EXPECT_EQ(Call("layer_tile_exists", {layer, sprite}), 0);
    BuiltinCall none = CallBuiltinWithCount("layer_tile_exists", 0, {});
    ASSERT_EQ(none.errors.size(), 1u);
    EXPECT_NE(none.errors[0].find("layer_tile_exists() - takes one or two parameters"), std::string::npos);
    BuiltinCall alpha = CallBuiltinWithCount("layer_tile_alpha", 1, {t});
    ASSERT_EQ(alpha.errors.size(), 1u);
    // The quotation marks around the name are part of the message in several tile functions,
    // though not in layer_tile_exists above.
    EXPECT_NE(alpha.errors[0].find("\"layer_tile_alpha\"() - wrong number of arguments"), std::string::npos);
    BuiltinCall missing = CallBuiltin("layer_tile_create", {"nowhere", 0, 0, 0, 0, 0, 0, 0});
    // An unknown layer brings -1 and a console line but no error, unlike with layer_sprite_create.
    EXPECT_TRUE(missing.errors.empty());
    EXPECT_EQ(missing.Number(), -1);
    EXPECT_EQ(missing.console,
              (std::vector<std::string>{"layer_tile_create() - could not find specified layer in current room"}));
}
} // namespace

namespace {
// Covers sequence elements, whose setters must also mark what has changed.
TEST_F(LayerFunctions, SequenceElementsKeepTheirTransformAndChangeFlags)
{
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Seq");
    // The element is taken from the manager directly and not through a built-in function, which
    // allows its x to be set before it joins the layer.
    CLayerSequenceElement* seq = CLayerManager::GetNewSequenceElement();
    seq->m_x = 4.0f;
    CLayerManager::AddNewElement(room, layer, seq, false);
    // The id is read only once the element has been added to the room.
    const double id = seq->m_id;
    EXPECT_EQ(Call("layer_sequence_get_x", {id}), 4);
    Call("layer_sequence_x", {id, 9});
    Call("layer_sequence_xscale", {id, 2});
    EXPECT_EQ(Call("layer_sequence_get_x", {id}), 9);
    // Both setters leave their mark and neither wipes the other's. The exact comparison also shows
    // that writing m_x directly and reading through the getter set no flag.
    EXPECT_EQ(seq->m_dirtyflags, SEQUENCE_ELEMENT_POSITION_CHANGED | SEQUENCE_ELEMENT_SCALE_CHANGED);
    EXPECT_EQ(Call("layer_sequence_exists", {layer->m_id, id}), 1);
    const double sprite = Call("layer_sprite_create", {layer->m_id, 0, 0, 1});
    BuiltinCall wrongKind = CallBuiltin("layer_sequence_x", {sprite, 1});
    // The setter checks the type, so the id of a sprite is refused with a console line.
    EXPECT_EQ(wrongKind.console, (std::vector<std::string>{"layer_sequence_x() - invalid sequence element specified"}));
    EXPECT_EQ(Call("sequence_instance_exists", {0}), 0);
    Call("layer_sequence_destroy", {sprite});
    // Destroying does not check the type: the sprite goes although it is no sequence.
    EXPECT_EQ(Call("layer_sprite_exists", {layer->m_id, sprite}), 0);
}
} // namespace

namespace {
// A setter writes what its getter reads back; a getter asked about an element or layer that does not
// exist answers its own default, silently.
struct FieldCase {
    const char* setter;
    const char* getter;
    double value;
    // Kept apart from value because a setter may convert: layer_shader is given 6.9 and reads back
    // 6.
    double readBack;
    // What the getter answers for id 12345. It differs from field to field, so a shared default
    // would not do.
    double missingDefault;
};

// Runs the table on one target, which is a layer id or an element id depending on the functions
// named in it. The values written stay in the target afterwards, and some tests rely on that.
void CheckFields(const std::vector<FieldCase>& cases, double target)
{
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.setter);
        // Writing comes first, so that the getter below sees this value and not the one the target
        // was made with.
        BuiltinCall set = CallBuiltin(c.setter, {target, c.value});
        ASSERT_TRUE(set.called);
        EXPECT_TRUE(set.errors.empty());
        // A setter answers -1 on success as well, so the result cannot be used to tell whether it
        // worked.
        EXPECT_EQ(set.Number(), -1);
        BuiltinCall get = CallBuiltin(c.getter, {target});
        EXPECT_TRUE(get.errors.empty());
        EXPECT_EQ(get.Number(), c.readBack);
        BuiltinCall missing = CallBuiltin(c.getter, {12345});
        EXPECT_TRUE(missing.errors.empty());
        // Getters stay silent on an unknown id. Functions such as layer_get_name, which print a
        // line, do not fit this table.
        EXPECT_TRUE(missing.console.empty());
        EXPECT_EQ(missing.Number(), c.missingDefault);
    }
}

// Positions and speeds keep their fractions, while the shader is an index and is cut to a whole
// number.
TEST_F(LayerFunctions, LayerFieldsAreWrittenAndReadBack)
{
    const double layer = Call("layer_create", {0, "Fields"});
    CheckFields({{"layer_x", "layer_get_x", 3.5, 3.5, 0},
                 {"layer_y", "layer_get_y", -7.25, -7.25, 0},
                 {"layer_hspeed", "layer_get_hspeed", 1.5, 1.5, 0},
                 {"layer_vspeed", "layer_get_vspeed", -2, -2, 0},
                 {"layer_shader", "layer_get_shader", 6.9, 6, -1}},
                layer);
    // The script getters are checked for the missing layer alone here. Their setters have a test
    // of their own, since they refuse some values.
    EXPECT_EQ(Call("layer_get_script_begin", {12345}), -1);
    EXPECT_EQ(Call("layer_get_script_end", {12345}), -1);
}

// The defaults for a missing element are not uniform: visible and both scales answer 1, the sprite
// -1 and the rest 0.
TEST_F(LayerFunctions, BackgroundElementFieldsAreWrittenAndReadBack)
{
    const double layer = Call("layer_create", {0, "BackFields"});
    const double e = Call("layer_background_create", {layer, 99});
    // Visible is switched off here because a new background starts visible, so a setter that did
    // nothing would be noticed.
    CheckFields({{"layer_background_visible", "layer_background_get_visible", 0, 0, 1},
                 {"layer_background_htiled", "layer_background_get_htiled", 1, 1, 0},
                 {"layer_background_vtiled", "layer_background_get_vtiled", 1, 1, 0},
                 {"layer_background_xscale", "layer_background_get_xscale", 2.5, 2.5, 1},
                 {"layer_background_yscale", "layer_background_get_yscale", -0.5, -0.5, 1},
                 {"layer_background_stretch", "layer_background_get_stretch", 1, 1, 0},
                 {"layer_background_blend", "layer_background_get_blend", 0x00FF00, 0x00FF00, 0},
                 {"layer_background_alpha", "layer_background_get_alpha", 0.25, 0.25, 0},
                 {"layer_background_speed", "layer_background_get_speed", 0.75, 0.75, 0},
                 {"layer_background_sprite", "layer_background_get_sprite", 8, 8, -1}},
                e);
}

// In contrast to backgrounds, a missing sprite element answers -1 for every field in this table.
TEST_F(LayerFunctions, SpriteElementFieldsAreWrittenAndReadBack)
{
    const double layer = Call("layer_create", {0, "SpriteFields"});
    const double e = Call("layer_sprite_create", {layer, 10, 20, 4});
    // In the blend row, -16777216 has the bits 0xFF000000, which read unsigned are 4278190080.
    CheckFields({{"layer_sprite_x", "layer_sprite_get_x", -3.5, -3.5, -1},
                 {"layer_sprite_y", "layer_sprite_get_y", 40.25, 40.25, -1},
                 {"layer_sprite_speed", "layer_sprite_get_speed", 0.5, 0.5, -1},
                 {"layer_sprite_xscale", "layer_sprite_get_xscale", 2, 2, -1},
                 {"layer_sprite_yscale", "layer_sprite_get_yscale", -1.5, -1.5, -1},
                 {"layer_sprite_angle", "layer_sprite_get_angle", 90, 90, -1},
                 {"layer_sprite_blend", "layer_sprite_get_blend", -16777216, 4278190080.0, -1},
                 {"layer_sprite_change", "layer_sprite_get_sprite", 9, 9, -1}},
                e);
    // The frame stays when the sprite changes.
    Call("layer_sprite_index", {e, 2});
    Call("layer_sprite_change", {e, 3});
    // The frame is a field of the element, so switching from sprite 9 to sprite 3 does not start
    // it again at 0.
    EXPECT_EQ(Call("layer_sprite_get_index", {e}), 2);
}

// Reads the creation values first, then overwrites them through the table, then checks the region,
// which takes four values and so does not fit the table.
TEST_F(LayerFunctions, TileElementFieldsAreWrittenAndReadBack)
{
    const double layer = Call("layer_create", {0, "TileFields"});
    const double t = Call("layer_tile_create", {layer, 1, 2, 3, 16, 32, 8, 8});
    EXPECT_EQ(Call("layer_tile_get_x", {t}), 1);
    EXPECT_EQ(Call("layer_tile_get_y", {t}), 2);
    EXPECT_EQ(Call("layer_tile_get_sprite", {t}), 3);
    // In the blend row, -1.9 is cut towards zero to -1, which wraps to 4294967295. Rounding down
    // would give 4294967294 instead.
    CheckFields({{"layer_tile_x", "layer_tile_get_x", 5.5, 5.5, -1},
                 {"layer_tile_y", "layer_tile_get_y", -6, -6, -1},
                 {"layer_tile_xscale", "layer_tile_get_xscale", 3, 3, -1},
                 {"layer_tile_yscale", "layer_tile_get_yscale", 0.5, 0.5, -1},
                 {"layer_tile_alpha", "layer_tile_get_alpha", 1.5, 1.5, -1},
                 {"layer_tile_blend", "layer_tile_get_blend", -1.9, 4294967295.0, -1},
                 {"layer_tile_change", "layer_tile_get_sprite", 7, 7, -1}},
                t);
    EXPECT_EQ(Call("layer_tile_region", {t, 1, 2, 3, 4}), -1);
    // The four new numbers replace 16, 32, 8, 8 and come back in the order they were given.
    EXPECT_EQ(Numbers(CallBuiltin("layer_tile_get_region", {t})), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Call("layer_tile_destroy", {t}), -1);
    EXPECT_EQ(Call("layer_tile_exists", {t}), 0);
    // After destruction the old id behaves like one that never existed, and the sprite reads -1
    // instead of 7.
    EXPECT_EQ(Call("layer_tile_get_sprite", {t}), -1);
}
} // namespace

namespace {
// Completes the earlier tilemap test with the vertical direction, the layer's own offset and a map
// whose tile set is missing.
TEST_F(LayerFunctions, TilemapPositionTileSetAndCellRowsAreReadAndWritten)
{
    const double layer = Call("layer_create", {0, "MapFields"});
    const int32_t index = Background_AddEmpty();
    CBackground* set = Background_Data(index);
    set->m_tileWidth = 16;
    set->m_tileHeight = 8;
    set->m_tileCount = 4;
    // The map gets its tile set at creation this time, so the tile height of 8 is known from the
    // start.
    const double map = Call("layer_tilemap_create", {layer, 8, 4, index, 3, 2});
    EXPECT_EQ(Call("tilemap_get_tileset", {map}), index);
    EXPECT_EQ(Call("tilemap_get_tile_height", {map}), 8);
    // The table also moves the map: it is left at x 40.5 and y -12, and the pixel checks below
    // count from there.
    CheckFields({{"tilemap_x", "tilemap_get_x", 40.5, 40.5, -1}, {"tilemap_y", "tilemap_get_y", -12, -12, -1}}, map);
    // The layer's y is added to the map's, so the rows start at -12 + 2 = -10.
    Call("layer_y", {layer, 2});
    // Origin (40.5, -12 + 2), rows of 8 pixels.
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {map, 41, -10}), 0);
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {map, 41, -10 + 7.9}), 0);
    // 8 pixels below the top is the first pixel of row 1, while 7.9 still belongs to row 0.
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {map, 41, -10 + 8}), 1);
    // Two rows of 8 pixels end at offset 16, which is already outside.
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {map, 41, -10 + 16}), -1);
    // x is checked although a row is asked for: 40 lies left of 40.5, so the answer is -1.
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {map, 40, -10}), -1);

    BuiltinCall noMap = CallBuiltin("tilemap_get_cell_y_at_pixel", {12345, 0, 0});
    // A missing map gives -1 and a console line. A map that exists but has no tile set raises an
    // error, as the checks below show.
    EXPECT_EQ(noMap.Number(), -1);
    EXPECT_EQ(noMap.console,
              (std::vector<std::string>{"tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap"}));
    // The index is stored without a check that the set exists. The problem shows when a function
    // needs the tile size.
    Call("tilemap_tileset", {map, 9999});
    BuiltinCall noSet = CallBuiltin("tilemap_get_tile_height", {map});
    EXPECT_EQ(noSet.Number(), -1);
    ASSERT_EQ(noSet.errors.size(), 1u);
    EXPECT_NE(noSet.errors[0].find("tilemap_get_tile_height() - could not find tileset for this map"),
              std::string::npos);
    BuiltinCall cellNoSet = CallBuiltin("tilemap_get_cell_y_at_pixel", {map, 41, -10});
    // The cell lookup divides by the tile size, so it cannot answer without a tile set and raises
    // an error under its own name.
    ASSERT_EQ(cellNoSet.errors.size(), 1u);
    EXPECT_NE(cellNoSet.errors[0].find("tilemap_get_cell_y_at_pixel() - could not find tileset for this map"),
              std::string::npos);

    const double sprite = Call("layer_sprite_create", {layer, 0, 0, 1});
    EXPECT_EQ(Call("layer_tilemap_exists", {layer, map}), 1);
    // A sprite on the same layer does not count as a tilemap.
    EXPECT_EQ(Call("layer_tilemap_exists", {layer, sprite}), 0);
    BuiltinCall noLayer = CallBuiltin("layer_tilemap_exists", {"nowhere", map});
    EXPECT_EQ(noLayer.Number(), 0);
    // An unknown layer is reported as a tilemap that was not found, and the result is 0, not -1.
    EXPECT_EQ(noLayer.console, (std::vector<std::string>{"layer_tilemap_exists() - specified tilemap not found"}));
}
} // namespace

namespace {
// First moves a live instance between layers of the running room, then adds a bare id to layers of
// a room that is not running, where there is no instance to look up.
TEST_F(LayerFunctions, InstancesAreAddedToLayersOfTheCurrentRoomAndOfATargetRoom)
{
    const double from = Call("layer_create", {10, "From"});
    const double to = Call("layer_create", {-30, "To"});
    CInstance* a = room->CreateInstanceLayer(0, 0, CLayerManager::GetLayerFromID(room, static_cast<int32_t>(from)), 0);
    // The layer is found by "to" although it was made as "To".
    EXPECT_EQ(Call("layer_add_instance", {"to", a->m_id}), -1);
    EXPECT_EQ(a->m_layer, to);
    // Joining a layer sets the instance's layer id and its depth together: from 10 to the new
    // layer's -30.
    EXPECT_EQ(a->m_depth, -30.0f);
    EXPECT_EQ(Call("layer_has_instance", {to, a->m_id}), 1);
    EXPECT_EQ(Call("layer_has_instance", {from, a->m_id}), 0);
    // The move leaves no element behind on the old layer, so the instance stands on one layer at a
    // time.
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_all_elements", {from})), std::vector<double>{});
    // Adding it where it already stands keeps it there.
    Call("layer_add_instance", {to, a->m_id});
    EXPECT_EQ(Call("layer_has_instance", {to, a->m_id}), 1);
    // Still one element: adding an instance again must not give it a second one.
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_all_elements", {to})).size(), 1u);

    // The layer is a BuiltinArg because one row passes a name and the other an id.
    struct Case {
        BuiltinArg layer;
        double instance;
        const char* message;
    } cases[] = {
        {"nowhere", static_cast<double>(a->m_id),
         "layer_add_instance() - could not find specified layer in current room"},
        {to, 999999, "layer_add_instance() - could not find specified instance"},
    };
    for (const Case& c : cases) {
        BuiltinCall call = CallBuiltin("layer_add_instance", {c.layer, c.instance});
        EXPECT_EQ(call.Number(), -1);
        // Both mistakes raise an error here. layer_has_instance, by contrast, prints a console
        // line for an unknown instance.
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_NE(call.errors[0].find(c.message), std::string::npos) << call.errors[0];
    }

    // In a room that is not running the id is taken as it is; the element waits for its instance.
    const int32_t other = Room_Add();
    // From here on the layer functions work on the new room, until the target is reset at the end
    // of the test.
    CallBuiltin("layer_set_target_room", {other});
    const double first = Call("layer_create", {0, "First"});
    const double second = Call("layer_create", {5, "Second"});
    Call("layer_add_instance", {first, 123456});
    const std::vector<double> elements = Numbers(CallBuiltin("layer_get_all_elements", {first}));
    // An ASSERT, because the lines below read elements[0].
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(Call("layer_get_element_type", {elements[0]}), LAYER_ELEMENT_INSTANCE);
    // The element exists and has the instance type, but no instance stands behind id 123456 yet,
    // so the answer is -4.
    EXPECT_EQ(Call("layer_instance_get_instance", {elements[0]}), -4);
    Call("layer_add_instance", {second, 123456});
    // Even without an instance, the id is held to one layer: adding it to the second takes its
    // element off the first.
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_all_elements", {first})), std::vector<double>{});
    EXPECT_EQ(Numbers(CallBuiltin("layer_get_all_elements", {second})).size(), 1u);
    CallBuiltin("layer_reset_target_room");
    // Back in the current room the second layer's id is unknown, which proves that the layer was
    // made in the other room.
    EXPECT_EQ(Call("layer_exists", {second}), 0);
}

// Checks how questions about elements are answered when the element is missing or of the wrong
// type.
TEST_F(LayerFunctions, ElementQueriesReportMissingElementsOnTheConsole)
{
    const double layer = Call("layer_create", {0, "Q"});
    const double background = Call("layer_background_create", {layer, 1});
    EXPECT_EQ(Call("layer_get_element_type", {background}), LAYER_ELEMENT_BACKGROUND);
    // An element that is no instance element gives the same -4 as one whose instance is not there.
    EXPECT_EQ(Call("layer_instance_get_instance", {background}), -4);
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"layer_get_element_type", "layer_get_element_type() - can't find specified element"},
        {"layer_get_element_layer", "layer_get_element_layer() - can't find specified element"},
    };
    for (const Case& c : cases) {
        BuiltinCall call = CallBuiltin(c.name, {12345});
        EXPECT_EQ(call.Number(), -1);
        EXPECT_TRUE(call.errors.empty());
        // The message names the function that was called and is the only line printed.
        EXPECT_EQ(call.console, std::vector<std::string>{c.message});
    }
    BuiltinCall move = CallBuiltin("layer_element_move", {background, 12345});
    EXPECT_EQ(move.console, std::vector<std::string>{"layer_element_move() - can't find target layer"});
    // The move is dropped as a whole: the target is looked for before the element leaves its
    // layer.
    EXPECT_EQ(Call("layer_get_element_layer", {background}), layer);
}
} // namespace

namespace {
// Every function that takes a layer or an element: the argument count that is wrong for it and the
// message it raises then and, where it takes a layer or an element id, its count and the default it
// answers an id that names neither with.
struct LayerFunctionCase {
    // For functions that are not tried with a missing id. It leaves missingResult empty, and the
    // test for defaults skips the entry.
    LayerFunctionCase(const char* name, int32_t wrongArgc, const char* message)
        : name(name), wrongArgc(wrongArgc), message(message)
    {
    }
    // For functions that are tried with a missing id: argc is the right count for that call, next
    // to the wrong one.
    LayerFunctionCase(const char* name, int32_t wrongArgc, const char* message, int32_t argc, double missingResult)
        : name(name), wrongArgc(wrongArgc), message(message), argc(argc), missingResult(missingResult)
    {
    }

    const char* name;
    int32_t wrongArgc;
    const char* message;
    int32_t argc = 0;
    // Optional, because 0 is a real default, for example for layer_exists, and could not also mean
    // that there is none.
    std::optional<double> missingResult;
};

// The number of values in a row picks the constructor: three give the count check alone, five add
// the check for a missing id. A new function belongs here with its exact message, including
// quotation marks where it has them. Defaults have to be taken from the function itself and not
// from its neighbours: layer_sprite_index answers 0 where the other sprite setters answer -1.
const LayerFunctionCase kLayerFunctions[] = {
    {"instance_activate_layer", 2, "instance_activate_layer() - wrong number of arguments", 1, 0},
    {"instance_deactivate_layer", 2, "instance_deactivate_layer() - wrong number of arguments", 1, 0},
    {"layer_add_instance", 3, "layer_add_instance() - wrong number of arguments", 2, -1},
    {"layer_create", 0, "layer_create() - must have at least 1 argument"},
    {"layer_depth", 3, "layer_depth() - wrong number of parameters", 2, -1},
    {"layer_destroy", 2, "layer_destroy() - wrong number of arguments", 1, -1},
    {"layer_destroy_instances", 2, "layer_destroy_instances() - takes one argument", 1, -1},
    {"layer_element_move", 3, "layer_element_move() - takes two parameters", 2, -1},
    {"layer_exists", 2, "layer_exists() - wrong number of arguments", 1, 0},
    {"layer_force_draw_depth", 3, "layer_force_draw_depth() - takes two parameters"},
    {"layer_get_all", 1, "layer_get_all() - doesn't take any arguments"},
    {"layer_get_all_elements", 2, "layer_get_all_elements() - takes one argument", 1, -1},
    {"layer_get_depth", 2, "layer_get_depth() - wrong number of arguments", 1, -1},
    {"layer_get_element_layer", 2, "layer_get_element_layer() - takes a single parameter", 1, -1},
    {"layer_get_element_type", 2, "layer_get_element_type() - takes a single parameter", 1, -1},
    {"layer_get_hspeed", 2, "layer_get_hspeed() - wrong number of arguments", 1, 0},
    {"layer_get_id", 2, "layer_get_id() - wrong number of arguments"},
    {"layer_get_id_at_depth", 2, "layer_get_id_at_depth() - takes a single argument"},
    {"layer_get_name", 2, "layer_get_name() - takes a layer name or ID", 1, -1},
    {"layer_get_script_begin", 2, "layer_get_script_begin() - wrong number of arguments", 1, -1},
    {"layer_get_script_end", 2, "layer_get_script_end() - wrong number of arguments", 1, -1},
    {"layer_get_shader", 2, "layer_get_shader() - wrong number of arguments", 1, -1},
    {"layer_get_visible", 2, "layer_get_visible() - wrong number of arguments", 1, 0},
    {"layer_get_vspeed", 2, "layer_get_vspeed() - wrong number of arguments", 1, 0},
    {"layer_get_x", 2, "layer_get_x() - wrong number of arguments", 1, 0},
    {"layer_get_y", 2, "layer_get_y() - wrong number of arguments", 1, 0},
    {"layer_has_instance", 3, "layer_has_instance() - wrong number of arguments"},
    {"layer_hspeed", 3, "layer_hspeed() - wrong number of arguments", 2, -1},
    {"layer_instance_get_instance", 2, "layer_instance_get_instance() - wrong number of arguments", 1, -4},
    {"layer_script_begin", 3, "layer_script_begin() - wrong number of arguments", 2, -1},
    {"layer_script_end", 3, "layer_script_end() - wrong number of arguments", 2, -1},
    {"layer_set_visible", 3, "layer_set_visible() - wrong number of arguments", 2, -1},
    {"layer_shader", 3, "layer_shader() - wrong number of arguments", 2, -1},
    {"layer_vspeed", 3, "layer_vspeed() - wrong number of arguments", 2, -1},
    {"layer_x", 3, "layer_x() - wrong number of arguments", 2, -1},
    {"layer_y", 3, "layer_y() - wrong number of arguments", 2, -1},
    {"layer_background_create", 3, "layer_background_create() - wrong number of arguments", 2, -1},
    {"layer_background_destroy", 2, "layer_background_destroy() - wrong number of arguments", 1, -1},
    {"layer_background_exists", 3, "layer_background_exists() - wrong number of arguments", 2, 0},
    {"layer_background_get_id", 2, "layer_background_get_id() - wrong number of arguments", 1, -1},
    {"layer_background_visible", 3, "layer_background_visible() - wrong number of arguments", 2, -1},
    {"layer_background_htiled", 3, "layer_background_htiled() - wrong number of arguments", 2, -1},
    {"layer_background_vtiled", 3, "layer_background_vtiled() - wrong number of arguments", 2, -1},
    {"layer_background_xscale", 3, "layer_background_xscale() - wrong number of arguments", 2, -1},
    {"layer_background_yscale", 3, "layer_background_yscale() - wrong number of arguments", 2, -1},
    {"layer_background_stretch", 3, "layer_background_stretch() - wrong number of arguments", 2, -1},
    {"layer_background_blend", 3, "layer_background_blend() - wrong number of arguments", 2, -1},
    {"layer_background_alpha", 3, "layer_background_alpha() - wrong number of arguments", 2, -1},
    {"layer_background_index", 3, "layer_background_index() - wrong number of arguments", 2, -1},
    {"layer_background_speed", 3, "layer_background_speed() - wrong number of arguments", 2, -1},
    {"layer_background_sprite", 3, "layer_background_sprite() - wrong number of arguments", 2, -1},
    {"layer_background_change", 3, "layer_background_sprite() - wrong number of arguments", 2, -1},
    {"layer_background_get_visible", 2, "layer_background_get_visible() - wrong number of arguments", 1, 1},
    {"layer_background_get_htiled", 2, "layer_background_get_htiled() - wrong number of arguments", 1, 0},
    {"layer_background_get_vtiled", 2, "layer_background_get_vtiled() - wrong number of arguments", 1, 0},
    {"layer_background_get_xscale", 2, "layer_background_get_xscale() - wrong number of arguments", 1, 1},
    {"layer_background_get_yscale", 2, "layer_background_get_yscale() - wrong number of arguments", 1, 1},
    {"layer_background_get_stretch", 2, "layer_background_get_stretch() - wrong number of arguments", 1, 0},
    {"layer_background_get_blend", 2, "layer_background_get_blend() - wrong number of arguments", 1, 0},
    {"layer_background_get_alpha", 2, "layer_background_get_alpha() - wrong number of arguments", 1, 0},
    {"layer_background_get_index", 2, "layer_background_get_index() - wrong number of arguments", 1, -1},
    {"layer_background_get_speed", 2, "layer_background_get_speed() - wrong number of arguments", 1, 0},
    {"layer_background_get_sprite", 2, "layer_background_get_sprite() - wrong number of arguments", 1, -1},
    {"layer_tilemap_create", 7, "layer_tilemap_create() - wrong number of arguments", 6, -1},
    {"layer_tilemap_destroy", 2, "layer_tilemap_destroy() - wrong number of arguments", 1, -1},
    {"layer_tilemap_exists", 3, "layer_tilemap_exists() - wrong number of arguments", 2, 0},
    {"layer_tilemap_get_id", 2, "layer_tilemap_get_id() - wrong number of arguments", 1, -1},
    {"tilemap_tileset", 3, "tilemap_tileset() - wrong number of arguments", 2, -1},
    {"tilemap_x", 3, "tilemap_x() - wrong number of arguments", 2, -1},
    {"tilemap_y", 3, "tilemap_y() - wrong number of arguments", 2, -1},
    {"tilemap_set_width", 1, "tilemap_set_width() - wrong number of arguments", 2, -1},
    {"tilemap_set_height", 1, "tilemap_set_height() - wrong number of arguments", 2, -1},
    {"tilemap_set_mask", 3, "tilemap_set_mask() - wrong number of arguments", 2, -1},
    {"tilemap_get_mask", 2, "tilemap_get_mask() - wrong number of arguments", 1, -1},
    {"tilemap_set_global_mask", 2, "tilemap_set_global_mask() - wrong number of arguments"},
    {"tilemap_get_tileset", 2, "tilemap_get_tileset() - wrong number of arguments", 1, -1},
    {"tilemap_get_width", 2, "tilemap_get_width() - wrong number of arguments", 1, -1},
    {"tilemap_get_height", 2, "tilemap_get_height() - wrong number of arguments", 1, -1},
    {"tilemap_get_x", 2, "tilemap_get_x() - wrong number of arguments", 1, -1},
    {"tilemap_get_y", 2, "tilemap_get_y() - wrong number of arguments", 1, -1},
    {"tilemap_get_frame", 2, "tilemap_get_frame() - wrong number of arguments", 1, -1},
    {"tilemap_get_tile_width", 2, "tilemap_get_tile_width() - wrong number of arguments", 1, -1},
    {"tilemap_get_tile_height", 2, "tilemap_get_tile_height() - wrong number of arguments", 1, -1},
    {"tilemap_get", 4, "tilemap_get() - wrong number of arguments", 3, -1},
    {"tilemap_set", 5, "tilemap_set() - wrong number of arguments"},
    {"tilemap_get_at_pixel", 4, "tilemap_get_at_pixel() - wrong number of arguments", 3, -1},
    {"tilemap_set_at_pixel", 5, "tilemap_set_at_pixel() - wrong number of arguments"},
    {"tilemap_get_cell_x_at_pixel", 4, "tilemap_get_cell_x_at_pixel() - wrong number of arguments", 3, -1},
    {"tilemap_get_cell_y_at_pixel", 4, "tilemap_get_cell_y_at_pixel() - wrong number of arguments", 3, -1},
    {"tilemap_clear", 3, "tilemap_clear() - wrong number of arguments", 2, -1},
    {"draw_tilemap", 4, "draw_tilemap() - wrong number of arguments", 3, -1},
    {"draw_tile", 6, "draw_tile() - wrong number of arguments", 5, -1},
    {"tile_set_empty", 2, "tile_set_empty() - wrong number of arguments"},
    {"tile_set_index", 3, "tile_set_index() - wrong number of arguments"},
    {"tile_set_mirror", 3, "tile_set_mirror() - wrong number of arguments"},
    {"tile_set_flip", 3, "tile_set_flip() - wrong number of arguments"},
    {"tile_set_rotate", 3, "tile_set_rotate() - wrong number of arguments"},
    {"tile_get_empty", 2, "tilemap_tile_get_empty() - wrong number of arguments"},
    {"tile_get_index", 2, "tilemap_tile_get_index() - wrong number of arguments"},
    {"tile_get_mirror", 2, "tilemap_tile_get_mirror() - wrong number of arguments"},
    {"tile_get_flip", 2, "tilemap_tile_get_flip() - wrong number of arguments"},
    {"tile_get_rotate", 2, "tilemap_tile_get_rotate() - wrong number of arguments"},
    {"layer_sprite_create", 5, "layer_sprite_create() - wrong number of arguments", 4, -1},
    {"layer_sprite_destroy", 2, "layer_sprite_destroy() - wrong number of arguments", 1, -1},
    {"layer_sprite_exists", 3, "layer_sprite_exists() - wrong number of arguments", 2, 0},
    {"layer_sprite_get_id", 3, "layer_sprite_get_id() - wrong number of arguments", 2, -1},
    {"layer_sprite_change", 3, "layer_sprite_change() - wrong number of arguments", 2, -1},
    {"layer_sprite_index", 3, "layer_sprite_index() - wrong number of arguments", 2, 0},
    {"layer_sprite_speed", 3, "layer_sprite_speed() - wrong number of arguments", 2, -1},
    {"layer_sprite_xscale", 3, "layer_sprite_xscale() - wrong number of arguments", 2, -1},
    {"layer_sprite_yscale", 3, "layer_sprite_yscale() - wrong number of arguments", 2, -1},
    {"layer_sprite_angle", 3, "layer_sprite_angle() - wrong number of arguments", 2, -1},
    {"layer_sprite_blend", 3, "layer_sprite_blend() - wrong number of arguments", 2, -1},
    {"layer_sprite_alpha", 3, "layer_sprite_alpha() - wrong number of arguments", 2, -1},
    {"layer_sprite_x", 3, "layer_sprite_x() - wrong number of arguments", 2, -1},
    {"layer_sprite_y", 3, "layer_sprite_y() - wrong number of arguments", 2, -1},
    {"layer_sprite_get_sprite", 2, "layer_sprite_get_sprite() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_index", 2, "layer_sprite_get_index() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_speed", 2, "layer_sprite_get_speed() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_xscale", 2, "layer_sprite_get_xscale() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_yscale", 2, "layer_sprite_get_yscale() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_angle", 2, "layer_sprite_get_angle() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_blend", 2, "layer_sprite_get_blend() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_alpha", 2, "layer_sprite_get_alpha() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_x", 2, "layer_sprite_get_x() - wrong number of arguments", 1, -1},
    {"layer_sprite_get_y", 2, "layer_sprite_get_y() - wrong number of arguments", 1, -1},
    {"sequence_instance_exists", 2, "sequence_instance_exists() - wrong number of arguments"},
    {"layer_tile_create", 9, "layer_tile_create() - wrong number of arguments", 8, -1},
    {"layer_tile_destroy", 2, "layer_tile_destroy() - wrong number of arguments", 1, -1},
    {"layer_tile_exists", 3, "layer_tile_exists() - takes one or two parameters", 2, 0},
    {"layer_tile_change", 3, "\"layer_tile_change\"() - wrong number of arguments", 2, -1},
    {"layer_tile_region", 6, "layer_tile_region() - wrong number of arguments", 5, -1},
    {"layer_tile_visible", 3, "\"layer_tile_visible\"() - wrong number of arguments", 2, -1},
    {"layer_tile_x", 3, "\"layer_tile_x\"() - wrong number of arguments", 2, -1},
    {"layer_tile_y", 3, "\"layer_tile_y\"() - wrong number of arguments", 2, -1},
    {"layer_tile_xscale", 3, "\"layer_tile_xscale\"() - wrong number of arguments", 2, -1},
    {"layer_tile_yscale", 3, "\"layer_tile_yscale\"() - wrong number of arguments", 2, -1},
    {"layer_tile_blend", 3, "\"layer_tile_blend\"() - wrong number of arguments", 2, -1},
    {"layer_tile_alpha", 3, "\"layer_tile_alpha\"() - wrong number of arguments", 2, -1},
    {"layer_tile_get_sprite", 2, "\"layer_tile_get_sprite\"() - wrong number of arguments", 1, -1},
    {"layer_tile_get_region", 2, "layer_tile_get_region() - wrong number of arguments", 1, -1},
    {"layer_tile_get_visible", 2, "\"layer_tile_get_visible\"() - wrong number of arguments", 1, -1},
    {"layer_tile_get_x", 2, "\"layer_tile_get_x\"() - wrong number of arguments", 1, -1},
    {"layer_tile_get_y", 2, "\"layer_tile_get_y\"() - wrong number of arguments", 1, -1},
    {"layer_tile_get_xscale", 2, "\"layer_tile_get_xscale\"() - wrong number of arguments", 1, -1},
    {"layer_tile_get_yscale", 2, "\"layer_tile_get_yscale\"() - wrong number of arguments", 1, -1},
    {"layer_tile_get_blend", 2, "\"layer_tile_get_blend\"() - wrong number of arguments", 1, -1},
    {"layer_tile_get_alpha", 2, "\"layer_tile_get_alpha\"() - wrong number of arguments", 1, -1},
};

// Gives each function with a default an id that names neither a layer nor an element, with the
// right number of arguments.
TEST_F(LayerFunctions, EveryFunctionAnswersAMissingLayerOrElementWithItsDefault)
{
    for (const LayerFunctionCase& c : kLayerFunctions) {
        if (!c.missingResult)
            continue;
        SCOPED_TRACE(c.name);
        // All arguments are 12345, not just the first, so a function that takes a layer and an
        // element finds neither.
        const std::vector<BuiltinArg> args(static_cast<size_t>(c.argc), BuiltinArg(12345));
        BuiltinCall call = CallBuiltinWithCount(c.name, c.argc, args);
        ASSERT_TRUE(call.called);
        // Only the result is compared. Errors and console lines are left out, because the
        // functions differ: some stay silent, some print and some raise an error.
        EXPECT_EQ(call.Number(), *c.missingResult);
    }
}

// A wrong argument count is an error with the function's own message, and nothing else.
TEST_F(LayerFunctions, EveryWrongArgumentCountIsReportedWithTheFunctionsMessage)
{
    for (const LayerFunctionCase& c : kLayerFunctions) {
        SCOPED_TRACE(c.name);
        // The arguments are zeros and do not matter, since the count is refused before they are
        // used.
        const std::vector<BuiltinArg> args(static_cast<size_t>(c.wrongArgc), BuiltinArg(0));
        BuiltinCall call = CallBuiltinWithCount(c.name, c.wrongArgc, args);
        ASSERT_TRUE(call.called);
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_NE(call.errors[0].find(c.message), std::string::npos) << call.errors[0];
        // An empty console shows that no lookup ran first, as several functions print a line when
        // a layer or element is missing.
        EXPECT_TRUE(call.console.empty());
    }
}
} // namespace

namespace {
// Sets both layer scripts, then tries values that are refused. The begin and end scripts are
// separate fields, so they get different numbers, 3 and 4, to show a mix-up.
TEST_F(LayerFunctions, LayerScriptsAreSetReadBackAndChecked)
{
    const double layer = Call("layer_create", {0, "Scripted"});
    EXPECT_EQ(Call("layer_script_begin", {layer, 3}), -1);
    EXPECT_EQ(Call("layer_script_end", {layer, 4}), -1);
    EXPECT_EQ(Call("layer_get_script_begin", {layer}), 3);
    EXPECT_EQ(Call("layer_get_script_end", {layer}), 4);
    for (const char* name : {"layer_script_begin", "layer_script_end"}) {
        SCOPED_TRACE(name);
        // The layer is valid here, so it is the undefined value in place of a script that causes
        // the error.
        BuiltinCall call = CallBuiltin(name, {layer, BuiltinArg::Raw(KIND_UNDEFINED)});
        EXPECT_EQ(call.Number(), -1);
        ASSERT_EQ(call.errors.size(), 1u);
        // The text starts with the name of the function called, so each of the two must report
        // under its own name.
        EXPECT_NE(call.errors[0].find(std::string(name) + " :: invalid script reference"), std::string::npos)
            << call.errors[0];
    }
    // A refused value leaves the script as it was; a missing layer is silent.
    EXPECT_EQ(Call("layer_get_script_begin", {layer}), 3);
    EXPECT_EQ(Call("layer_get_script_end", {layer}), 4);
    // The script value 1 is a plain number like those accepted above, so the missing layer is what
    // this call is about.
    BuiltinCall missing = CallBuiltin("layer_script_end", {"nowhere", 1});
    EXPECT_TRUE(missing.errors.empty());
    EXPECT_TRUE(missing.console.empty());
    EXPECT_EQ(missing.Number(), -1);
}
} // namespace
