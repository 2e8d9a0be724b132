// mkgame_bench: the game builder on the large scripts game of the start-up benchmark (15,000
// scripts, about 80 MB of code, verified and with line tables), from start to exit: wall and CPU
// time (the child's own) and peak resident memory, best and median of the runs, each over its goal.
//
//   build/bench/mkgame_bench [runs]   # default 3; the game folder is written under the build folder

#include "../common/ChildRun.h"
#include "../common/OneProcessor.h"
#include "../common/ScriptsGame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr double kGoalSeconds = 10.0;
constexpr double kGoalMegabytes = 500.0;
} // namespace

int main(int argc, char** argv)
{
    KeepToOneProcessor();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::filesystem::path root = ZV_MKGAME_BENCH_DIR;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "home");
    MakeScriptsGame(root / "scripts", false);
    const std::vector<std::string> environment = HeadlessEnvironment((root / "home").string());
    const std::string game = (root / "scripts.win").string();

    std::vector<double> wall, cpu, peak;
    for (int run = 0; run < runs; ++run) {
        ChildTimes times{};
        if (RunChild({ZV_MKGAME_PATH, (root / "scripts").string(), "-o", game}, environment, &times) != 0) {
            std::fprintf(stderr, "mkgame_bench: mkgame could not build %s\n", game.c_str());
            return 1;
        }
        wall.push_back(times.wall);
        cpu.push_back(times.cpu);
        peak.push_back(times.peakMegabytes);
        std::printf("run %d: wall %.2f s, cpu %.2f s, peak %.0f MB\n", run + 1, times.wall, times.cpu,
                    times.peakMegabytes);
    }
    const double megabytes = static_cast<double>(std::filesystem::file_size(game)) / 1e6;
    std::printf("mkgame, 15,000 scripts (%.1f MB game): wall best %.2f s, median %.2f s; cpu best %.2f s, median "
                "%.2f s; peak best %.0f MB, median %.0f MB\n",
                megabytes, Best(wall), Median(wall), Best(cpu), Median(cpu), Best(peak), Median(peak));
    std::printf("cpu median / %.0f s goal = %.2f; peak median / %.0f MB goal = %.2f\n", kGoalSeconds,
                Median(cpu) / kGoalSeconds, kGoalMegabytes, Median(peak) / kGoalMegabytes);
    return 0;
}
