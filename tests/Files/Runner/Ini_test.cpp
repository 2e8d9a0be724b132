/*
 * Feeds short INI texts to ReadIniSettings and checks the global settings that result. A text goes
 * through IniTest::Read, which parses it into a temporary IniFile, so what a test can inspect
 * afterwards is the globals and the debug console. Those globals outlive a call, and the tests
 * either reset or preload them before a read, or rely on what the previous read left behind. The
 * last two tests differ: one records calls made through the g_pPreGraphicsInit hook, the other
 * copies values between two IniFile objects.
 */
#include "Files/IO/IniFile.h"
#include "Files/Runner/LoaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {
class IniTest : public LoaderTest {
protected:
    void Read(const char* text)
    {
        IniFile ini;
        ini.SetText(text);
        ReadIniSettings(&ini);
    }
};

// Lives at file scope because the hook is a plain function pointer and cannot carry state. The
// strings are copied, so they stay valid after the IniFile in Read is destroyed. Clear it before
// each recording.
std::vector<std::tuple<std::string, std::string, std::string>> s_calls;

void RecordCall(const char* file, const char* function, const char* argument)
{
    s_calls.emplace_back(file, function, argument);
}
} // namespace

TEST_F(IniTest, OrientationKeysTakeTrueFalseOrANumber)
{
    struct Case {
        const char* value;
        bool expected;
    };
    // The word is matched with its case: "True" gives true, but "true" gives false. Numbers count
    // as on when not zero, as 2 and -1 show, and an empty value turns the setting off although the
    // key is present.
    const Case cases[] = {{"True", true}, {"False", false}, {"false", false}, {"true", false},
                          {"2", true},    {"0", false},     {"-1", true},     {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Brings all four orientations back to a known state, so a result cannot be left over from
        // the case before.
        ResetLoaderState();
        Read(("[DEFAULT]\nOrientPortrait=\"" + std::string(c.value) + "\"\n").c_str());
        EXPECT_EQ(g_AllowedOrientations.portrait, c.expected);
        EXPECT_TRUE(g_AllowedOrientations.landscape) << "an absent key keeps its value";
        EXPECT_TRUE(g_AllowedOrientations.landscapeFlipped);
        EXPECT_TRUE(g_AllowedOrientations.portraitFlipped);
    }
    // There is no reset here: the loop has just checked that these three are true, so a false can
    // only come from this text. The values are also unquoted, unlike those above.
    Read("[DEFAULT]\nOrientLandscape=False\nOrientLandscapeFlipped=0\nOrientPortraitFlipped=False\n");
    EXPECT_FALSE(g_AllowedOrientations.landscape);
    EXPECT_FALSE(g_AllowedOrientations.landscapeFlipped);
    EXPECT_FALSE(g_AllowedOrientations.portraitFlipped);
}

TEST_F(IniTest, VertexBufferMethodSetsBothValues)
{
    struct Case {
        const char* text;
        bool override;
        int32_t first;
        int32_t second;
    };
    // Methods 0, 1 and 2 give the pairs (1, 0), (0, 0) and (0, 1). The 7s are a marker that none
    // of these methods writes, so (7, 7) means nothing was touched: for the unknown method 3,
    // after the override, and for a key in the wrong section.
    const Case cases[] = {
        {"[Windows]\nVertexBufferMethod=0\n", false, 1, 0}, {"[Windows]\nVertexBufferMethod=1\n", false, 0, 0},
        {"[Windows]\nVertexBufferMethod=2\n", false, 0, 1}, {"[Windows]\nVertexBufferMethod=3\n", false, 7, 7},
        {"[Windows]\nVertexBufferMethod=2\n", true, 7, 7},  {"[DEFAULT]\nVertexBufferMethod=2\n", false, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.override ? " after -multivb" : ""));
        ResetLoaderState();
        g_VertexBufferOverride = c.override;
        g_VertexBufferMethod[0] = 7;
        g_VertexBufferMethod[1] = 7;
        Read(c.text);
        EXPECT_EQ(g_VertexBufferMethod[0], c.first);
        EXPECT_EQ(g_VertexBufferMethod[1], c.second);
    }
}

