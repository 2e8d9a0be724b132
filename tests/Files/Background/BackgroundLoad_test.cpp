/*
 * Writes background records into a game file held in memory, runs it through the chunk dispatcher
 * and compares the resulting table, or the error lines on the console, with what was written.
 * Records are described as BackgroundEntry values, Build turns them into bytes, and Load
 * dispatches those bytes and fills the table that the Background_ functions read. Tests that
 * depend on tile-set fields set g_GameMajorVersion before loading, since the loader looks at it
 * while it reads the records. The failure cases damage the built bytes between Build and Load.
 */
#include "BackgroundFileFixture.h"
#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder_Background.h"
#include "support/GameFileBuilder_Faults.h"
#include "support/GameFileReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
class BackgroundLoad : public BackgroundFileTest {
public:
    // Static, so the captureless lambdas in the table of broken files can call it without an
    // object.
    static BackgroundEntry TileSet(const char* name)
    {
        BackgroundEntry set;
        set.name = name;
        set.tileWidth = 16;
        set.tileHeight = 8;
        set.borderX = 2;
        set.borderY = 1;
        set.columns = 3;
        set.framesPerTile = 2;
        set.frameTime = 250000;
        // Ids lie tile by tile with the frames of a tile side by side, so tile t, frame f is at t
        // * framesPerTile + f. Six ids at two frames make three tiles; tile 2, frame 1 is at 2 * 2
        // + 1 = 5 and holds 4.
        set.tileIds = {0, 0, 1, 2, 3, 4};
        return set;
    }
};

TEST_F(BackgroundLoad, RecordsFillTheTableWithNamesEntriesAndEmptySlots)
{
    g_GameMajorVersion = 2;
    BackgroundEntry sky;
    sky.name = "bg_sky";
    sky.transparent = true;
    sky.smooth = true;
    sky.preload = false;
    // The entry goes into the set that Build writes and then clears, so it has to be added before
    // the Build call it belongs to.
    sky.entry = Entry(40, 24);
    BackgroundEntry bare;
    bare.name = "bg_bare";
    BackgroundEntry twin;
    twin.name = "bg_sky";
    // Position in the list is the slot number: sky 0, the empty slot 1, bare 2, the tile set 3,
    // twin 4.
    ASSERT_TRUE(Load(Build({sky, std::nullopt, bare, TileSet("ts_ground"), twin}).bytes));

    // The empty slot counts too, so this is the size of the table and not the number of
    // backgrounds in it.
    EXPECT_EQ(Background_Count(), 5);
    const CBackground* loaded = Background_Data(0);
    ASSERT_NE(loaded, nullptr);
    // With no size in the background entry itself, 40 x 24 can only come from the page entry.
    EXPECT_EQ(loaded->GetWidth(), 40);
    EXPECT_EQ(loaded->GetHeight(), 24);
    EXPECT_TRUE(loaded->GetTransparent() && loaded->GetSmooth() && !loaded->GetPreload());
    const BackgroundTexture texture = Background_GetTexture(loaded);
    ASSERT_NE(texture.entry, nullptr);
    EXPECT_EQ(TexturePageEntry_Read(texture.entry).fullWidth, 40);

    // An empty slot and a record without a page entry.
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_EQ(Background_Data(1), nullptr);
    // A missing name is a placeholder text, never null, so callers can print it unchecked.
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    const CBackground* blank = Background_Data(2);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetWidth(), 0);
    EXPECT_EQ(Background_GetTexture(blank).entry, nullptr);
    // Records without a page entry are told apart by the null entry together with texture id -1.
    EXPECT_EQ(Background_GetTexture(blank).textureId, -1);

    // Names: the first match, byte for byte.
    EXPECT_EQ(Background_Find("bg_sky"), 0);
    EXPECT_EQ(Background_Find("BG_SKY"), -1);
    EXPECT_EQ(Background_Find("ts_ground"), 3);
    // Slot 4 keeps its own name even though a search for that name stops at slot 0.
    EXPECT_STREQ(Background_GetName(4), "bg_sky");
    // One past the last slot and a negative index take the same way out as an empty slot.
    EXPECT_STREQ(Background_GetName(5), "<undefined>");
    EXPECT_STREQ(Background_GetName(-1), "<undefined>");

    const CBackground* set = Background_Data(3);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_tileWidth, 16u);
    EXPECT_EQ(set->m_tileHeight, 8u);
    EXPECT_EQ(set->m_tileBorderX, 2u);
    EXPECT_EQ(set->m_tileBorderY, 1u);
    EXPECT_EQ(set->m_tileColumns, 3u);
    EXPECT_EQ(set->m_framesPerTile, 2u);
    // Derived from the six ids divided by two frames per tile.
    EXPECT_EQ(set->m_tileCount, 3u);
    EXPECT_EQ(set->m_frameTime, 250000);
    EXPECT_EQ(set->TileId(1, 0), 1u);
    EXPECT_EQ(set->TileId(2, 1), 4u);
    // Outside the table nothing is read.
    EXPECT_EQ(set->TileId(3, 0), 0u);
    // Frame 2 of tile 1 would land at 1 * 2 + 2 = 4, which is inside the table and holds 3.
    // Getting 0 shows that the frame is checked against framesPerTile, not just the combined index
    // against the table's length.
    EXPECT_EQ(set->TileId(1, 2), 0u);
}

