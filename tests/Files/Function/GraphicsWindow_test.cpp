// The window and display built-ins without a window: the properties are recorded, size and
// fullscreen wishes start the reset countdown, and what is read of the window itself reads as no
// window.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_PacingM.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/Run/Run_Main_Services.h"
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
// Compared whole against the console output of window_get_width, so the wording and the error
// number both have to match exactly.
constexpr const char* kNoClientArea = "Reading the window's client size failed (1400): there is no window";

// The built-ins under test write to process-wide state, so each test starts from the same one:
// windowed, 640 by 480, no countdown running and the cursor allowed. TearDown empties it again so
// that other tests in the same process do not inherit a display size or a pending reset.
class GraphicsWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The initialiser of a function-local static runs once per process, so the functions are
        // registered once although SetUp runs before every test. The comma expression only gives
        // the call a value to store.
        static const bool registered = (InitGraphicFunctions(), true);
        (void)registered;
        g_DisplayTiming = DisplayTiming{};
        GR_Display_InitReset(640, 480);
        GR_Display_InitState(false, 640, 480);
        // The first flag is the game's own choice to show the cursor and the second the options'
        // one; the cursor test turns each off in turn.
        GR_Window_InitProperties(true, true, true);
    }
    void TearDown() override
    {
        g_DisplayTiming = DisplayTiming{};
        GR_Display_InitReset(-1, -1);
        GR_Display_InitState(false, 0, 0);
        // Only the display_reset test writes this mask and SetUp does not touch it, so it has to
        // be cleared here.
        g_DisplayAAMask = 0;
    }
};

TEST_F(GraphicsWindow, EveryFunctionIsRegisteredWithItsCount)
{
    ExpectRegisteredWithTheirCounts(BuiltinsStartingWith(GraphicsFamilyBuiltins(), {"display_", "window_"}));
}

TEST_F(GraphicsWindow, CaptionAndColourAreKept)
{
    // The text is UTF-8 with a two-byte and a three-byte character; comparing the bytes that come
    // back shows that neither is cut or converted on the way.
    CallBuiltin("window_set_caption", {"Caf\xC3\xA9 \xE2\x82\xAC"});
    EXPECT_EQ(CallBuiltin("window_get_caption").Text(), "Caf\xC3\xA9 \xE2\x82\xAC");
    CallBuiltin("window_set_caption", {""});
    EXPECT_EQ(CallBuiltin("window_get_caption").Text(), "");
    // A null caption must still leave a readable string: EXPECT_STREQ tells an empty string from a
    // null pointer, so a getter that handed back null would fail here.
    GR_Window_SetCaption(nullptr);
    EXPECT_STREQ(GR_Window_GetCaption(), "");

    EXPECT_EQ(CallBuiltin("window_get_colour").Number(), 0.0) << "opaque black at start";
    // Both spellings share one colour, so each setter is checked through both getters. The last
    // row has a top byte of 0x7F, which must not come back: 0x7F00FF00 reads as 0x00FF00.
    const struct {
        const char* setter;
        double colour;
        double answer;
    } colours[] = {{"window_set_colour", 255, 255},
                   {"window_set_color", 0x00123456, 0x123456},
                   {"window_set_colour", static_cast<double>(0x7F00FF00u), 0x00FF00}};
    for (const auto& c : colours) {
        SCOPED_TRACE(c.colour);
        CallBuiltin(c.setter, {c.colour});
        EXPECT_EQ(CallBuiltin("window_get_colour").Number(), c.answer);
        EXPECT_EQ(CallBuiltin("window_get_color").Number(), c.answer);
        // The getters leave the top byte out, so the alpha can only be checked in the stored
        // field, where it is 0xFF whatever the caller passed.
        EXPECT_EQ(g_WindowProperties.colour >> 24, 0xFFu) << "always opaque";
    }
}