TEST_F(IniTest, SleepMarginIsClampedAndYieldsToTheCommandLine)
{
    struct Case {
        const char* value;
        bool given;
        int32_t expected;
    };
    // -3 is raised to 0 and "x", which holds no number, also gives 0. The 25 is not a clamping
    // case: the margin was given already, so the preloaded 10 stays.
    const Case cases[] = {{"4", false, 4}, {"-3", false, 0}, {"25", true, 10}, {"x", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        g_SleepMarginGiven = c.given;
        // Preloading 10 tells an ignored key from an applied one, since the applied cases expect 4
        // or 0.
        Timing_SetSleepMargin(10);
        Read(("[Windows]\nSleepMargin=" + std::string(c.value) + "\n").c_str());
        EXPECT_EQ(Timing_GetSleepMargin(), c.expected);
    }
    Timing_SetSleepMargin(10);
    g_SleepMarginGiven = false;
    Read("[Windows]\nOther=1\n");
    EXPECT_EQ(Timing_GetSleepMargin(), 10) << "no key, no change";
}

TEST_F(IniTest, AlternateSyncMethodTurnsTheVsyncOverrideOn)
{
    // The order matters, as nothing resets the flag in between: the first 0 is read while it is
    // off, the last one after the 1 has turned it on.
    Read("[Windows]\nAlternateSyncMethod=0\n");
    EXPECT_FALSE(g_VsyncOverride);
    Read("[Windows]\nAlternateSyncMethod=1\n");
    EXPECT_TRUE(g_VsyncOverride);
    Read("[Windows]\nAlternateSyncMethod=0\n");
    EXPECT_TRUE(g_VsyncOverride) << "a 0 does not undo \"-manualvsync\" or an earlier setting";
}

TEST_F(IniTest, DebugTraceAndNewDebuggerKeys)
{
    Read("[DEFAULT]\nDebug=1\nTrace=5\nNewDebugger=1\n");
    EXPECT_TRUE(g_DebugMode);
    EXPECT_EQ(g_DebugFlags, 2u);
    EXPECT_TRUE(g_ScriptCallTrace);
    EXPECT_TRUE(g_IniSettings.newDebugger);

    Read("[DEFAULT]\nDebug=0\nTrace=0\nNewDebugger=0\n");
    EXPECT_FALSE(g_DebugMode);
    EXPECT_FALSE(g_ScriptCallTrace);
    EXPECT_FALSE(g_IniSettings.newDebugger);

    g_DebugMode = true; // "-debug"
    Read("[Windows]\nDebug=0\n");
    EXPECT_TRUE(g_DebugMode) << "only section DEFAULT counts; absent keys keep the command line's";
    Read("[DEFAULT]\ndebug=0\n");
    EXPECT_TRUE(g_DebugMode) << "key names are case-sensitive";
}

TEST_F(IniTest, DebugIPGivesTheAddressAndOptionallyThePort)
{
    // The part after the colon is the port, and giving one also turns newDebugger on. Without it,
    // as in the second half, the port comes from the general settings and newDebugger stays as it
    // was.
    Read("[DEFAULT]\ndebugIP=192.168.1.5:6510\n");
    EXPECT_STREQ(g_IniSettings.debuggerAddress, "192.168.1.5");
    EXPECT_EQ(g_IniSettings.debuggerPingPort, 6510);
    EXPECT_TRUE(g_IniSettings.newDebugger);
    EXPECT_EQ(DebugText(), "debugIP=192.168.1.5 Port=6510\n");

    ClearConsoles();
    // The first read turned this on, so it has to be cleared to show that an address alone leaves
    // it off.
    g_IniSettings.newDebugger = false;
    g_GeneralSettings.debuggerPort = 6600;
    Read("[DEFAULT]\ndebugIP=10.0.0.2\n");
    EXPECT_STREQ(g_IniSettings.debuggerAddress, "10.0.0.2");
    EXPECT_EQ(g_IniSettings.debuggerPingPort, 6600) << "the general settings' port";
    EXPECT_FALSE(g_IniSettings.newDebugger);
    EXPECT_EQ(DebugText(), "debugIP=10.0.0.2 Port=6600\n");
}

TEST_F(IniTest, PreGraphicsInitRunsForEverySectionWithTheKey)
{
    s_calls.clear();
    g_pPreGraphicsInit = RecordCall;
    Read("[First]\nPreGraphicsInitFile=one.so\nPreGraphicsInitArg=hello\n"
         "[Second]\nOther=1\n"
         "[Third]\nPreGraphicsInitFile=three.so\n"
         "[First]\nPreGraphicsInitFile=again.so\nPreGraphicsInitArg=x\n");
    // The calls come in reverse file order, last section first. The two sections named First stay
    // separate and both run, and a missing argument arrives as an empty string.
    std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"again.so", "PreGraphicsInitialisation", "x"},
        {"three.so", "PreGraphicsInitialisation", ""},
        {"one.so", "PreGraphicsInitialisation", "hello"},
    };
    EXPECT_EQ(s_calls, expected);

    s_calls.clear();
    g_pPreGraphicsInit = nullptr;
    Read("[A]\nPreGraphicsInitFile=one.so\n"); // nothing is loaded without the extension layer
    Read("");
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(IniTest, CopyValueCopiesOnlyWhatTheSourceHas)
{
    IniFile source;
    source.SetText("[S]\nk=v\n");
    IniFile target;
    // The target starts empty, so this call has to create section S as well. The two calls after
    // it must leave no empty key or section behind.
    Ini_CopyValue(&target, &source, "S", "k");
    Ini_CopyValue(&target, &source, "S", "missing");
    Ini_CopyValue(&target, &source, "T", "k");
    EXPECT_STREQ(target.ReadString("S", "k", nullptr), "v");
    EXPECT_EQ(target.FindKey("S", "missing"), nullptr);
    EXPECT_EQ(target.FindSection("T"), nullptr);
}
