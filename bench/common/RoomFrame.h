#pragma once
// What the room drawing benchmarks share: loading their game file, and one frame of the current
// room's layers drawn through a view (cleared, drawn, flushed to the device).

#include "../vm-vs-lua/GamePrograms.h"

#include "Files/Graphics/Graphics_LayerDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <cstdio>
#include <string>

namespace zvbench {

// Loads the game named on the command line, else the built default; says why on failure.
inline bool LoadBenchGame(const char* tool, int argc, char** argv, const char* defaultGame)
{
    std::string error;
    if (zvbench::LoadGame(argc > 1 ? argv[1] : defaultGame, &error))
        return true;
    std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    return false;
}

inline void DrawRoomFrame(const ViewAreaBounds& view)
{
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
    Draw_RoomLayers(view);
    GR_D3D_Flush();
    GR_D3D_BatchNewFrame();
}

} // namespace zvbench
