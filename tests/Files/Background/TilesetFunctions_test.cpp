/*
 * Calls the script functions for tile sets, and the asset lookups by name and kind, against a
 * small loaded table. SetUp fills slots 0 and 2 and leaves 1 empty, so index 1, 3 and -1 stand for
 * the missing sets. The results are compared with the table's own data or with fixed fallback
 * values.
 */
#include "BackgroundFileFixture.h"
#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Room/Room_Layers.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder_Background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
// Two tile sets around an empty slot, the first on a page entry, the second without one.
class TilesetFunctions : public BackgroundFileTest {
protected:
    void SetUp() override
    {
        g_GameMajorVersion = 2;
        TexturePageEntryRecord at;
        at.x = 3;
        BackgroundEntry ground;
        ground.name = "ts_ground";
        // Entry overwrites only the size fields, so the x set above survives.
        ground.entry = Entry(32, 16, at);
        ground.tileWidth = ground.tileHeight = 16;
        ground.columns = 2;
        ground.framesPerTile = 1;
        ground.tileIds = {0, 1};
        BackgroundEntry bare;
        bare.name = "ts_bare";
        ASSERT_TRUE(Load(Build({ground, std::nullopt, bare}).bytes));
        int32_t id = -1;
        // SetUp runs before each test but the function table outlives it, so the family is
        // registered only if it is not there yet.
        if (!Function_Find("tileset_get_name", &id))
            InitLayerFunctions();
    }
};

TEST_F(TilesetFunctions, NamesOfTileSetsAndMissingSlots)
{
    const struct {
        int index;
        const char* name;
    } cases[] = {{0, "ts_ground"}, {1, "<undefined>"}, {2, "ts_bare"}, {3, "<undefined>"}, {-1, "<undefined>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        BuiltinCall call = CallBuiltin("tileset_get_name", {c.index});
        EXPECT_EQ(call.Text(), c.name);
        // Asking for the name of a missing set is no error, unlike asking for its texture below.
        EXPECT_TRUE(call.errors.empty());
    }
}

TEST_F(TilesetFunctions, TexturesAreTheEntryOrTheTextureIdAndMissingSetsAreErrors)
{
    BuiltinCall entry = CallBuiltin("tileset_get_texture", {0});
    EXPECT_EQ(entry.Kind(), KIND_PTR);
    // The script receives the address of the page entry itself as a pointer value.
    EXPECT_EQ(entry.result.v64, static_cast<int64_t>(reinterpret_cast<uintptr_t>(Background_Data(0)->m_pTPE)));
    // Without an entry: the texture id, -1 for a loaded record.
    BuiltinCall id = CallBuiltin("tileset_get_texture", {2});
    EXPECT_EQ(id.Kind(), KIND_PTR);
    EXPECT_EQ(id.result.v64, -1);
    // Both functions report the same text for an empty slot, an index past the end and a negative
    // one.
    for (const char* name : {"tileset_get_texture", "tileset_get_uvs"})
        for (int index : {1, 3, -1}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(index));
            BuiltinCall missing = CallBuiltin(name, {index});
            EXPECT_EQ(missing.errors,
                      (std::vector<std::string>{"Trying to get texture from non-existing background."}));
        }
    // No page entry: the default coordinates.
    BuiltinCall uvs = CallBuiltin("tileset_get_uvs", {2});
    ASSERT_TRUE(uvs.errors.empty());
    ASSERT_EQ(uvs.Kind(), KIND_ARRAY);
    RefDynamicArrayOfRValue* array = uvs.result.pArray;
    // The loop below reads eight items, so the length must be certain first.
    ASSERT_EQ(array->GetLength(), 8);
    const double expected[] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(array->GetItem(i)->val, expected[i]) << i;
}

TEST_F(TilesetFunctions, AssetLookupsFindTileSetsAsKind9InNewerGamesAnd4Before)
{
    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("ts_bare", &kind), 2);
    EXPECT_EQ(kind, 9);
    // Only the version changes and the table stays loaded: the kind is chosen when the lookup
    // runs, not when the file is read.
    g_GameMajorVersion = 1;
    EXPECT_EQ(Asset_FindByName("ts_ground", &kind), 0);
    EXPECT_EQ(kind, 4);
    // The way back from kind to name accepts 9 even while the major version is 1.
    EXPECT_STREQ(Asset_GetNameByKind(2, 9), "ts_bare");
    EXPECT_STREQ(Asset_GetNameByKind(0, 4), "ts_ground");
}
} // namespace
