// room_bench: a room of 5,000 instances, each drawn by its sprite (no Draw event), headless at
// 1024 x 768. Times the room's layer drawing for one view (the instance walk, the sprite draw of
// each and the batcher), in milliseconds per frame, drawing on the device included; the best of
// several rounds counts.
//
//   build/bench/room_bench [game file]   # default: the built bench/room/game

#include "common/FrameTiming.h"
#include "../vm-vs-lua/GamePrograms.h"

#include "Files/Graphics/Graphics_LayerDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
constexpr float kWidth = 1024, kHeight = 768;
constexpr int kInstances = 5000;
constexpr int kFrames = 30, kRounds = 5;
constexpr int32_t kBallObject = 1;

void Frame()
{
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
    Draw_RoomLayers({0, 0, kWidth, kHeight});
    GR_D3D_Flush();
    GR_D3D_BatchNewFrame();
}
} // namespace

int main(int argc, char** argv)
{
    const char* game = argc > 1 ? argv[1] : ZV_ROOM_BENCH_GAME;
    std::string error;
    if (!zvbench::LoadGame(game, &error)) {
        std::fprintf(stderr, "room_bench: %s\n", error.c_str());
        return 1;
    }
    CRoom* room = Run_CurrentRoom;
    CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromName(room, "Instances") : nullptr;
    if (layer == nullptr) {
        std::fprintf(stderr, "room_bench: the game's room has no Instances layer\n");
        return 1;
    }
    for (int i = 0; i < kInstances; i++)
        room->CreateInstanceLayer(static_cast<float>((i * 37) % 1008 + 8), static_cast<float>((i * 53) % 752 + 8),
                                  layer, kBallObject);
    GR_SetOrthoView(0, 0, kWidth, kHeight, 0);
    double best = 1e300;
    for (int round = 0; round < kRounds; round++)
        best = std::min(best, zvbench::CostPerFrame(Frame, 1, kFrames).wall);
    std::printf("%d instances drawn by their sprites at %.0f x %.0f: %.3f ms per frame (best of %d rounds of %d "
                "frames)\n",
                kInstances, kWidth, kHeight, best, kRounds, kFrames);
    return 0;
}
