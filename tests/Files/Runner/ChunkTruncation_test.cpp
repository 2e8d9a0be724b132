// Loaders read only the chunk they are handed and the file before it. Each case's chunk stands last
// in a file that ends where the chunk is cut, so a loader that reads past its chunk reads past the
// allocation (the sanitizer build reports it); every cut must fail the load with a reason.

#include "Files/Background/Background_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "LoaderTestSupport.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Background.h"
#include "support/GameFileBuilder_Path.h"
#include "support/GameFileBuilder_Script.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_TimeLine.h"

#include <functional>
#include <string>
#include <vector>

namespace {
struct TruncationCase {
    const char* tag;
    ChunkLoader load;
    std::function<void(GameFileBuilder&)> write;
    int32_t majorVersion = 1; // of the game the chunk stands in
};

const TruncationCase kCases[] = {
    {"PATH", Path_LoadChunk,
     [](GameFileBuilder& b) {
         WritePaths(b, {PathEntry{"path_square", 0, true, 4, {{0, 0, 100}, {32, 0, 50}, {32, 32, 100}}}, std::nullopt,
                        PathEntry{"path_line", 1, false, 2, {{1, 2, 3}}}});
     }},
    {"SCPT", Script_Load,
     [](GameFileBuilder& b) {
         WriteScripts(b, {ScriptEntry{"scr_first", 0, false, "return 1;"}, std::nullopt,
                          ScriptEntry{"scr_make", 1, true, "x = 2;"}});
     }},
    {"TMLN", TimeLine_Load,
     [](GameFileBuilder& b) {
         WriteTimeLines(b, {TimeLineEntry{"tl_intro", {{0, 0}, {10, 1}}}, TimeLineEntry{"tl_empty", {}}});
     }},
    {"BGND", Background_Load,
     [](GameFileBuilder& b) {
         BackgroundEntry tiles;
         tiles.name = "bg_tiles";
         tiles.tileWidth = 16;
         tiles.tileHeight = 16;
         tiles.columns = 2;
         tiles.framesPerTile = 1;
         tiles.tileIds = {0, 1, 2, 3};
         WriteBackgrounds(b, {tiles, std::nullopt});
     },
     2},
    {"SPRT", Sprite_Load,
     [](GameFileBuilder& b) {
         SpriteEntry sprite;
         sprite.name = "spr_box";
         sprite.collisionKind = 1;
         sprite.frames = {std::nullopt, std::nullopt};
         sprite.masks = {std::vector<uint8_t>(2 * 16, 0xFF)};
         WriteSprites(b, {sprite, std::nullopt});
     }},
};

class ChunkTruncation : public LoaderTest {
protected:
    // Loads the first `length` bytes of the chunk from a copy of the file that ends right after them.
    static std::string Load(const TruncationCase& c, const std::vector<uint8_t>& file, uint32_t body, uint32_t length)
    {
        std::vector<uint8_t> cut(file.begin(), file.begin() + body + length);
        const auto size = static_cast<uint32_t>(cut.size());
        g_GameMajorVersion = c.majorVersion;
        Form_BeginLoad(cut.data(), size);
        Form_SetCurrentChunk(*reinterpret_cast<const uint32_t*>(c.tag));
        c.load({cut.data(), size, cut.data() + body, length});
        Form_SetCurrentChunk(0);
        std::string failure = Form_LoadFailed() ? Form_LoadFailure() : "";
        ResetLoaderState();
        return failure;
    }
};

TEST_F(ChunkTruncation, EveryCutOfAChunkFailsTheLoadWithAReason)
{
    for (const TruncationCase& c : kCases) {
        SCOPED_TRACE(c.tag);
        GameFileBuilder b;
        b.StringChunk();
        c.write(b);
        const BuiltGameFile built = b.Finish();
        const ChunkLayout* chunk = built.Find(c.tag);
        ASSERT_NE(chunk, nullptr);
        ASSERT_EQ(chunk->offset + 8 + chunk->length, built.bytes.size()) << "the chunk must stand last";
        const uint32_t body = chunk->offset + 8;
        EXPECT_EQ(Load(c, built.bytes, body, chunk->length), "") << "the whole chunk loads";
        for (uint32_t length = 1; length < chunk->length; ++length) {
            SCOPED_TRACE(length);
            EXPECT_NE(Load(c, built.bytes, body, length), "");
        }
    }
}
} // namespace
