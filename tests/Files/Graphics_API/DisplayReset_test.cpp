// Display changes wait for the reset countdown: the window's size reports become one pending size,
// and the reset at the end of the countdown gives it to the back buffer.

#include "GraphicsFixture.h"

#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/Run/Run_Main_Services.h"

namespace {

class DisplayReset : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        m_savedTiming = g_DisplayTiming;
        g_DisplayTiming = DisplayTiming{};
        GR_Display_InitReset(64, 64);
    }
    void TearDown() override
    {
        g_DisplayTiming = m_savedTiming;
        GR_Display_InitReset(-1, -1);
        RecordingGraphics::TearDown();
    }

    DisplayTiming m_savedTiming;
};

TEST_F(DisplayReset, WindowSizeReportsBecomeOnePendingSize)
{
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
    g_DisplayTiming.windowChangeCountdown = 4;
    GR_Display_OnWindowResized(500, 400);
    EXPECT_EQ(g_DisplayReset.pendingWidth, 320) << "a report while the countdown runs is not taken";
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 4);
}

TEST_F(DisplayReset, TheResetGivesThePendingSizeToTheBackBufferAndTriesVerticalBlankTimingAgain)
{
    GR_Display_OnWindowResized(64, 64);
    GR_Display_OnWindowResized(100, 50);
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
    EXPECT_EQ(Calls("ResizeBackBuffer"), 0u);
    EXPECT_EQ(Calls("ClearColour"), 1u);
    EXPECT_FALSE(g_DisplayReset.resizeInProgress);
}

} // namespace
