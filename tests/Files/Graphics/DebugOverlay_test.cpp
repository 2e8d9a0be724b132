// The frame profile and the debug overlay on the headless device, with a clock the test moves: the
// markers' bars across the top of the base width, the quarter lines of 1/60 s, the marker limit,
// the menu's backdrop, and the overlay's text in its debug font.

#include "Files/Base/Clock.h"
#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Graphics/Graphics_DebugText.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Main.h"
#include "Zorvane_CommandLine.h"
#include "support/TestColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {
class TestClock : public RunClock {
public:
    TestClock() : m_previous(Run_SetClock(this)) {}
    ~TestClock() override { Run_SetClock(m_previous); }
    int64_t Now() override { return now; }
    void Sleep(int64_t microseconds, bool) override { now += microseconds; }
    int64_t now = 1000000;

private:
    RunClock* m_previous;
};

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kTotal = 0xFF000080u; // the "Total" bar (0xAABBGGRR: dark red)

class DebugOverlay : public GlScreen<0xFF000000u> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        m_savedFlags = g_DebugFlags;
        m_savedWidth = g_DisplayReset.configuredWidth;
        m_savedHeight = g_DisplayReset.configuredHeight;
        m_savedRoom = Run_CurrentRoom;
        Run_CurrentRoom = nullptr;
        g_DisplayReset.configuredWidth = static_cast<int32_t>(kSize);
        g_DisplayReset.configuredHeight = static_cast<int32_t>(kSize);
        g_DebugFlags = 2;
        GR_RegisterEmbeddedImages(GR_BuiltInImageBlock());
        GR_DebugOverlay_Init();
    }
    void TearDown() override
    {
        g_DebugFlags = m_savedFlags;
        g_DisplayReset.configuredWidth = m_savedWidth;
        g_DisplayReset.configuredHeight = m_savedHeight;
        Run_CurrentRoom = m_savedRoom;
        IO_SetButtonState(1, 0, false, false, false);
        GlScreen::TearDown();
    }
    // Columns of row y that hold the colour, from column `from` (the frame-rate text covers the
    // first 30 columns of rows 0 to 15).
    std::vector<int32_t> ColumnsOf(int32_t y, uint32_t colour, int32_t from = 0)
    {
        std::vector<int32_t> columns;
        for (int32_t x = from; x < static_cast<int32_t>(kSize); ++x)
            if (Pixel(x, y) == colour)
                columns.push_back(x);
        return columns;
    }
    TestClock clock;

private:
    int32_t m_savedFlags = 0;
    int32_t m_savedWidth = 0;
    int32_t m_savedHeight = 0;
    CRoom* m_savedRoom = nullptr;
};

// A frame in which the left button is released with the mouse at (x, y).
void TapAt(int32_t x, int32_t y)
{
    IO_SetMousePosition(0, x, y);
    IO_SetButtonState(1, 0, false, true, false);
    GR_Profile_BeginFrame();
    GR_DebugOverlay_Draw();
    IO_SetButtonState(1, 0, false, false, false);
}

// Taps the middle of each grid cell a sequence names (the grid is 10 x 10 over the 64 x 64 window).
void TapSequence(const uint32_t* table, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        TapAt(static_cast<int32_t>((table[i] & 0xFF) * 6.4 + 3),
              static_cast<int32_t>(((table[i] >> 8) & 0xFF) * 6.4 + 3));
}

