// The draw_ built-ins reached from a game run by the real runner (games/draw_primitives): the
// game reports its draw colour, alpha and circle precision, draws a scene of primitives in its
// second step and reads every pixel of its 32 x 32 frame back with draw_getpixel_ext; the pixels
// are compared with a golden image. It ends on the error of a texture value that names no texture.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr uint32_t kPrimitivesScreenSize = 32;

TEST(DrawPrimitivesGame, ThePrimitivesLandWhereTheGameDrewThem)
{
    TempDir temp;
    const fs::path game = BuildTestGame("draw_primitives", temp.Path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string()}, temp.Path());
    ASSERT_EQ(run.exitCode, 1) << run.out << run.err;
    // A game of the layer format starts drawing in opaque white; the alpha is clamped to 1 and the
    // circle precision rounded down to a multiple of 4.
    EXPECT_TRUE(InOrder(run.out, {"16777215\n", "1\n", "28\n", "pixels\n"})) << run.out;

    std::istringstream lines(run.out.substr(run.out.find("pixels\n") + 7));
    zvtest::RgbaImage image{kPrimitivesScreenSize, kPrimitivesScreenSize, {}};
    for (uint32_t i = 0; i < kPrimitivesScreenSize * kPrimitivesScreenSize; i++) {
        uint64_t value = 0;
        ASSERT_TRUE(lines >> value) << "pixel " << i << " missing";
        for (int channel = 0; channel < 4; channel++)
            image.pixels.push_back(static_cast<uint8_t>(value >> (8 * channel)));
    }
    // The green rectangle covers (2, 2) to (9, 9) inclusive; the clear colour is opaque.
    EXPECT_EQ(image.pixels[(2 * kPrimitivesScreenSize + 2) * 4 + 1], 0xFF);
    EXPECT_EQ(image.pixels[(9 * kPrimitivesScreenSize + 9) * 4 + 1], 0xFF);
    EXPECT_EQ(image.pixels[(10 * kPrimitivesScreenSize + 10) * 4 + 1], 0x20);
    EXPECT_EQ(image.pixels[3], 0xFF);
    EXPECT_TRUE(zvtest::MatchesGolden(image, std::string(ZV_TEST_GAMES_DIR) + "/draw_primitives/golden.png",
                                      zvtest::kGoldenTolerance));
}

} // namespace
