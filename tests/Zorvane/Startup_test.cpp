/*
 * Runs the runner's start-up steps inside the test process: registering the built-in functions,
 * early initialisation, the scheduler resolution, game preparation and the debug message function.
 * These steps work on global state, so the Startup fixture puts its own consoles in place and
 * empties the function registry before each test, then undoes this afterwards. Error console text
 * collects in the fixture's errors member, while debugger output lands in s_writes, one entry per
 * write. Tests clear s_writes just before the call they examine, so that earlier output does not
 * count.
 */
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Debug.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_Support.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Globals.h"
#include "Files/Runner/Runner_Init.h"
#include "Files/Runner/Runner_Prepare.h"
#include "Files/Sound/Audio_Main.h"
#include "Host/Os/Clock.h"
#include "Files/Runner/Runner_Scheduler.h"
#include "Zorvane.h"
#include "support/QuietOutput.h"
#include "support/TextConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Every text a console writes, one entry per write.
std::vector<std::string> s_writes;

// The hook is set as a plain function without an object, which is why the list it fills stands at
// file level. The text is copied, so the entries outlast the caller's buffer.
void CaptureWrite(const char* text)
{
    s_writes.emplace_back(text);
}

std::string Joined()
{
    std::string all;
    for (const std::string& text : s_writes)
        all += text;
    return all;
}

// An error console that keeps what it is given.
struct CaptureConsole : TextConsole {
    // Successive writes are joined, so tests compare the whole text however many pieces it came
    // in.
    void Take(const char* written) override { text += written; }
    std::string text;
};

// Consoles captured (their standard output copies kept out of the log); the registry empty before
// and after.
class Startup : public testing::Test {
protected:
    QuietOutput quiet;

    void SetUp() override
    {
        savedErrorConsole = ErrorConsole;
        ErrorConsole = &errors;
        s_writes.clear();
        g_ConsoleSettings.forwardToDebugger = CaptureWrite;
        Function_Free();
    }
    void TearDown() override
    {
        // The game preparation opens the sound device, whose mixing thread must not outlive the
        // process's static data.
        Audio_Quit();
        Function_Free();
        // Both globals must let go of the captures here: errors is destroyed with the fixture, and
        // a later write through ErrorConsole would reach a dead object.
        g_ConsoleSettings.forwardToDebugger = nullptr;
        ErrorConsole = savedErrorConsole;
    }

    // Counts the matches instead of stopping at the first, because a successful Function_Find
    // would not reveal a name registered twice.
    int32_t Registered(const char* name) const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
            count += std::strcmp(g_BuiltinFunctions.records[i].name, name) == 0 ? 1 : 0;
        return count;
    }

    CaptureConsole errors;
    tagIConsole* savedErrorConsole = nullptr;
};

TEST_F(Startup, MasterInitialisationPrintsEveryFamilyOnOneLine)
{
    InitZVLFunctions();
    // The whole text is compared, so a family that is added, dropped or moved needs this string
    // changed too.
    EXPECT_EQ(errors.text,
              "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc.."
              "Time..DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders..Kiko..Multiplayer..Fini\n");
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("show_debug_message", &id));
    EXPECT_TRUE(Function_Find("os_get_language", &id)) << "the operating-system family comes with Kiko";
    EXPECT_TRUE(Function_Find("game_save", &id)) << "the saved-game built-ins come with the Game family";
    EXPECT_TRUE(Function_Find("asset_get_index", &id)) << "the asset lookup comes with the Resource family";
}

TEST_F(Startup, ShutdownEmptiesTheRegistrySoTheNextPassRegistersEachFunctionOnce)
{
    InitZVLFunctions();
    const int32_t firstPass = g_BuiltinFunctions.count;
    // Without this check an empty first pass would let the test succeed on 0 equal to 0.
    ASSERT_GT(firstPass, 0);
    RunnerShutdown();
    EXPECT_EQ(g_BuiltinFunctions.count, 0);
    InitZVLFunctions();
    EXPECT_EQ(g_BuiltinFunctions.count, firstPass);
    EXPECT_EQ(Registered("show_debug_message"), 1);
}

