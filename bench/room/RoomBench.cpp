// room_bench: a room of 5,000 instances, each drawn by its sprite (no Draw event), headless at
// 1024 x 768. Times the room's layer drawing for one view (the instance walk, the sprite draw of
// each and the batcher), in milliseconds per frame, drawing on the device included; the best of
// several rounds counts.
//
//   build/bench/room_bench [game file]   # default: the built bench/room/game

#include "common/FrameTiming.h"
#include "common/RoomFrame.h"

#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr float kWidth = 1024, kHeight = 768;
constexpr int kInstances = 5000;
constexpr int kFrames = 30, kRounds = 5;
constexpr int32_t kBallObject = 1;

void Frame()
{
    zvbench::DrawRoomFrame({0, 0, kWidth, kHeight});
}
} // namespace

int main(int argc, char** argv)
{
    if (!zvbench::LoadBenchGame("room_bench", argc, argv, ZV_ROOM_BENCH_GAME))
        return 1;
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
