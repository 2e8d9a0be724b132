// Text drawn by a game run by the real runner (games/text_layout): a font from the game file and a
// run-time font at two sizes, lines, alignments, wrapping, kerning, a colour gradient and a turned
// line, read back pixel by pixel with draw_getpixel_ext. The layout rules are checked on the pixels
// (where each block lands), then the whole frame is compared with a golden image.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr uint32_t kLayoutScreenSize = 128;

struct Box {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

struct LayoutFrame {
    zvtest::RgbaImage image{kLayoutScreenSize, kLayoutScreenSize, {}};
    const uint8_t* At(int x, int y) const { return &image.pixels[(size_t(y) * kLayoutScreenSize + size_t(x)) * 4]; }
    bool Lit(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return p[0] > 64 || p[1] > 64 || p[2] > 64;
    }
    // The lit pixels inside a rectangle (inclusive).
    Box LitBox(int left, int top, int right, int bottom) const
    {
        Box box;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (Lit(x, y)) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
    // Whether any pixel of row y between left and right is lit.
    bool RowLit(int y, int left, int right) const
    {
        for (int x = left; x <= right; ++x)
            if (Lit(x, y))
                return true;
        return false;
    }
};

class TextLayoutGame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A repeated run plays the game again into a fresh frame.
        frame_ = LayoutFrame{};
        TempDir temp;
        const fs::path game = BuildTestGame("text_layout", temp.Path());
        run_ = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string()}, temp.Path(),
                          {"ZV_FONT_DIRS=/usr/share/fonts/truetype/dejavu"});
        const size_t start = run_.out.find("pixels\n");
        if (start == std::string::npos)
            return;
        std::istringstream lines(run_.out.substr(start + 7));
        for (uint32_t i = 0; i < kLayoutScreenSize * kLayoutScreenSize; i++) {
            uint64_t value = 0;
            if (!(lines >> value))
                return;
            for (int channel = 0; channel < 4; channel++)
                frame_.image.pixels.push_back(static_cast<uint8_t>(value >> (8 * channel)));
        }
    }
    void SetUp() override
    {
        ASSERT_EQ(run_.exitCode, 0) << run_.out << run_.err;
        ASSERT_EQ(frame_.image.pixels.size(), size_t{kLayoutScreenSize} * kLayoutScreenSize * 4) << run_.out;
    }

    static inline RunResult run_;
    static inline LayoutFrame frame_;
};

TEST_F(TextLayoutGame, LinesStackAndAlignLeftRightAndCentre)
{
    // "Ab\nCd" at (2, 2), left aligned: two lines, the first glyph starting at the pen.
    const Box left = frame_.LitBox(0, 0, 63, 39);
    ASSERT_FALSE(left.Empty());
    EXPECT_GE(left.left, 2);
    EXPECT_LE(left.left, 4);
    EXPECT_TRUE(frame_.RowLit(8, 0, 63));
    EXPECT_TRUE(frame_.RowLit(26, 0, 63));
    EXPECT_FALSE(frame_.RowLit(19, 0, 63)) << "a gap between the lines";
    // "Wy\nAV" right aligned at x 126: both lines end at the pen.
    const Box right = frame_.LitBox(64, 0, 127, 39);
    ASSERT_FALSE(right.Empty());
    EXPECT_GE(right.right, 121);
    EXPECT_LE(right.right, 126);
    const Box second = frame_.LitBox(64, 20, 127, 39);
    EXPECT_GE(second.right, 121);
    // "Mid" centred on x 96 with its block's bottom at y 78.
    const Box mid = frame_.LitBox(64, 40, 127, 79);
    ASSERT_FALSE(mid.Empty());
    EXPECT_NEAR((mid.left + mid.right) / 2.0, 96.0, 2.0);
    EXPECT_LE(mid.bottom, 78);
    EXPECT_GE(mid.bottom, 70);
}

TEST_F(TextLayoutGame, WrappingBreaksAtTheSpaceBeforeTheWidth)
{
    // "ab cd ef" in 40 pixels: no line is wider than the width, and it takes two lines.
    const Box wrapped = frame_.LitBox(0, 40, 63, 79);
    ASSERT_FALSE(wrapped.Empty());
    EXPECT_LE(wrapped.right - 2, 42);
    EXPECT_TRUE(frame_.RowLit(50, 0, 63));
    EXPECT_TRUE(frame_.RowLit(68, 0, 63));
}

TEST_F(TextLayoutGame, ARunTimeFontAtTwiceTheSizeDrawsTwiceAsLarge)
{
    const Box small = frame_.LitBox(0, 80, 63, 96);
    const Box large = frame_.LitBox(0, 97, 63, 127);
    ASSERT_FALSE(small.Empty());
    ASSERT_FALSE(large.Empty());
    EXPECT_NEAR(double(large.Width()) / small.Width(), 2.0, 0.3);
    EXPECT_NEAR(double(large.Height()) / small.Height(), 2.0, 0.3);
}

TEST_F(TextLayoutGame, TheColourGradientRunsAcrossTheLine)
{
    // "RGB" from red (left) to blue (right).
    const Box gradient = frame_.LitBox(64, 80, 127, 98);
    ASSERT_FALSE(gradient.Empty());
    auto redMinusBlue = [&](int column) {
        int sum = 0;
        for (int y = gradient.top; y <= gradient.bottom; ++y)
            sum += frame_.At(column, y)[0] - frame_.At(column, y)[2];
        return sum;
    };
    int leftColumn = gradient.left, rightColumn = gradient.right;
    while (redMinusBlue(leftColumn) == 0 && leftColumn < rightColumn)
        ++leftColumn;
    while (redMinusBlue(rightColumn) == 0 && rightColumn > leftColumn)
        --rightColumn;
    EXPECT_GT(redMinusBlue(leftColumn), 0);
    EXPECT_LT(redMinusBlue(rightColumn), 0);
}

TEST_F(TextLayoutGame, ATurnedLineRunsUpwards)
{
    // "TT" at 90 degrees from (104, 124): taller than wide, above and right of its start.
    const Box turned = frame_.LitBox(100, 99, 127, 127);
    ASSERT_FALSE(turned.Empty());
    EXPECT_GT(turned.Height(), turned.Width());
    EXPECT_LE(turned.bottom, 125);
    EXPECT_GE(turned.left, 103);
}

TEST_F(TextLayoutGame, TheFrameMatchesTheGoldenImage)
{
    EXPECT_TRUE(zvtest::MatchesGolden(frame_.image, std::string(ZV_TEST_GAMES_DIR) + "/text_layout/golden.png",
                                      zvtest::kGoldenTolerance));
}

} // namespace
