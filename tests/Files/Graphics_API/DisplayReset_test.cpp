// Display changes wait for the reset countdown: the window's size reports become one pending size,
// and the reset at the end of the countdown gives it to the back buffer.

#include "GraphicsFixture.h"

#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/Run/Run_Main_Services.h"

namespace {

// The display state lives in globals, so the fixture gives each test a known start and puts
// neutral values back afterwards. Its own steps are nested inside those of the base fixture: base
// set-up first, base teardown last.
class DisplayReset : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        m_savedTiming = g_DisplayTiming;
        // A fresh timing starts with no countdown running. A leftover countdown would make the
        // display ignore size reports.
        g_DisplayTiming = DisplayTiming{};
        GR_Display_InitReset(64, 64);
        // No screen: the display is the game's size until fullscreen makes it the screen's.
        GR_Display_InitState(false, 200, 150);
    }
    void TearDown() override
    {
        g_DisplayTiming = m_savedTiming;
        // -1 stands for "no size" here, as it does in the pending and remembered sizes.
        GR_Display_InitReset(-1, -1);
        GR_Display_InitState(false, 0, 0);
        RecordingGraphics::TearDown();
    }

    DisplayTiming m_savedTiming;
};

TEST_F(DisplayReset, WindowSizeReportsBecomeOnePendingSize)
{
    // This size differs from the configured 64 by 64, so it is skipped for being the first report
    // and not for being unchanged.
    GR_Display_OnWindowResized(300, 200);
    EXPECT_EQ(g_DisplayReset.pendingWidth, -1) << "the first report after creation is the window's own";
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 0);
    GR_Display_OnWindowResized(0, 0);
    EXPECT_EQ(g_DisplayReset.pendingWidth, -1) << "a minimised window asks for nothing";
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 0);
    GR_Display_OnWindowResized(320, 240);
    EXPECT_EQ(g_DisplayReset.pendingWidth, 320);
    EXPECT_EQ(g_DisplayReset.pendingHeight, 240);
    EXPECT_TRUE(g_DisplayReset.resizeInProgress);
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 10);
    // 4 is set by hand to differ from the starting value of 10: a report that was wrongly taken
    // would show up as a restarted countdown.
    g_DisplayTiming.windowChangeCountdown = 4;
    GR_Display_OnWindowResized(500, 400);
    EXPECT_EQ(g_DisplayReset.pendingWidth, 320) << "a report while the countdown runs is not taken";
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 4);
}

TEST_F(DisplayReset, TheResetGivesThePendingSizeToTheBackBufferAndTriesVerticalBlankTimingAgain)
{
    // This report only uses up the skipped first one, so that the 100 by 50 after it is taken as a
    // request.
    GR_Display_OnWindowResized(64, 64);
    GR_Display_OnWindowResized(100, 50);
    // Set beforehand so that the check after the reset shows the flag really being cleared.
    g_DisplayTiming.vsyncTimingReverted = true;
    GR_ResetDisplay();
    EXPECT_EQ(Device().BackBufferWidth(), 100u);
    EXPECT_EQ(Device().BackBufferHeight(), 50u);
    EXPECT_EQ(g_DisplayReset.configuredWidth, 100);
    EXPECT_EQ(g_DisplayReset.configuredHeight, 50);
    EXPECT_EQ(g_DisplayReset.pendingWidth, -1);
    EXPECT_EQ(g_DisplayReset.pendingHeight, -1);
    EXPECT_FALSE(g_DisplayReset.resizeInProgress);
    EXPECT_FALSE(g_DisplayTiming.vsyncTimingReverted);
    // The whole new target is cleared: the viewport covers it.
    EXPECT_EQ(Calls("ClearColour"), 1u);
}

