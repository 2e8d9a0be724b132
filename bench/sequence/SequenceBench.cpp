// sequence_bench: a room of sequence elements, each playing a sequence of a sprite moved, turned,
// scaled and tinted by parameter tracks on a curve, and a text label, headless at 1024 x 768.
// Times, in milliseconds per frame, the sequence update of the step (head advance, track
// evaluation, parameter sampling) and the room's layer drawing of the elements (the track walk,
// sprite and text drawing and the batcher, drawing on the device included); the best of several
// rounds counts.
//
//   build/bench/sequence_bench [game file]   # default: the built bench/sequence/game

#include "common/FrameTiming.h"
#include "common/RoomFrame.h"

#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/Sequence_Tables.h"

#include <cstdio>

namespace {
constexpr float kWidth = 1024, kHeight = 768;
constexpr int kElements = 500;
constexpr int kFrames = 30, kRounds = 5;

void Update()
{
    SequenceManager_Update(&g_SequenceManager, Run_CurrentRoom);
}

void Draw()
{
    zvbench::DrawRoomFrame({0, 0, kWidth, kHeight});
}
} // namespace

int main(int argc, char** argv)
{
    if (!zvbench::LoadBenchGame("sequence_bench", argc, argv, ZV_SEQUENCE_BENCH_GAME))
        return 1;
    CRoom* room = Run_CurrentRoom;
    CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromName(room, "Sequences") : nullptr;
    const CSequence* sequence = SequenceManager_FindByName(&g_SequenceManager, "seq_bench");
    if (layer == nullptr || sequence == nullptr) {
        std::fprintf(stderr, "sequence_bench: the game needs a Sequences layer and the sequence seq_bench\n");
        return 1;
    }
    for (int i = 0; i < kElements; i++) {
        CLayerSequenceElement* element = CLayerManager::GetNewSequenceElement();
        element->m_x = static_cast<float>((i * 37) % 960 + 16);
        element->m_y = static_cast<float>((i * 53) % 720 + 16);
        element->m_sequenceIndex = sequence->index;
        element->m_headPosition = static_cast<float>(i % 60);
        CLayerManager::AddNewElement(room, layer, element, true);
    }
    GR_SetOrthoView(0, 0, kWidth, kHeight, 0);
    zvbench::FrameCost update, draw;
    for (int round = 0; round < kRounds; round++) {
        update.KeepBest(zvbench::CostPerFrame(Update, 1, kFrames));
        draw.KeepBest(zvbench::CostPerFrame(Draw, 1, kFrames));
    }
    std::printf("%d sequence elements (a sprite with 4 parameter tracks and a text label each) at %.0f x %.0f, "
                "best of %d rounds of %d frames:\n  update %.3f ms per frame\n  draw   %.3f ms per frame\n",
                kElements, kWidth, kHeight, kRounds, kFrames, update.wall, draw.wall);
    return 0;
}
