// Fuzzes the sprite chunk: a game file whose "SPRT" (with "TPAG") is loaded, in an older or an
// extended-format game by the parity of the size; then every sprite's frames, frame rectangles and
// masks are read and its frame is tested against a point, a rectangle, an ellipse, a line and the
// other sprites. Nothing may read outside the data, whatever the counts, sizes and offsets say.

#include "Files/Runner/Runner_Chunks.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Fuzz_Input.h"
#include "Fuzz_Runner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// A placement whose box stays small, so that the tests walk few pixels.
SpritePlacement Placement(int32_t frame, float x, float y, float scale, float angle)
{
    return SpritePlacement{frame, x - 8.0f, y - 8.0f, x + 8.0f, y + 8.0f, x, y, scale, scale, angle};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    InstallRunnerServices();
    if (size > UINT32_MAX)
        return 0;
    const std::unique_ptr<uint8_t[]> exact = ExactCopy(data, size);
    g_GameMajorVersion = (size & 1) != 0 ? 2 : 1;
    if (ProcessGameChunks(exact.get(), static_cast<uint32_t>(size))) {
        const int32_t count = std::min(Sprite_Number(), 16);
        for (int32_t i = 0; i < count; ++i) {
            const CSprite* sprite = Sprite_Data(i);
            if (sprite == nullptr)
                continue;
            (void)Sprite_Find(Sprite_GetName(i));
            const int32_t frames = std::min(sprite->m_numFrames, 8);
            for (int32_t frame : {-1, 0, 1, frames}) {
                (void)sprite->GetTexture(frame);
                float rect[4];
                sprite->GetFrameRect(frame, rect);
                if (const uint8_t* mask = sprite->GetMask(frame))
                    for (int32_t y = 0; y < std::min(sprite->m_height, 32); ++y)
                        for (int32_t x = 0; x < std::min(sprite->m_width, 32); ++x)
                            (void)sprite->MaskBitSet(x, y, mask);
                const SpritePlacement at = Placement(frame, 4.0f, 5.0f, frame == 1 ? -1.5f : 1.0f, frame * 30.0f);
                (void)sprite->CollisionPoint(at, 3, 4);
                (void)sprite->CollisionRectangle(at, 0, 0, 6, 7);
                (void)sprite->CollisionEllipse(at, -2, 1, 9, 8);
                (void)sprite->CollisionLine(at, -5, -3, 12, 9);
                for (int32_t j = 0; j < count; ++j) {
                    const SpritePlacement other = Placement(0, 6.0f, 3.0f, 0.5f, 45.0f);
                    (void)sprite->CollisionSprite(at, Sprite_Data(j), other);
                    (void)sprite->CollisionSpriteCompat(at, Sprite_Data(j), other);
                }
            }
        }
    }
    Sprite_Init();
    FreeGameData();
    return 0;
}