// Both conditions are needed: the last two cases each drop one of them and the tile fields stay 0,
// although the background itself still loads.
TEST_F(BackgroundLoad, TileSetFieldsNeedANewerGameAndEntryVersion2)
{
    struct Case {
        const char* what;
        int32_t major;
        uint32_t version;
        uint32_t tileWidth;
    };
    const Case cases[] = {
        {"major 2, version 2", 2, 2, 16},
        {"major 1, version 2", 1, 2, 0},
        {"major 2, version 1", 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_GameMajorVersion = c.major;
        BackgroundEntry set = TileSet("ts");
        set.version = c.version;
        // Every round loads over the table of the round before, so slot 0 is the set just built.
        ASSERT_TRUE(Load(Build({set}).bytes));
        ASSERT_TRUE(Background_Exists(0));
        EXPECT_EQ(Background_Data(0)->m_tileWidth, c.tileWidth);
        EXPECT_EQ(Background_Data(0)->m_tileCount, c.tileWidth != 0 ? 3u : 0u);
    }
}

TEST_F(BackgroundLoad, CountZeroLeavesAnEmptyTable)
{
    ASSERT_TRUE(Load(Build({}).bytes));
    EXPECT_EQ(Background_Count(), 0);
    // Index 0 is already out of range here, so it gives the placeholder name.
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
    EXPECT_EQ(Background_Find("anything"), -1);
}

// Truncated and lying records fail the load with a message that names the chunk.
TEST_F(BackgroundLoad, BrokenChunksAreLoadErrorsNamingTheChunk)
{
    // Tile tables are read for this major version only; without it the case with the oversized
    // tile count would load without complaint.
    g_GameMajorVersion = 2;
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture and get the fixture as an
        // argument. The file is built when its case runs, which matters because Build empties the
        // shared builder.
        std::vector<uint8_t> (*make)(BackgroundLoad&);
        const char* message;
    };
    const Case cases[] = {
        {"count larger than the chunk",
         [](BackgroundLoad& t) {
             return BreakGameFile(t.Build({TileSet("ts")}), GameFileFault::CountTooLarge, "BGND");
         },
         "background count"},
        {"entry offset past the end",
         [](BackgroundLoad& t) {
             return BreakGameFile(t.Build({TileSet("ts")}), GameFileFault::OffsetPastEnd, "BGND");
         },
         "the record does not lie in the file"},
        {"file cut short in the chunk",
         [](BackgroundLoad& t) {
             return BreakGameFile(t.Build({TileSet("ts")}), GameFileFault::TruncatedChunk, "BGND");
         },
         "has a length of"},
        {"record cut short by the end of the file",
         [](BackgroundLoad& t) {
             BuiltGameFile built = t.Build({TileSet("ts")});
             const GameFileReader reader(built.bytes);
             // The record's start is still inside the file, but the page-entry offset alone sits
             // 16 bytes into a record, so eight bytes cannot hold one. Checking only the start
             // would miss this.
             const auto nearEnd = static_cast<uint32_t>(built.bytes.size() - 8);
             // Four bytes into the chunk body is the offset of the first record.
             std::memcpy(built.bytes.data() + reader.Get("BGND").body + 4, &nearEnd, 4);
             return built.bytes;
         },
         "the record does not lie in the file"},
        {"tile count larger than the table",
         [](BackgroundLoad& t) {
             BackgroundEntry set = TileSet("ts_lying");
             // The ids written stay at six while the record claims 0x40000000 tiles, which at two
             // frames each means 0x80000000 ids.
             set.declaredTileCount = 0x40000000u;
             return t.Build({set}).bytes;
         },
         "background ts_lying: the tile table runs past the end of the file"},
        {"page entry outside the file",
         [](BackgroundLoad& t) {
             BackgroundEntry b;
             b.name = "bg_far";
             b.entry = t.Entry(8, 8);
             BuiltGameFile built = t.Build({b});
             const GameFileReader reader(built.bytes);
             const uint32_t record = reader.U32(reader.Get("BGND").body + 4);
             // Again the start is in the file and the end is not: ten bytes are too few for an
             // entry with its position and its three pairs of sizes.
             const auto far = static_cast<uint32_t>(built.bytes.size() - 10);
             // The offset of the page entry is 16 bytes into the background record.
             std::memcpy(built.bytes.data() + record + 16, &far, 4);
             return built.bytes;
         },
         "background bg_far: the texture-page entry does not lie in the file"},
        {"name outside the file",
         [](BackgroundLoad& t) {
             BuiltGameFile built = t.Build({TileSet("ts")});
             const GameFileReader reader(built.bytes);
             const uint32_t record = reader.U32(reader.Get("BGND").body + 4);
             // Far past the end, yet still positive when taken as a signed 32-bit number.
             const uint32_t far = 0x7FFFFFF0u;
             // The name offset is the first field of the record.
             std::memcpy(built.bytes.data() + record, &far, 4);
             return built.bytes;
         },
         "the name does not lie in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> console;
        EXPECT_FALSE(Load(c.make(*this), &console));
        // The chunk name and the reason are looked for separately, so they may stand in different
        // console lines; a failure prints the last line.
        EXPECT_TRUE(Mentions(console, "BGND")) << (console.empty() ? "" : console.back());
        EXPECT_TRUE(Mentions(console, c.message)) << (console.empty() ? "" : console.back());
    }
}
} // namespace