TEST_F(DebugOverlay, AFrameOfAQuarterOf1Over15SecondsFillsTheFirstQuarter)
{
    GR_Profile_BeginFrame();
    clock.now += 16667;
    GR_DebugOverlay_Draw();
    // The bar spans x 0 to 16 between y 10 and 20; the white lines at 0, 16, 32, 48 and 64 from y 8
    // lie a texel left of the columns (the screen view's 1 / width shift): the line at 0 is off.
    const std::vector<int32_t> lines{15, 31, 47, 63};
    EXPECT_EQ(ColumnsOf(18, kTotal), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(ColumnsOf(18, kWhite), lines);
    EXPECT_EQ(ColumnsOf(9, kWhite, 30), (std::vector<int32_t>{31, 47, 63}));
    EXPECT_TRUE(ColumnsOf(7, kWhite, 30).empty());
    EXPECT_TRUE(ColumnsOf(21, kTotal).empty());
    EXPECT_FLOAT_EQ(g_FrameProfile.realFps, 1000000.0f / 16667.0f);
}

TEST_F(DebugOverlay, TheProfileBarsStandStillWhileTheDebuggerPauses)
{
    const GraphicsRunnerHooks saved = g_GraphicsRunnerHooks;
    g_GraphicsRunnerHooks.debuggerPaused = [] { return true; };
    GR_Profile_BeginFrame();
    clock.now += 16667;
    GR_DebugOverlay_Draw();
    g_GraphicsRunnerHooks = saved;
    EXPECT_TRUE(ColumnsOf(18, kTotal).empty());
    EXPECT_TRUE(ColumnsOf(9, kWhite, 30).empty());
}

TEST_F(DebugOverlay, MarkersNestAndDrawOverTheTotal)
{
    GR_Profile_BeginFrame();
    clock.now += 4167; // 4 pixels of 64 at 66,666 us across
    GR_Profile_BeginMarker(kGreen, "Draw");
    clock.now += 8333;
    GR_Profile_EndMarker();
    GR_Profile_EndMarker(); // closes "Total"
    GR_Profile_EndMarker(); // nothing left open: nothing happens
    clock.now += 10000;
    GR_DebugOverlay_Draw();
    ASSERT_EQ(g_FrameProfile.count, 2);
    EXPECT_STREQ(g_FrameProfile.markers[1].name, "Draw");
    EXPECT_EQ(g_FrameProfile.markers[0].end - g_FrameProfile.markers[0].start, 12500u);
    EXPECT_EQ(ColumnsOf(18, kGreen), (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(ColumnsOf(18, kTotal), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(DebugOverlay, MarkersPast1024AreIgnoredButTheirEndsStillPop)
{
    GR_Profile_BeginFrame();
    for (int32_t i = 1; i < PROFILE_MAX_MARKERS + 10; ++i)
        GR_Profile_BeginMarker(kGreen, "many");
    EXPECT_EQ(g_FrameProfile.count, PROFILE_MAX_MARKERS);
    EXPECT_EQ(g_FrameProfile.depth, PROFILE_MAX_MARKERS);
    clock.now += 500;
    for (int32_t i = 0; i < 5; ++i)
        GR_Profile_EndMarker();
    EXPECT_EQ(g_FrameProfile.depth, PROFILE_MAX_MARKERS - 5);
    EXPECT_EQ(g_FrameProfile.markers[PROFILE_MAX_MARKERS - 1].end, 1000500u);
    EXPECT_EQ(g_FrameProfile.markers[PROFILE_MAX_MARKERS - 6].end,
              g_FrameProfile.markers[PROFILE_MAX_MARKERS - 6].start);
}

TEST_F(DebugOverlay, AMarkerOutsideAFrameStartsOneAndNothingIsDrawnWithoutTheFlags)
{
    g_DebugFlags = 0;
    GR_Profile_BeginMarker(kGreen, "TimingWait");
    EXPECT_TRUE(g_FrameProfile.initialised);
    ASSERT_EQ(g_FrameProfile.count, 2);
    EXPECT_STREQ(g_FrameProfile.markers[0].name, "Total");
    clock.now += 20000;
    GR_Profile_EndMarker();
    GR_DebugOverlay_Draw();
    EXPECT_FALSE(g_FrameProfile.initialised);
    EXPECT_EQ(g_FrameProfile.markers[0].end, 1020000u) << "the scene's end closes \"Total\"";
    EXPECT_TRUE(ColumnsOf(18, kTotal).empty());
    EXPECT_TRUE(ColumnsOf(9, kWhite).empty());
    EXPECT_TRUE(ColumnsOf(4, kWhite).empty()) << "no frame-rate text";
}

TEST_F(DebugOverlay, TheMenuBackdropCoversTheTopHundredRowsAndTheViewComesBack)
{
    g_DebugFlags = 1;
    Matrix view;
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    GR_Profile_BeginFrame();
    GR_DebugOverlay_Draw();
    // 0xC0000000 blended over black keeps black; over a white clear it is a dark grey.
    EXPECT_EQ(Pixel(5, 30) & 0xFFFFFFu, kBlack & 0xFFFFFFu);
    GR_D3D_Clear(0xFFFFFFFFu, 1.0f, 0, 3);
    GR_Profile_BeginFrame();
    GR_DebugOverlay_Draw();
    const uint32_t grey = Pixel(5, 30);
    EXPECT_EQ(grey & 0xFFu, 0x3Fu) << std::hex << grey;
    Matrix after;
    GR_D3D_GetMatrix(MATRIX_VIEW, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after.m[i], view.m[i]);
}
TEST_F(DebugOverlay, TapSequencesOpenTheMenuAndUnlockItsToggles)
{
    g_DebugFlags = 0;
    // One wrong tap starts the sequence again; a tap off the grid changes nothing.
    TapSequence(g_OverlayOpenTaps, 3);
    TapAt(-5, 10);
    TapAt(32, 32);
    TapSequence(g_OverlayOpenTaps + 3, OVERLAY_OPEN_TAPS - 3);
    EXPECT_EQ(g_DebugFlags, 0);
    TapSequence(g_OverlayOpenTaps, 3);
    TapAt(-5, 10);
    TapSequence(g_OverlayOpenTaps + 3, OVERLAY_OPEN_TAPS - 3);
    EXPECT_EQ(g_DebugFlags, static_cast<int32_t>(OVERLAY_MENU_OPEN));
    GR_D3D_Clear(0xFFFFFFFFu, 1.0f, 0, 3);
    GR_Profile_BeginFrame();
    GR_DebugOverlay_Draw();
    EXPECT_EQ(Pixel(5, 30) & 0xFFu, 0x3Fu) << "the open menu's backdrop darkens the frame";

    // Without the toggles unlocked, the frame-rate box does nothing.
    TapAt(20, 15);
    EXPECT_EQ(g_DebugFlags & OVERLAY_FPS, 0);
    TapSequence(g_OverlayToggleTaps, OVERLAY_TOGGLE_TAPS);
    EXPECT_EQ(g_DebugFlags, static_cast<int32_t>(OVERLAY_MENU_OPEN | OVERLAY_TOGGLES_UNLOCKED));
    TapAt(20, 15);
    EXPECT_EQ(g_DebugFlags & OVERLAY_FPS, static_cast<int32_t>(OVERLAY_FPS));
    TapAt(20, 35);
    EXPECT_EQ(g_DebugFlags & OVERLAY_AUDIO, static_cast<int32_t>(OVERLAY_AUDIO));
    // CLOSE: x between base width - 80 and - 16, y from 81 to 95.
    TapAt(20, 85);
    EXPECT_EQ(g_DebugFlags, static_cast<int32_t>(OVERLAY_FPS | OVERLAY_AUDIO));
}

TEST_F(DebugOverlay, TheFrameRateLineShowsTheDeliveredRateInOutlinedText)
{
    GR_Profile_BeginFrame();
    clock.now += 20000;
    GR_DebugOverlay_Draw();
    EXPECT_FLOAT_EQ(g_FrameProfile.deliveredFps, 0.0f); // one scene end: no rate yet
    clock.now += 30000;                                 // the step and the wait before the next frame
    GR_D3D_Clear(0xFF404040u, 1.0f, 0, 3);
    GR_Profile_BeginFrame();
    clock.now += 40000;
    GR_DebugOverlay_Draw();
    // The drawing alone took 40,000 us (25 a second), but the scenes ended 70,000 us apart.
    EXPECT_FLOAT_EQ(g_FrameProfile.realFps, 25.0f);
    EXPECT_FLOAT_EQ(g_FrameProfile.deliveredFps, 1000000.0f / 70000.0f);
    // "14fps" in white inside a black outline over the bars; the counters lie past a tab, off screen.
    // The top 28 rows are compared: the memory bar below them follows the heap of the whole run.
    zvtest::RgbaImage top = Screen();
    top.height = 28;
    top.pixels.resize(size_t{top.width} * top.height * 4);
    EXPECT_TRUE(zvtest::MatchesGolden(top, GoldenPath("debug_overlay_fps"), 2));
}

TEST_F(DebugOverlay, TheMemoryBarStacksItsFourCountersBelowTheProfile)
{
    GR_Profile_BeginFrame();
    clock.now += 1000;
    GR_DebugOverlay_Draw();
    // Row 35 runs from column 0 through the heap (blue: colours are 0xAABBGGRR), the pages (green),
    // the surfaces (cyan) and the pools' free bytes (grey), each colour one run after the one before;
    // rows 29 and 41 are clear.
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFF808080u};
    int32_t x = 0;
    int32_t order = 0;
    while (x < static_cast<int32_t>(kSize)) {
        const uint32_t pixel = Pixel(x, 35);
        if (pixel == kBlack)
            break;
        while (order < 4 && pixel != colours[order])
            ++order;
        ASSERT_LT(order, 4) << "column " << x << " holds " << std::hex << pixel;
        ++x;
    }
    EXPECT_GT(x, 0) << "the engine's heap is not empty, so the bar starts at column 0";
    EXPECT_EQ(Pixel(0, 35), colours[0]);
    EXPECT_TRUE(ColumnsOf(29, colours[0]).empty());
    EXPECT_TRUE(ColumnsOf(41, colours[0]).empty());
}

TEST(DebugOverlayMemory, TheScaleTriplesFrom24MiBUntilItHoldsTheLargestCounter)
{
    constexpr uint64_t kMiB = 1024 * 1024;
    const struct {
        uint64_t largest;
        double scale;
    } cases[] = {{0, 24.0 * kMiB}, {24 * kMiB, 24.0 * kMiB}, {24 * kMiB + 1, 72.0 * kMiB}, {100 * kMiB, 216.0 * kMiB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largest);
        const uint64_t counters[4] = {1, c.largest / 2, c.largest, c.largest / 3};
        EXPECT_DOUBLE_EQ(GR_DebugOverlay_MemoryScale(counters, 4), c.scale);
    }
}

TEST_F(DebugOverlay, TheOpenMenuWritesItsLines)
{
    g_DebugFlags = static_cast<int32_t>(OVERLAY_MENU_OPEN | OVERLAY_TOGGLES_UNLOCKED | OVERLAY_AUDIO);
    g_DisplayReset.configuredWidth = 160; // CLOSE sits 80 left of the base width's end
    GR_D3D_Clear(0xFF404040u, 1.0f, 0, 3);
    GR_Profile_BeginFrame();
    GR_DebugOverlay_Draw();
    // "FPS : OFF" at (10, 10), "AUDIO : ON" at (10, 30), the version line centred in 160 at y 40,
    // "CLOSE" at (80, 80), over the darkened top.
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("debug_overlay_menu"), 2));
}

TEST_F(DebugOverlay, TextAdvancesByGlyphsAndTabsToMultiplesOf64)
{
    const int32_t w = GR_Debug_TextWidth("A", 1);
    ASSERT_GT(w, 0);
    EXPECT_EQ(GR_Debug_TextWidth("AAA", 2), 2 * w);
    struct Case {
        float x;
        const char* text;
        int32_t advanced;
    };
    const Case cases[] = {
        {10, "\tA", 64 - 10 + w}, {64, "\t", 0}, {0, "A B", 3 * w}, {3.7f, "AA", 2 * w}, {0, "AAAA", 2 * w},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int32_t limit = std::string(c.text) == "AAAA" ? 2 : 100;
        EXPECT_EQ(GR_Debug_DrawText(c.x, 0, 1, 1, kWhite, c.text, limit), c.advanced);
    }
    EXPECT_EQ(GR_Debug_DrawTextOutlined(0, 0, kBlack, kWhite, "%s", ""), 2);
    EXPECT_EQ(GR_Debug_DrawTextOutlined(0, 0, kBlack, kWhite, nullptr), 0);
}

// The columns of the rows from `top` to `top + height` that the text lit (anything but the black
// clear colour), as their lowest and highest column; {-1, -1} when the band holds none.
std::pair<int32_t, int32_t> LitSpan(const zvtest::RgbaImage& screen, int32_t top, int32_t height)
{
    std::pair<int32_t, int32_t> span{-1, -1};
    for (int32_t y = std::max(top, 0); y < top + height && y < int32_t(screen.height); ++y)
        for (int32_t x = 0; x < int32_t(screen.width); ++x) {
            const uint8_t* p = &screen.pixels[(size_t(y) * screen.width + size_t(x)) * 4];
            if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
                span.first = span.first < 0 ? x : std::min(span.first, x);
                span.second = std::max(span.second, x);
            }
        }
    return span;
}

TEST_F(DebugOverlay, PrintedAndCentredTextLandsWhereAsked)
{
    const int32_t width = GR_Debug_TextWidth("AB", 2);
    const int32_t height = GR_Debug_LineHeight();
    ASSERT_GT(height, 2);
    GR_DebugOverlay_Begin();
    GR_Debug_Print(3, 2, kWhite, "%c%c", 'A', 'B');
    EXPECT_EQ(GR_Debug_DrawTextCentred(30, 0xFF000000u, kWhite, "AB"), width + 2);
    EXPECT_EQ(GR_Debug_DrawTextCentred(50, 0xFF000000u, kWhite, nullptr), 0);
    GR_DebugOverlay_End();
    const zvtest::RgbaImage screen = Screen();
    const auto printed = LitSpan(screen, 2, height);
    EXPECT_GE(printed.first, 3);
    EXPECT_LT(printed.second, 3 + width);
    const int32_t left = (int32_t(kSize) - width + 1) / 2;
    const auto centred = LitSpan(screen, 30, height);
    EXPECT_GE(centred.first, left);
    EXPECT_LT(centred.second, left + width);
    EXPECT_EQ(LitSpan(screen, 50, height).first, -1);
}

TEST_F(DebugOverlay, WrappedTextBreaksAtBlanksAndLineBreaksWithinTheBackBuffer)
{
    const int32_t height = GR_Debug_LineHeight();
    const int32_t word = GR_Debug_TextWidth("AA", 2), blank = GR_Debug_TextWidth(" ", 1);
    const int32_t room = int32_t(kSize) - 4;
    // The words "AA" a line of the back buffer's width less 4 holds.
    int32_t perLine = 1;
    while ((perLine + 1) * word + perLine * blank <= room)
        ++perLine;
    ASSERT_GE(perLine, 2);
    GR_DebugOverlay_Begin();
    const int32_t last = GR_Debug_DrawTextWrapped(0, 0, 0, kWhite, "%s", "AA AA AA AA AA AA AA AA AA AA AA AA");
    GR_DebugOverlay_End();
    const zvtest::RgbaImage screen = Screen();
    const int32_t lastWords = 12 % perLine == 0 ? perLine : 12 % perLine;
    EXPECT_EQ(last, lastWords * word + (lastWords - 1) * blank);
    for (int32_t line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        const auto span = LitSpan(screen, line * height, height);
        // the last word of the line is drawn, the next one is not
        EXPECT_GT(span.second, (perLine - 1) * (word + blank));
        EXPECT_LT(span.second, perLine * (word + blank));
    }

    // A line break always breaks.
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    GR_DebugOverlay_Begin();
    EXPECT_EQ(GR_Debug_DrawTextWrapped(0, 20, 0, kWhite, "AB\n%s", "A"), GR_Debug_TextWidth("A", 1));
    GR_DebugOverlay_End();
    const zvtest::RgbaImage broken = Screen();
    EXPECT_GE(LitSpan(broken, 20, height).first, 0);
    const auto second = LitSpan(broken, 20 + height, height);
    EXPECT_GE(second.first, 0);
    EXPECT_LT(second.second, GR_Debug_TextWidth("A", 1));
    EXPECT_EQ(LitSpan(broken, 20 + 2 * height, int32_t(kSize)).first, -1);
}

TEST_F(DebugOverlay, ScrambledFormatsDrawAsTheirPlainText)
{
    const std::string plain = "N=%d\nA";
    std::string scrambled;
    for (char c : plain)
        scrambled += static_cast<char>(static_cast<uint8_t>(c) ^ GR_DEBUG_TEXT_KEY);
    scrambled += static_cast<char>(GR_DEBUG_TEXT_KEY);

    GR_DebugOverlay_Begin();
    const int32_t fromPlain = GR_Debug_DrawTextWrapped(GR_DEBUG_TEXT_CENTRED, 0, 0, kWhite, "N=%d\nA", 7);
    GR_DebugOverlay_End();
    const zvtest::RgbaImage plainScreen = Screen();
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    GR_DebugOverlay_Begin();
    const int32_t fromScrambled =
        GR_Debug_DrawTextWrappedScrambled(GR_DEBUG_TEXT_CENTRED, 0, 0, kWhite, scrambled.c_str(), 7);
    GR_DebugOverlay_End();
    EXPECT_EQ(fromScrambled, fromPlain);
    EXPECT_EQ(fromPlain, GR_Debug_TextWidth("A", 1));
    EXPECT_EQ(Screen().pixels, plainScreen.pixels);
    // Centred: the last line, one glyph, sits in the middle.
    const int32_t width = GR_Debug_TextWidth("A", 1);
    const auto span = LitSpan(plainScreen, GR_Debug_LineHeight(), GR_Debug_LineHeight());
    EXPECT_GE(span.first, (int32_t(kSize) - width + 1) / 2);
    EXPECT_LT(span.second, (int32_t(kSize) - width + 1) / 2 + width);
}
} // namespace