TEST_F(DisplayReset, AResetWithNothingPendingKeepsTheSize)
{
    GR_ResetDisplay();
    EXPECT_EQ(Device().BackBufferWidth(), 64u);
    // With no pending size the back buffer is not resized at all, not even to its own size, yet
    // the reset still clears it once.
    EXPECT_EQ(Calls("ResizeBackBuffer"), 0u);
    EXPECT_EQ(Calls("ClearColour"), 1u);
    EXPECT_FALSE(g_DisplayReset.resizeInProgress);
}

TEST_F(DisplayReset, FullscreenTakesTheScreenAndLeavingItGivesBackTheWindowedSize)
{
    // The request only starts the countdown. The switch itself happens in the two calls below,
    // which the test makes directly instead of waiting for frames.
    GR_Window_SetFullscreen(true);
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 10);
    GR_Display_ApplyPendingWindowSize();
    GR_ResetDisplay();
    // 200 by 150 is the display size given to GR_Display_InitState in SetUp.
    EXPECT_EQ(Device().BackBufferWidth(), 200u);
    EXPECT_EQ(Device().BackBufferHeight(), 150u);
    EXPECT_TRUE(g_Display.swapChainFullscreen);
    EXPECT_TRUE(g_Display.fullscreenStyle);
    // The windowed size is kept aside on entering fullscreen. It is the source of the 64 by 64
    // that comes back on leaving.
    EXPECT_EQ(g_DisplayReset.rememberedWidth, 64);

    // Staying fullscreen: a size wish does not change the size.
    g_DisplayReset.pendingWidth = 90;
    g_DisplayReset.pendingHeight = 80;
    GR_ResetDisplay();
    EXPECT_EQ(Device().BackBufferWidth(), 200u);
    EXPECT_EQ(Device().BackBufferHeight(), 150u);
    EXPECT_TRUE(g_Display.swapChainFullscreen);

    // The 90 by 80 wish made while fullscreen must not come back here: the remembered size wins,
    // and both remembered and pending widths end at -1.
    GR_Window_SetFullscreen(false);
    GR_ResetDisplay();
    EXPECT_EQ(Device().BackBufferWidth(), 64u);
    EXPECT_EQ(Device().BackBufferHeight(), 64u);
    EXPECT_FALSE(g_Display.swapChainFullscreen);
    EXPECT_FALSE(g_Display.fullscreenStyle);
    EXPECT_EQ(g_DisplayReset.rememberedWidth, -1);
    EXPECT_EQ(g_DisplayReset.pendingWidth, -1);
    EXPECT_EQ(g_DisplayReset.configuredWidth, 64);
}

TEST_F(DisplayReset, AScriptSizeWishReachesTheBackBufferAtTheReset)
{
    GR_Window_SetSize(120, 90);
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 10);
    for (int frame = 0; frame < 9; ++frame)
        GR_Display_ApplyPendingWindowSize();
    // Applying the window size, even repeatedly, leaves the back buffer alone; only
    // GR_ResetDisplay changes it.
    EXPECT_EQ(Device().BackBufferWidth(), 64u) << "the back buffer waits for the reset";
    GR_ResetDisplay();
    EXPECT_EQ(Device().BackBufferWidth(), 120u);
    EXPECT_EQ(Device().BackBufferHeight(), 90u);
    EXPECT_EQ(GR_Window_GetBaseWidth(), 120);
    EXPECT_EQ(GR_Window_GetBaseHeight(), 90);
}

TEST_F(DisplayReset, ReportsOfTheDisplaysOwnSizeOrWhileFullscreenAreNotRequests)
{
    GR_Display_OnWindowResized(300, 200); // the first, skipped
    GR_Display_OnWindowResized(64, 64);
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 0) << "the window following the display";
    // The flag is set directly because GR_Window_SetFullscreen would start the countdown itself
    // and hide whether the report did.
    g_Display.fullscreenRequested = true;
    GR_Display_OnWindowResized(300, 200);
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 0);
    EXPECT_EQ(g_DisplayReset.pendingWidth, -1);
}

} // namespace