TEST_F(GraphicsWindow, CursorConstantsPickTheirShapes)
{
    // Several constants share an entry, such as -12 and -21 on 10 or -13 and -18 on 11. Both -1
    // and -5 hide the cursor, while values with no shape of their own, such as 5, -20 and -23,
    // fall back to entry 0.
    const struct {
        int32_t constant;
        int32_t shown; // the shape after the call: a table entry, -1 hidden
    } cases[] = {{-3, 2},  {-4, 3},   {-6, 4},   {-7, 5},   {-8, 6},   {-9, 7},   {-10, 8},
                 {-11, 9}, {-12, 10}, {-21, 10}, {-13, 11}, {-18, 11}, {-19, 12}, {-22, 14},
                 {-2, 0},  {-1, -1},  {-5, -1},  {0, 0},    {-20, 0},  {5, 0},    {-23, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constant);
        // Going back to entry 0 first makes each case prove its own change. Without it -21 would
        // pass on the 10 that -12 had just left behind.
        GR_Window_SetCursor(0);
        CallBuiltin("window_set_cursor", {c.constant});
        EXPECT_EQ(CallBuiltin("window_get_cursor").Number(), c.constant) << "kept even out of range";
        EXPECT_EQ(g_WindowProperties.cursorEntry, c.shown);
    }
    // With the options' flag off, the constant and the shown entry part ways: a later call still
    // records -3 for the getter, but the entry stays at -1 and nothing is shown.
    GR_Window_InitProperties(true, false, true);
    EXPECT_EQ(GR_Window_GetCursor(), -1) << "no cursor when the options turn it off";
    EXPECT_EQ(g_WindowProperties.cursorEntry, -1);
    CallBuiltin("window_set_cursor", {-3});
    EXPECT_EQ(GR_Window_GetCursor(), -3);
    EXPECT_EQ(g_WindowProperties.cursorEntry, -1) << "a disabled cursor stays hidden";
    GR_Window_InitProperties(false, true, true);
    EXPECT_EQ(GR_Window_GetCursor(), -1) << "nor when the game hides it";
}

