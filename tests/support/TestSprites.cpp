/*
 * Builds sprite entries, writes them into a game file in memory and runs the sprite loader on it.
 * LoadTestSprites hands its bytes to LoadSpriteFile, which stores them in the one static vector
 * that KeptFile returns. Each load replaces the bytes of the load before it.
 */
#include "support/TestSprites.h"

#include "Files/GameFile/GameFile_Form.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/GameFileReader.h"

#include <stdexcept>

namespace {
std::vector<uint8_t>& KeptFile()
{
    static std::vector<uint8_t> file;
    return file;
}
} // namespace

SpriteEntry SquareSpriteEntry(const char* name)
{
    SpriteEntry sprite;
    sprite.name = name;
    sprite.frames = {std::nullopt};
    return sprite;
}

SpriteEntry WalkSpriteEntry()
{
    SpriteEntry walk;
    walk.name = "spr_walk";
    walk.width = 32;
    walk.height = 24;
    walk.bboxLeft = 3;
    walk.bboxTop = 4;
    walk.bboxRight = 28;
    walk.bboxBottom = 20;
    walk.bboxMode = 2;
    walk.transparent = false;
    walk.smooth = true;
    walk.preload = false;
    walk.xOrigin = 16;
    walk.yOrigin = 12;
    return walk;
}

void LoadTestSprites(const std::vector<std::optional<SpriteEntry>>& sprites)
{
    GameFileBuilder b;
    WriteSprites(b, sprites);
    b.StringChunk();
    if (!LoadSpriteFile(b.Finish().bytes))
        throw std::invalid_argument("the test sprites did not load");
}

bool LoadSpriteFile(std::vector<uint8_t> bytes)
{
    std::vector<uint8_t>& file = KeptFile();
    // The bytes move to their kept place before the reader and the loader take pointers into them;
    // moving them later would leave those pointers on the wrong storage.
    file = std::move(bytes);
    const GameFileReader reader(file);
    const GameFileReader::Chunk& chunk = reader.Get("SPRT");
    Form_BeginLoad(file.data(), static_cast<uint32_t>(file.size()));
    const bool loaded =
        Sprite_Load({file.data(), static_cast<uint32_t>(file.size()), file.data() + chunk.body, chunk.length});
    return loaded && !Form_LoadFailed();
}

void FreeTestSprites()
{
    // The sprite table is emptied first, while the bytes it was loaded from are still there.
    Sprite_Init();
    KeptFile().clear();
}
