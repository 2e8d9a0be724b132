#include "support/TestSprites.h"

#include "Files/Runner/Runner_Form.h"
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

void LoadTestSprites(const std::vector<std::optional<SpriteEntry>>& sprites)
{
    GameFileBuilder b;
    WriteSprites(b, sprites);
    b.StringChunk();
    std::vector<uint8_t>& file = KeptFile();
    file = b.Finish().bytes;
    const GameFileReader reader(file);
    const GameFileReader::Chunk& chunk = reader.Get("SPRT");
    Form_BeginLoad(file.data(), static_cast<uint32_t>(file.size()));
    if (!Sprite_Load(file.data() + chunk.body, chunk.length, file.data()))
        throw std::invalid_argument("the test sprites did not load");
}

void FreeTestSprites()
{
    Sprite_Init();
    KeptFile().clear();
}
