// tilemap_bench: a 256 x 256 tilemap layer of 16 x 16 tiles (the tile set and the layer from a game
// file), drawn per frame through the room's layer drawing with the camera moving across the map,
// headless at 1024 x 768: the cell walk culled to the view, the quads written into the batcher and
// the drawing on the device, in milliseconds per frame; the best of several rounds counts. About one
// cell in eight is empty and one in four is mirrored, flipped or rotated.
//
//   build/bench/tilemap_bench [game file]   # default: the built bench/tilemap/game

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
constexpr int32_t kCells = 256;
constexpr float kMapPixels = 256 * 16;
constexpr int kFrames = 60, kRounds = 5;

// The camera glides diagonally over the map and back, a few pixels a frame.
void Frame(int frame)
{
    const float travel = kMapPixels - kWidth;
    const float t = static_cast<float>((frame * 7) % static_cast<int>(2 * travel));
    const float x = t < travel ? t : 2 * travel - t;
    const float y = x * (kMapPixels - kHeight) / travel;
    GR_SetOrthoView(x, y, kWidth, kHeight, 0);
    zvbench::DrawRoomFrame({x, y, x + kWidth, y + kHeight});
}

// Cells: tile 1..7 by position, every eighth empty, the flags varied.
void FillMap(CLayerTilemapElement* map)
{
    CLayerTilemapElement::Resize(map, kCells, kCells);
    for (int32_t row = 0; row < kCells; ++row)
        for (int32_t col = 0; col < kCells; ++col) {
            const auto n = static_cast<uint32_t>(row * 31 + col * 17);
            const uint32_t index = n % 8;
            const uint32_t flags = (n % 4 == 1) ? ((n / 4) % 7 + 1) << 28 : 0;
            map->m_pTiles[row * kCells + col] = index | flags;
        }
}
} // namespace

int main(int argc, char** argv)
{
    if (!zvbench::LoadBenchGame("tilemap_bench", argc, argv, ZV_TILEMAP_BENCH_GAME))
        return 1;
    CRoom* room = Run_CurrentRoom;
    CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromName(room, "Ground") : nullptr;
    CLayerElementBase* element = layer != nullptr ? layer->m_elements.m_pFirst : nullptr;
    if (element == nullptr || element->m_type != LAYER_ELEMENT_TILEMAP) {
        std::fprintf(stderr, "tilemap_bench: the game's room has no Ground tilemap\n");
        return 1;
    }
    FillMap(static_cast<CLayerTilemapElement*>(element));
    const uint64_t callsBefore = g_BatchStatistics.drawCalls;
    Frame(0);
    zvbench::WaitForDevice();
    const uint64_t callsPerFrame = g_BatchStatistics.drawCalls - callsBefore;
    double best = 1e300;
    int frame = 1;
    for (int round = 0; round < kRounds; round++)
        best = std::min(best, zvbench::CostPerFrame([&] { Frame(frame++); }, 0, kFrames).wall);
    std::printf("a %d x %d tilemap of 16 x 16 tiles, camera moving, at %.0f x %.0f: %.3f ms per frame, %llu draw "
                "calls per frame (best of %d rounds of %d frames)\n",
                kCells, kCells, kWidth, kHeight, best, static_cast<unsigned long long>(callsPerFrame), kRounds,
                kFrames);
    return 0;
}
