// sprite_bench: 10,000 sprites per frame (distinct positions and angles, one texture page) into a
// 1024 x 768 target, headless. Three ways to the same picture, in milliseconds per frame:
//   plain OpenGL   one program, one buffer refilled with the 10,000 turned quads, one draw call;
//   sprites        CSprite::Draw called 10,000 times from C++ (frame choice, culling, batching);
//   bytecode       a game script calling draw_sprite_ext 10,000 times (interpreter and calls on top).
// Each frame ends with the batch drawn; each timed run ends by reading a pixel back, so the device's
// work counts. The best of several rounds counts. Prints the figures and the ratios
// sprites / plain OpenGL and bytecode / sprites.
//
//   build/bench/sprite_bench [game file]   # default: the built bench/sprite/game

#include "../vm-vs-lua/GamePrograms.h"
#include "PlainGlQuads.h"
#include "common/FrameTiming.h"

#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Script/Script_Main.h"
#include "Files/Script/Script_Perform.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kSprites = 10000;
constexpr int kFrames = 30, kRounds = 5;

struct FrameCost {
    double frame = 1e300;  // milliseconds per frame, drawing included
    double submit = 1e300; // of which handing the sprites to the batcher
};

// Each frame clears, submits (timed apart) and draws the batch.
FrameCost BestCostPerFrame(const std::function<void()>& submit)
{
    FrameCost best;
    auto frame = [&](double* submitted) {
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
        const auto start = std::chrono::steady_clock::now();
        submit();
        *submitted += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        GR_D3D_Flush();
        GR_D3D_BatchNewFrame();
    };
    for (int round = 0; round < kRounds; round++) {
        double submitted = 0;
        frame(&submitted);
        zvbench::WaitForDevice();
        submitted = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; i++)
            frame(&submitted);
        zvbench::WaitForDevice();
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        best.frame = std::min(best.frame, spent.count() / kFrames);
        best.submit = std::min(best.submit, submitted / kFrames);
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    const char* game = argc > 1 ? argv[1] : ZV_SPRITE_BENCH_GAME;
    std::string error;
    const double plain = PlainGlMillisecondsPerFrame(TurnedQuads(kSprites), kWidth, kHeight, kFrames, kRounds, &error);
    if (plain < 0) {
        std::fprintf(stderr, "sprite_bench: no OpenGL context: %s\n", error.c_str());
        return 1;
    }
    if (!zvbench::LoadGame(game, &error)) {
        std::fprintf(stderr, "sprite_bench: %s\n", error.c_str());
        return 1;
    }
    CSprite* sprite = Sprite_Data(0);
    const int32_t script = Script_Find("draw_many");
    if (sprite == nullptr || script < 0) {
        std::fprintf(stderr, "sprite_bench: the game has no sprite 0 or no script draw_many\n");
        return 1;
    }
    GR_SetOrthoView(0, 0, kWidth, kHeight, 0);
    const FrameCost sprites = BestCostPerFrame([&] {
        for (int i = 0; i < kSprites; i++)
            Sprite_Draw(*sprite, 0, SceneSpriteX(i), SceneSpriteY(i), 1, 1, SceneSpriteAngle(i), 0xFFFFFF, 1);
    });
    KKObjectBase* self = Code_GetFirstInstance(nullptr, nullptr, 0);
    const FrameCost bytecode = BestCostPerFrame([&] {
        RValue result{};
        result.kind = KIND_UNDEFINED;
        Script_Perform(script, self, self, 0, &result, nullptr);
        RValue_Free(&result);
    });
    std::printf("%d sprites per frame at %u x %u, ms per frame (best of %d rounds of %d frames)\n", kSprites, kWidth,
                kHeight, kRounds, kFrames);
    std::printf("%-36s %9s %9s %8s\n", "", "frame", "submit", "ratio");
    std::printf("%-36s %9.3f %9s %8s\n", "plain OpenGL, one buffer, one draw", plain, "", "");
    std::printf("%-36s %9.3f %9.3f %8.2f  (frame / plain OpenGL)\n", "sprites (CSprite::Draw)", sprites.frame,
                sprites.submit, sprites.frame / plain);
    std::printf("%-36s %9.3f %9.3f %8.2f  (frame / sprites), %.2f (submit / sprites)\n", "bytecode (draw_sprite_ext)",
                bytecode.frame, bytecode.submit, bytecode.frame / sprites.frame, bytecode.submit / sprites.submit);
    return 0;
}
