// ds_grid_bench: the grid's whole-grid operations on a 1000 x 1000 grid, each one a script of a game
// file (bench/ds-grid/game) that the runner's own start stages load; prints milliseconds per call.
//
//   build/bench/ds_grid_bench [runs] [game file]   # defaults: 5, the built game

#include "../vm-vs-lua/GamePrograms.h"

#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Script/Script_Main.h"
#include "Files/Script/Script_Perform.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
struct Operation {
    const char* label;
    const char* script;
    double answer; // the script's number result, or NaN when it returns nothing to check
};

constexpr double kNone = __builtin_nan("");
constexpr double kCells = 1000.0 * 1000.0;

// The grid holds 1 in every cell before and after every script that changes it.
const Operation kOperations[] = {
    {"set_region (whole grid)", "grid_set_region", kNone},
    {"add_region (reversed corners)", "grid_add_region", kNone},
    {"multiply_region (corners outside)", "grid_multiply_region", kNone},
    {"set_disk (r 500)", "grid_set_disk", kNone},
    {"set_grid_region (to a second grid)", "grid_set_grid_region", kNone},
    {"set_grid_region (onto itself, shifted)", "grid_shift_grid_region", kNone},
    {"get_sum", "grid_get_sum", kCells},
    {"get_max", "grid_get_max", 1},
    {"get_mean", "grid_get_mean", 1},
    {"get_disk_sum (r 500)", "grid_get_disk_sum", kNone},
    {"value_exists (absent)", "grid_value_exists", 0},
    {"clear", "grid_clear", kNone},
    {"copy", "grid_copy", kNone},
    {"sort (1000 rows)", "grid_sort", kNone},
    {"write + read", "grid_write_read", kNone},
};

double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// CPU milliseconds of the best of runs calls after a warm-up call; -1 when the script is missing
// or gave another answer.
double TimeScript(const Operation& operation, int runs, KKObjectBase* self)
{
    const int32_t script = Script_Find(operation.script);
    if (script < 0)
        return -1;
    double best = 1e300;
    for (int run = 0; run <= runs; ++run) {
        RValue result{};
        result.kind = KIND_UNDEFINED;
        const double start = Seconds();
        const bool ran = Script_Perform(script, self, self, 0, &result, nullptr);
        const double took = Seconds() - start;
        const bool right = ran && (std::isnan(operation.answer) ||
                                   (RValue_Kind(result) == KIND_NUMBER && result.val == operation.answer));
        RValue_Free(&result);
        if (!right)
            return -1;
        if (run > 0)
            best = std::min(best, took);
        GC_FullCollect();
    }
    return best * 1000.0;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* game = argc > 2 ? argv[2] : ZV_DS_GRID_GAME;
    std::string error;
    if (!zvbench::LoadGame(game, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    KKObjectBase* self = Code_GetFirstInstance(nullptr, nullptr, 0);
    std::printf("ds_grid 1000 x 1000, best of %d (CPU ms per call)\n", runs);
    int failed = 0;
    for (const Operation& operation : kOperations) {
        const double ms = TimeScript(operation, runs, self);
        if (ms < 0) {
            std::printf("%-40s FAILED (missing script or wrong answer)\n", operation.label);
            ++failed;
        } else
            std::printf("%-40s %8.2f\n", operation.label, ms);
    }
    return failed == 0 ? 0 : 1;
}