TEST_F(GraphicsWindow, WithoutAWindowItsClientAreaCannotBeRead)
{
    // The failed size read answers 0 and writes exactly one console line, while the position reads
    // below also answer 0 but without a message.
    const BuiltinCall width = CallBuiltin("window_get_width");
    EXPECT_EQ(width.Number(), 0.0);
    EXPECT_EQ(width.console, std::vector<std::string>{kNoClientArea});
    EXPECT_EQ(CallBuiltin("window_get_height").Number(), 0.0);
    const BuiltinCall x = CallBuiltin("window_get_x");
    EXPECT_EQ(x.Number(), 0.0);
    EXPECT_TRUE(x.console.empty());
    EXPECT_EQ(CallBuiltin("window_get_y").Number(), 0.0);
    // The display is the game's own size when there is no screen.
    EXPECT_EQ(CallBuiltin("display_get_width").Number(), 640.0);
    EXPECT_EQ(CallBuiltin("display_get_height").Number(), 480.0);
    EXPECT_EQ(CallBuiltin("display_get_frequency").Number(), 60.0);
    // The script gets an array even with no screen to report on, so a game can take its length
    // without checking the kind first.
    EXPECT_EQ(CallBuiltin("window_get_visible_rects", {0, 0, 100, 100}).Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_TRUE(GR_Window_GetVisibleRects(0, 0, 100, 100).empty()) << "no screens";
}

TEST_F(GraphicsWindow, SizeRequestsStartOneResetAndRefuseBadSizes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A pending size of -1 means that no size is asked for. Sides are judged before they are
    // clamped: 100000 still fits an integer and becomes 16384 while its partner 50 is kept, but
    // 3e9 is above 2147483647 and the whole request is dropped.
    const struct {
        double width, height;
        int32_t countdownBefore;
        bool fullscreen;
        int32_t pendingWidth, pendingHeight, countdownAfter;
    } cases[] = {
        {320, 200, 0, false, 320, 200, 10},    // a reset ten frames on
        {320, 200, 4, false, 320, 200, 10},    // a second wish in the countdown starts it again
        {320, 200, 1, false, 320, 200, 1},     // the reset frame itself stays
        {320, 200, 0, true, 320, 200, 0},      // fullscreen: kept for later, no reset
        {0, 200, 0, false, -1, -1, 0},         // a zero side is ignored
        {-5, 200, 0, false, -1, -1, 0},        // and so is a negative one
        {nan, 200, 0, false, -1, -1, 0},       // and one that is not a number
        {1e12, 3e9, 0, false, -1, -1, 0},      // past any integer: not a size
        {100000, 50, 0, false, 16384, 50, 10}, // a huge one asks for the largest target
        {20000, 20000, 0, false, 16384, 16384, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Puts the pending size back to -1; otherwise a refused request would show the size left
        // by the case before it.
        GR_Display_InitReset(640, 480);
        // The countdown and the fullscreen wish are set directly, because the outcome depends on
        // both: 0 and 4 lead to 10, 1 is left alone, and fullscreen keeps the size without
        // starting a countdown.
        g_DisplayTiming.windowChangeCountdown = c.countdownBefore;
        g_Display.fullscreenRequested = c.fullscreen;
        CallBuiltin("window_set_size", {c.width, c.height});
        EXPECT_EQ(g_DisplayReset.pendingWidth, c.pendingWidth);
        EXPECT_EQ(g_DisplayReset.pendingHeight, c.pendingHeight);
        EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, c.countdownAfter);
    }
}

TEST_F(GraphicsWindow, RectanglePositionAndCentreKeepTheResetsPlace)
{
    // The position is far outside any screen and 1e10 is beyond a 32-bit integer, yet the size
    // beside it must still be taken and the reset started.
    const BuiltinCall call = CallBuiltin("window_set_rectangle", {-100000, 1e10, 300, 200});
    EXPECT_EQ(g_DisplayReset.pendingWidth, 300);
    EXPECT_EQ(g_DisplayReset.pendingHeight, 200);
    EXPECT_TRUE(g_DisplayReset.resizeInProgress) << "the reset keeps the position the game gave";
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 10);
    // These calls only have to return: a position that is not a number, one past the integer
    // range, centring without a window and a limit too large for an integer have no result that is
    // checked.
    CallBuiltin("window_set_position", {std::nan(""), -3e9});
    CallBuiltin("window_center");
    CallBuiltin("window_set_min_width", {-7});
    CallBuiltin("window_set_max_height", {1e12});
    EXPECT_EQ(g_WindowProperties.minWidth, -7) << "stored; at 0 or below it sets no limit";
}

TEST_F(GraphicsWindow, FullscreenIsARequestThatRemembersTheWindowedSize)
{
    CallBuiltin("window_set_fullscreen", {0});
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 0) << "the state it has already";
    // A size request leaves a countdown of 1 alone, but a change of fullscreen state starts it
    // again at 10. Starting from 1 tells the two rules apart.
    g_DisplayTiming.windowChangeCountdown = 1;
    CallBuiltin("window_set_fullscreen", {1});
    EXPECT_EQ(CallBuiltin("window_get_fullscreen").Number(), 1.0);
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 10) << "whatever the countdown was";
    EXPECT_EQ(g_DisplayReset.rememberedWidth, 640);
    EXPECT_EQ(g_DisplayReset.rememberedHeight, 480);
    // Cleared so that a countdown started by the size request below would show. In fullscreen it
    // must stay at 0.
    g_DisplayTiming.windowChangeCountdown = 0;
    CallBuiltin("window_set_size", {100, 100});
    EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 0);
    CallBuiltin("window_set_position", {10, 10});
    // The 100 by 100 asked for during fullscreen must not replace the remembered 640 by 480, which
    // is the size the reset needs to return to a window.
    CallBuiltin("window_set_fullscreen", {0});
    EXPECT_EQ(CallBuiltin("window_get_fullscreen").Number(), 0.0);
    EXPECT_EQ(g_DisplayReset.rememberedWidth, 640) << "leaving keeps it for the reset";
}