TEST_F(Startup, EarlyInitialisationBuildsTheCircleTable)
{
    ASSERT_TRUE(RunnerEarlyInit());
    EXPECT_EQ(g_CircleTable.precision, 24);
    // Entry i is k = 2i of k x pi / 24: entry 6 is a quarter turn, 12 a half, 24 a whole one.
    EXPECT_DOUBLE_EQ(g_CircleTable.cosine[0], 1.0);
    // Multiples of pi are not exact in floating point, so these entries get a tolerance; entry 0
    // is the cosine of zero and is compared as exactly 1. Entry 24 closes the circle, so the table
    // holds at least 25 entries for a precision of 24.
    EXPECT_NEAR(g_CircleTable.sine[6], 1.0, 1e-15);
    EXPECT_NEAR(g_CircleTable.cosine[12], -1.0, 1e-15);
    EXPECT_NEAR(g_CircleTable.cosine[24], 1.0, 1e-15);
    EXPECT_NEAR(g_CircleTable.sine[24], 0.0, 1e-15);
    EXPECT_EQ(GR_GetEmbeddedImageCount(), 18) << "the built-in images are registered";
}

TEST_F(Startup, SchedulerResolutionIsClampedAndGivesBackTheSleepMargin)
{
    Timing_SetSleepMargin(10);
    // Ends any period still in force, and the clear after it drops the line this may print, so the
    // count of writes below starts at none.
    SetSchedulerResolution(0);
    s_writes.clear();

    struct Case {
        uint32_t request;
        uint32_t period;
        int32_t margin; // while the period is in force
    };
    // The expected margin is the smaller of the saved 10 and the period: 5 gives 5, while 20
    // leaves 10. The last request lies above the maximum and is cut to it.
    const Case cases[] = {
        {5, 5, 5},
        {1, 1, 1},
        {20, 20, 10},
        {g_TimerPeriodMax + 1000, g_TimerPeriodMax, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        SetSchedulerResolution(c.request);
        EXPECT_EQ(GetSchedulerResolution(), c.period);
        EXPECT_EQ(Timing_GetSleepMargin(), c.margin);
        SetSchedulerResolution(0);
        // With no period in force the getter gives this value, not 0.
        EXPECT_EQ(GetSchedulerResolution(), 0xFFFFFFFFu);
        EXPECT_EQ(Timing_GetSleepMargin(), 10);
    }
    EXPECT_EQ(s_writes.front(), "Setting scheduler resolution to 5\n");
    EXPECT_EQ(s_writes[1], "Unsetting previous scheduler resolution of 5\n");
    // Four cases, each with one line for setting and one for unsetting.
    EXPECT_EQ(s_writes.size(), 8u);
}

TEST_F(Startup, ANewPeriodEndsThePeriodInForceFirst)
{
    Timing_SetSleepMargin(10);
    SetSchedulerResolution(4);
    s_writes.clear();
    // The period of 4 had lowered the margin to 4. Ending it first brings back 10, from which 7
    // follows; starting from the lowered margin would leave 4.
    SetSchedulerResolution(7);
    EXPECT_EQ(GetSchedulerResolution(), 7u);
    EXPECT_EQ(Timing_GetSleepMargin(), 7) << "the margin saved before the first period, not the reduced one";
    ASSERT_EQ(s_writes.size(), 2u);
    EXPECT_EQ(s_writes[0], "Unsetting previous scheduler resolution of 4\n");
    EXPECT_EQ(s_writes[1], "Setting scheduler resolution to 7\n");
    SetSchedulerResolution(0);
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
}

TEST_F(Startup, GamePreparationPrintsItsStepsInOrder)
{
    ASSERT_TRUE(PrepareGame());
    // The test loads no game, hence the 0 objects. The space before most line ends is part of the
    // expected text.
    EXPECT_EQ(errors.text, "Extension_Prepare() \n"
                           "Script_Prepare() \n"
                           "TimeLine_Prepare() \n"
                           "Object_Prepare() \n"
                           "Preparing 0 objects:\n"
                           "Room_Prepare() \n"
                           "InitGraphics() \n"
                           "Finished PrepareGame() \n");
}

class DebugMessage : public Startup {
protected:
    // Calls the built-in directly, without the registry, and returns a copy of what this one call
    // wrote. The caller still owns value and frees it if it holds a string.
    std::vector<std::string> Show(RValue value)
    {
        s_writes.clear();
        RValue result{};
        RValue_SetUndefined(&result);
        F_ShowDebugMessage(&result, nullptr, nullptr, 1, &value);
        EXPECT_EQ(RValue_Kind(result), KIND_UNDEFINED);
        return s_writes;
    }
    std::vector<std::string> ShowText(const std::string& text)
    {
        RValue value{};
        KKSetString(&value, text.c_str());
        std::vector<std::string> writes = Show(value);
        RValue_Free(&value);
        return writes;
    }
};

TEST_F(DebugMessage, LongTextsGoOutInPiecesOf1023Characters)
{
    struct Case {
        size_t length;
        std::vector<size_t> pieces; // length of each write, the line end counted
    };
    // Up to 1024 characters go out in one write with the line end. A longer text is cut every
    // 1023, even when 1024 remain: 2047 gives 1023, 1023, then 1 character and the line end. For
    // 5000, four pieces take 4092 and the last holds 908 + 1 = 909.
    const Case cases[] = {
        {0, {1}},
        {5, {6}},
        {1023, {1024}},
        {1024, {1025}},
        {1025, {1023, 3}},
        {2046, {1023, 1024}},
        {2047, {1023, 1023, 2}},
        {5000, {1023, 1023, 1023, 1023, 909}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        // The alphabet repeats every 26 characters and 1023 is no multiple of 26, so neighbouring
        // full pieces differ and a swap would show in the joined text.
        for (size_t i = 0; i < c.length; ++i)
            text += static_cast<char>('a' + i % 26);
        const std::vector<std::string> writes = ShowText(text);
        ASSERT_EQ(writes.size(), c.pieces.size());
        for (size_t i = 0; i < writes.size(); ++i)
            EXPECT_EQ(writes[i].size(), c.pieces[i]) << "write " << i;
        EXPECT_EQ(Joined(), text + "\n");
        for (size_t i = 0; i + 1 < writes.size(); ++i)
            EXPECT_EQ(writes[i].find('\n'), std::string::npos) << "only the last piece ends the line";
    }
}

TEST_F(DebugMessage, OtherValuesAreWrittenAsTheirText)
{
    // The kind tells which member counts: val for KIND_NUMBER, v64 for KIND_INT64. A whole number
    // prints without decimals, a fraction with two.
    RValue number{};
    number.val = 3;
    number.kind = KIND_NUMBER;
    RValue fraction{};
    fraction.val = 2.5;
    fraction.kind = KIND_NUMBER;
    RValue undefinedValue{};
    RValue_SetUndefined(&undefinedValue);
    RValue integer{};
    integer.v64 = -12;
    integer.kind = KIND_INT64;

    struct Case {
        const char* name;
        RValue value;
        const char* text;
    };
    const Case cases[] = {
        {"number", number, "3\n"},
        {"fraction", fraction, "2.50\n"},
        {"undefined", undefinedValue, "undefined\n"},
        {"int64", integer, "-12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> writes = Show(c.value);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], c.text);
    }
}

TEST_F(DebugMessage, IsRegisteredByTheMiscFamilyWithOneArgument)
{
    // The fixture emptied the registry, so the function can only come from this family. The call
    // then goes through the found id, unlike Show.
    InitMiscFunctions();
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("show_debug_message", &id));
    EXPECT_EQ(Function_GetArgCount(id), 1);
    RValue text{};
    KKSetString(&text, "through the registry");
    RValue result{};
    RValue_SetUndefined(&result);
    s_writes.clear();
    ASSERT_TRUE(Function_CallBuiltin(id, &result, nullptr, nullptr, 1, &text));
    RValue_Free(&text);
    ASSERT_EQ(s_writes.size(), 1u);
    EXPECT_EQ(s_writes[0], "through the registry\n");
}
} // namespace
