// mp_grid_path on a 256 x 256 grid of 16-pixel cells: an open grid, corner to corner, and a maze of
// walls with alternating gaps that makes the route snake through every other row, each with and
// without diagonal moves. Each iteration is one whole search and the path it writes, so the time
// column reads as milliseconds per path.
#include "Files/Motion/Motion_Grid.h"
#include "Files/Path/Path_Main.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int32_t kSize = 256;
constexpr int32_t kCell = 16;

int32_t MakeGrid(bool maze)
{
    Motion_Grid_DestroyAll();
    const int32_t id = Motion_Grid_Create(0, 0, kSize, kSize, kCell, kCell);
    if (maze)
        for (int32_t y = 1; y < kSize; y += 2)
            Motion_Grid_AddRectangle(id, (y / 2) % 2 == 0 ? 0 : kCell, y * kCell,
                                     (y / 2) % 2 == 0 ? (kSize - 1) * kCell - 1 : kSize * kCell - 1, y * kCell);
    return id;
}

void GridPath(benchmark::State& state, bool maze, bool diagonal)
{
    const int32_t id = MakeGrid(maze);
    CPath path;
    // The far corner's cell of the last open row (row 255 is a wall in the maze).
    const int32_t farX = kSize * kCell - kCell / 2;
    const int32_t farY = (kSize - 2) * kCell + kCell / 2;
    for (auto _ : state) {
        const bool found = Motion_Grid_Path(id, &path, kCell / 2, kCell / 2, farX, farY, diagonal);
        benchmark::DoNotOptimize(found);
        if (!found)
            state.SkipWithError("no path found");
    }
    state.counters["points"] = static_cast<double>(path.GetCount());
    Motion_Grid_DestroyAll();
}
} // namespace

BENCHMARK_CAPTURE(GridPath, open_orthogonal, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GridPath, open_diagonal, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GridPath, maze_orthogonal, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GridPath, maze_diagonal, true, true)->Unit(benchmark::kMillisecond);