TEST_F(GraphicsWindow, OldNamesDoNothing)
{
    CallBuiltin("window_set_visible", {0});
    EXPECT_EQ(CallBuiltin("window_get_visible").Number(), 1.0);
    // Each setter is called with 1 and its getter must still answer 0, which shows that the value
    // is not stored. Visibility above is the opposite case: set to 0, it still reads 1.
    for (const char* name : {"sizeable", "showborder", "showicons", "stayontop"}) {
        SCOPED_TRACE(name);
        CallBuiltin(("window_set_" + std::string(name)).c_str(), {1});
        EXPECT_EQ(CallBuiltin(("window_get_" + std::string(name)).c_str()).Number(), 0.0);
    }
    EXPECT_EQ(CallBuiltin("display_set_ui_visibility", {3}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("display_set_windows_alternate_sync", {1}).Number(), 0.0);
    const BuiltinCall nothing = CallBuiltin("window_default");
    EXPECT_EQ(nothing.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_TRUE(nothing.errors.empty());
}

TEST_F(GraphicsWindow, DisplayResetKeepsOnlyASupportedLevelAndRunsAtTheNextTick)
{
    // Each stored level equals the asked level masked with the supported bits: 3 & 4 gives 0, 2 &
    // 6 gives 2, and 0x104 & 4 gives 4, so bits outside the mask are dropped without an error.
    const struct {
        int32_t mask;
        double level;
        bool vsync;
        int32_t stored;
    } cases[] = {{4, 3, true, 0},   {4, 4, false, 4}, {6, 2, true, 2},
                 {30, 0, false, 0}, {0, 4, true, 0},  {4, 0x104, true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " level " << c.level);
        g_DisplayAAMask = c.mask;
        g_DisplayTiming.windowChangeCountdown = 0;
        // Starts from the opposite of what the call asks for, so the check below passes only if
        // display_reset really wrote the setting.
        g_DisplayTiming.vsync = !c.vsync;
        const BuiltinCall call = CallBuiltin("display_reset", {c.level, c.vsync ? 1 : 0});
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(g_Display.multisampleLevel, c.stored);
        EXPECT_EQ(g_DisplayTiming.vsync, c.vsync);
        // A countdown of 1 is the reset frame itself, unlike the ten frames that a new window size
        // waits.
        EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, 1);
    }
    g_DisplayTiming.vsync = false;
    // The argument count is given explicitly, since the second argument is optional and the
    // function has to tell a missing one from a zero.
    CallBuiltinWithCount("display_reset", 1, {4});
    EXPECT_FALSE(g_DisplayTiming.vsync) << "one argument leaves vertical sync as it was";
}

TEST_F(GraphicsWindow, TimingMethodAndSleepMargin)
{
    EXPECT_EQ(CallBuiltin("display_get_timing_method").Number(), 1.0);
    // Method 0 is the sleeping one and 1 the default. The unknown 2 is tried while 0 is active, so
    // that a fall back to the default would be noticed.
    CallBuiltin("display_set_timing_method", {0});
    EXPECT_TRUE(g_DisplayTiming.sleepTimingMethod);
    EXPECT_EQ(CallBuiltin("display_get_timing_method").Number(), 0.0);
    CallBuiltin("display_set_timing_method", {2});
    EXPECT_TRUE(g_DisplayTiming.sleepTimingMethod) << "other methods change nothing";
    CallBuiltin("display_set_timing_method", {1});
    EXPECT_EQ(CallBuiltin("display_get_timing_method").Number(), 1.0);
    // The margin is read first and put back through its setter, so the test leaves the value it
    // found.
    const double margin = CallBuiltin("display_get_sleep_margin").Number();
    CallBuiltin("display_set_sleep_margin", {3});
    EXPECT_EQ(CallBuiltin("display_get_sleep_margin").Number(), 3.0);
    CallBuiltin("display_set_sleep_margin", {margin});
}

TEST_F(GraphicsWindow, WithoutTheFocusTheMouseIsNotMoved)
{
    const BuiltinCall a = CallBuiltin("display_mouse_set", {10, 10});
    const BuiltinCall b = CallBuiltin("window_mouse_set", {10, 10});
    EXPECT_TRUE(a.errors.empty());
    EXPECT_TRUE(b.errors.empty());
    // Where the pointer really is depends on the machine, so only the agreement of the two getters
    // is checked and not a position.
    EXPECT_EQ(CallBuiltin("display_mouse_get_x").Number(), CallBuiltin("window_mouse_get_x").Number());
}

TEST_F(GraphicsWindow, TheMouseStaysCapturedUntilTheLastButtonIsUp)
{
    // A release with no button held must not take the count below 0. The last press proves it:
    // after one release too many the count is 1 again, where a count of -1 would have come back to
    // 0.
    const struct {
        bool down;
        int32_t count;
    } steps[] = {{true, 1}, {true, 2}, {false, 1}, {false, 0}, {false, 0}, {true, 1}};
    for (const auto& step : steps) {
        GR_Window_OnMouseButton(step.down);
        EXPECT_EQ(g_WindowProperties.mouseCaptureCount, step.count);
    }
}

// The screens are passed in, so this needs neither the fixture nor a real display.
TEST(VisibleRects, EachScreenGetsItsPartOfTheRectangle)
{
    const std::vector<host::ScreenRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    // Each screen adds eight numbers: the visible part, then the screen itself. From x 1800 to
    // 2000 the first screen gets 1800 to 1920 and the second 1920 to 2000, with y cut from
    // -10..2000 to 0..1080. A part with no area, or a coordinate that is not a number, gives four
    // zeros but keeps the screen's own four.
    const struct {
        double x1, y1, x2, y2;
        std::vector<double> expected;
    } cases[] = {
        {100, 100, 500, 400, {100, 100, 500, 400, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3840, 1080}},
        {2000, 50, 2100, 60, {0, 0, 0, 0, 0, 0, 1920, 1080, 2000, 50, 2100, 60, 1920, 0, 3840, 1080}},
        {1800, -10, 2000, 2000, {1800, 0, 1920, 1080, 0, 0, 1920, 1080, 1920, 0, 2000, 1080, 1920, 0, 3840, 1080}},
        {1920, 0, 1920, 10, {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3840, 1080}},
        {std::nan(""), 0, 10, 10, {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3840, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        EXPECT_EQ(GR_Window_VisibleRectsOn(screens, c.x1, c.y1, c.x2, c.y2), c.expected);
    }
}

TEST(RefreshRate, TheModeWinsOverTheDesktopOnlyWhenTheDesktopIsNotSlower)
{
    // With both rates known the lower one is taken: 59.94 against 60 gives 59.94, 144 against 60
    // gives 60. An unknown rate, or zeros for both, leaves the current 60.
    const struct {
        float current;
        bool known;
        float desktop, mode;
        float expected;
    } cases[] = {
        {60.0f, true, 59.94f, 60.0f, 59.94f}, {60.0f, true, 144.0f, 60.0f, 60.0f}, {60.0f, true, 60.0f, 144.0f, 60.0f},
        {60.0f, true, 75.0f, 75.0f, 75.0f},   {60.0f, false, 0.0f, 0.0f, 60.0f},   {60.0f, true, 0.0f, 0.0f, 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktop << " / " << c.mode);
        // Passed by address, so it is set afresh for each case and nothing an earlier call may
        // have left there can carry over.
        float compositor = 60.0f;
        EXPECT_FLOAT_EQ(GR_Display_ChooseRefreshRate(c.current, c.known, c.desktop, c.mode, &compositor), c.expected);
    }
}

} // namespace
