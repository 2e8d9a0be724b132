/*
 * Checks how a command line becomes the runner's global settings and its list of kept arguments,
 * and what follows from them: usage text, start flags, console logs and the relaunch into another
 * game. The settings are process-wide, so the fixture resets them around each test and puts back
 * what a reset leaves alone. A typical test builds a line, hands it to ParseCommandLine, then
 * reads string settings through Text and the list through Arguments. Where a test parses more than
 * once, a CommandLine_Reset between two parses, or its absence, matters to the result.
 */
#include "Files/Base/Console.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/IO/IO_Http.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/LoadSave_Unzip.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/Runner/Runner_Prepare.h"
#include "Files/GameFile/GameFile_General.h"
#include "Host/Entry/CommandLineText.h"
#include "Host/Http/HttpTransfer.h"
#include "Host/Media/MediaPlayer.h"
#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"
#include "Zorvane_CommandLine.h"
#include "support/QuietOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
// Filled by the forwardToDebugger hook and emptied in SetUp. A test that wants only the text of a
// later parse must clear it itself, as the over-long value case does.
std::string s_console;

void AppendToConsoleCapture(const char* text)
{
    s_console += text;
}

std::string Text(const char* text)
{
    return text != nullptr ? text : "<null>";
}

// Goes through ParameterCount and ParameterString, the same accessors the settings' users have, so
// the expected lists also cover those two functions.
std::vector<std::string> Arguments()
{
    std::vector<std::string> list;
    for (int32_t i = 0; i < ParameterCount(); ++i)
        list.emplace_back(ParameterString(i));
    return list;
}

// Every setting back to its initial value, console text captured, hooks counted. The complaints
// about arguments go to standard error, and the console copies to standard output: both are kept
// out of the log.
class CommandLine : public testing::Test {
protected:
    QuietOutput quiet;

    void SetUp() override
    {
        CommandLine_Reset();
        savedUnzipLimit = g_UnzipLimitBytes;
        savedFileLimit = g_FileReadLimitBytes;
        savedErrorConsole = ErrorConsole;
        // -debugoutput points ErrorConsole at DebugConsole. Starting from OutputConsole means that
        // finding DebugConsole there later can only be the parse's doing.
        ErrorConsole = &OutputConsole;
        g_ConsoleSettings.forwardToDebugger = AppendToConsoleCapture;
        s_console.clear();
    }
    void TearDown() override
    {
        CommandLine_Reset();
        // The unpacking and file reading limits outlive a parse's reset: a later test, or a
        // repeated run, starts from the limits it found.
        g_UnzipLimitBytes = savedUnzipLimit;
        g_FileReadLimitBytes = savedFileLimit;
        // Two of the relaunch tests end with g_ErrorAborted still true on purpose, so the state
        // has to be reset here rather than in those tests.
        Error_ResetAborted();
        GEN8_Reset();
        ResetSaveDirectory();
        g_ConsoleSettings.forwardToDebugger = nullptr;
        ErrorConsole = savedErrorConsole;
        // A relaunch turns this flag off, while NoRelaunchWithoutAnExitGame expects to find it on.
        // Without this line the outcome would depend on the order of the tests.
        LoadSave_RedirectFlag = true;
    }

    tagIConsole* savedErrorConsole = nullptr;
    uint64_t savedUnzipLimit = 0;
    int64_t savedFileLimit = 0;
};

// The predicate takes no arguments because it reads globals only, which lets a captureless lambda
// serve as a plain function pointer. It must be false after a reset and true after the parse. The
// text must begin with the option's name, since two tests cut the name off at the first blank.
struct OptionCase {
    const char* arguments;
    bool (*holds)();
};

// One case per option: the arguments after the program's name, and the state they must leave.
const OptionCase kOptionCases[] = {
    {"-debug", [] { return g_DebugMode && g_DebugFlags == 2; }},
    {"-trace", [] { return g_ScriptCallTrace; }},
    {"-vmtrace", [] { return g_InstructionTrace; }},
    {"-ext", [] { return g_ExtensionTrace; }},
    {"-noerrors", [] { return !g_ShowErrorDialogs; }},
    {"-oldexec", [] { return !g_ExecutionEnabled; }},
    {"-noaudio", [] { return g_AudioDisabled; }},
    {"-audiorender mix.raw", [] { return Text(g_AudioRenderFile) == "mix.raw"; }},
    {"-inawindow", [] { return g_Windowed; }},
    {"-minidump", [] { return g_CrashHandling && !g_FullDumps; }},
    {"-fullminidump", [] { return g_CrashHandling && g_FullDumps; }},
    {"-outputdebugstring", [] { return g_ConsoleSettings.outputDebugString; }},
    {"-minidumpdir \"/tmp/crash reports\"", [] { return Text(g_DumpDirectory) == "/tmp/crash reports"; }},
    {"-game \"my game/data.win\"", [] { return Text(g_GameFilePath) == "my game/data.win"; }},
    {"-exit next.win", [] { return Text(g_ExitGameFile) == "next.win"; }},
    {"-dir somewhere", [] { return Text(g_DirectoryArgument) == "somewhere"; }},
    {"-kkdebugpath game.kkdebug", [] { return Text(g_DebugSymbolPath) == "game.kkdebug"; }},
    {"-record input.rec", [] { return g_InputRecord && !g_InputPlayback && Text(g_InputFileName) == "input.rec"; }},
    {"-steam", [] { return g_SteamMode; }},
    {"-software", [] { return g_SoftwareRequested; }},
    {"-intel", [] { return g_IntelRequested; }},
    {"-audiodebug", [] { return g_DebugFlags == 0x10 && !g_DebugMode; }},
    {"-networkdebug", [] { return g_NetworkDebug; }},
    {"-debugremote", [] { return g_DebuggerRemote && !g_WaitForDebugger; }},
    {"-waitfordebugger", [] { return g_WaitForDebugger && !g_DebuggerRemote; }},
    {"-verbose", [] { return g_ConsoleSettings.showDiagnostics && !g_ConsoleSettings.outputEnabled; }},
    {"-unziplimit 8", [] { return g_UnzipLimitBytes == uint64_t(8) << 20; }},
    {"-filelimit 3", [] { return g_FileReadLimitBytes == int64_t(3) << 20; }},
    {"-httptimeout 5", [] { return host::HttpStallTimeout() == 5; }},
    {"-httplimit 2", [] { return g_HttpBodyLimitBytes == int64_t(2) << 20; }},
    {"-httpbudget 9", [] { return g_HttpBudgetBytes == int64_t(9) << 20; }},
    {"-vanillaGFX", [] { return g_VanillaGraphics; }},
    {"-playback input.rec", [] { return g_InputPlayback && !g_InputRecord && Text(g_InputFileName) == "input.rec"; }},
    {"-output out.log",
     [] {
         // Naming a log file also turns diagnostics on. The -verbose case shows the reverse does
         // not hold: diagnostics on, file output still off.
         return g_ConsoleSettings.outputEnabled && Text(g_ConsoleSettings.outputFile) == "out.log" &&
                g_ConsoleSettings.showDiagnostics;
     }},
    {"-debugoutput debug.log",
     [] {
         return g_ConsoleSettings.debugOutputEnabled && Text(g_ConsoleSettings.debugOutputFile) == "debug.log" &&
                ErrorConsole == &DebugConsole && g_ConsoleSettings.showDiagnostics;
     }},
    {"-headless",
     [] {
         // One option that sets a whole group. It also picks the small dumps, which is why
         // -headless after -fullminidump ends with g_FullDumps false in the values test.
         return g_Headless && g_NoFileDialog && g_NoErrorDialogs && g_NoSplash && g_CrashHandling && !g_FullDumps &&
                !g_AutomaticGC;
     }},
    {"-profiledump profile.txt 120",
     [] { return Text(g_ProfileDumpFile) == "profile.txt" && g_ProfileDumpFrames == 120; }},
    {"-sleepmargin 7", [] { return g_SleepMarginGiven && g_SleepMarginArgument == 7 && Timing_GetSleepMargin() == 7; }},
    {"-multivb", [] { return g_VertexBufferOverride && g_VertexBufferMethod[0] == 0 && g_VertexBufferMethod[1] == 0; }},
    {"-novb", [] { return g_VertexBufferOverride && g_VertexBufferMethod[0] == 1 && g_VertexBufferMethod[1] == 1; }},
    {"-compresstextures", [] { return g_CompressTextures; }},
    {"-manualvsync", [] { return g_VsyncOverride; }},
    {"-nodirectinput", [] { return g_DirectInputDisabled; }},
    {"-runTest", [] { return g_RunTest; }},
};

TEST_F(CommandLine, EveryOptionSetsItsSettingAndIsKept)
{
    for (const OptionCase& c : kOptionCases) {
        SCOPED_TRACE(c.arguments);
        // Needed on each turn because a parse resets only some of the settings; without it
        // -headless, for one, would still be in force for the cases after it.
        CommandLine_Reset();
        ErrorConsole = &OutputConsole;
        // Proves the case can fail: a predicate already true before the parse would show nothing.
        // The unzip and file limits survive CommandLine_Reset, so their cases rely on a starting
        // value other than 8 or 3 MiB, and TearDown's restore keeps that so on a repeated run.
        ASSERT_FALSE(c.holds());
        std::string line = std::string("runner ") + c.arguments;
        ParseCommandLine(line.c_str());
        EXPECT_TRUE(c.holds());
        // The option and its values are kept for parameter_string too.
        std::vector<std::string> kept = Arguments();
        // Must stop the test rather than note a failure, since kept[1] is read below.
        ASSERT_GE(kept.size(), 2u);
        EXPECT_EQ(kept[0], "runner");
        // For "-audiorender mix.raw" the blank is at 12, giving "-audiorender". For an option
        // without a value find returns npos, and substr then takes the whole text.
        EXPECT_EQ(kept[1], std::string(c.arguments).substr(0, std::string(c.arguments).find(' ')));
    }
}

// "--help" shows every option the parser reads, one line each, and nothing it does not read.
TEST_F(CommandLine, TheUsageListsEveryOptionOnALineOfItsOwn)
{
    const std::string usage = CommandLine_Usage();
    std::vector<std::string> listed;
    // A match needs a line break, exactly two blanks and a dash, so description text indented
    // deeper is not taken for an option. The name starts at the dash, three past the break: "\n
    // -game FILE" yields "-game". The step at the end moves off the matched break so that the next
    // search finds a new one.
    for (size_t at = 0; (at = usage.find("\n  -", at)) != std::string::npos; ++at) {
        const size_t start = at + 3;
        listed.push_back(usage.substr(start, usage.find_first_of(" ,\n", start) - start));
    }
    std::vector<std::string> read;
    for (const OptionCase& c : kOptionCases) {
        const std::string arguments = c.arguments;
        read.push_back(arguments.substr(0, arguments.find(' ')));
        SCOPED_TRACE(read.back());
        // The blank after the name matters: without it "-debug" would be found in the line of
        // "-debugoutput".
        EXPECT_NE(usage.find("\n  " + read.back() + " "), std::string::npos);
    }
    // These two have no entry in the option table because they leave no setting to check, but the
    // usage text lists them.
    read.push_back("--help");
    read.push_back("--version");
    // Sorting makes the comparison independent of the order of the usage text and the table.
    // Duplicates are kept, so an option listed twice fails as surely as one left out.
    std::sort(listed.begin(), listed.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(listed, read) << usage;
    EXPECT_NE(usage.find("-profiledump FILE N "), std::string::npos) << usage;
    EXPECT_NE(usage.find("Alt+Enter switches"), std::string::npos) << "the one key the runner itself reads";
    EXPECT_TRUE(std::string(CommandLine_Version()).starts_with("zorvane ")) << CommandLine_Version();
}

// An option's line says what it does: options with an effect are not called "no effect", and an
// option whose effect ends early says when.
TEST_F(CommandLine, TheUsageSaysWhatAnOptionDoes)
{
    const std::string usage = CommandLine_Usage();
    struct Case {
        const char* option;
        const char* says;
    };
    const Case cases[] = {
        {"-networkdebug", "hex dump of what the game's sockets send and receive"},
        {"-noerrors", "until the game file loads"},
        {"-trace", "on the debug console (see -verbose)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const size_t at = usage.find(std::string("\n  ") + c.option + " ");
        ASSERT_NE(at, std::string::npos) << usage;
        // Position at is the line break before the option, so the line starts one later and its
        // length is the next break less that start: breaks at 10 and 40 give 29 characters from
        // 11. On a last line without a break the length is huge and substr stops at the end of the
        // text.
        const std::string line = usage.substr(at + 1, usage.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(line.find("no effect"), std::string::npos) << line;
    }
}

TEST_F(CommandLine, OptionsMatchOnlyExactlyAndWhole)
{
    // Each entry misses a real option by one thing: letter case, an extra or missing letter, a
    // missing or doubled dash, or a value joined with "=". Each must be kept as an ordinary
    // argument and change no setting.
    const char* near[] = {"-DEBUG", "-debugx", "debug", "--debug", "-game=x.win", "-Headless", "-debu", "-runtest"};
    for (const char* argument : near) {
        SCOPED_TRACE(argument);
        CommandLine_Reset();
        std::string line = std::string("runner ") + argument + " tail";
        ParseCommandLine(line.c_str());
        EXPECT_FALSE(g_DebugMode);
        EXPECT_FALSE(g_Headless);
        EXPECT_FALSE(g_RunTest);
        EXPECT_EQ(g_GameFilePath, nullptr);
        EXPECT_EQ(Arguments(), (std::vector<std::string>{"runner", argument, "tail"}));
    }
}

TEST_F(CommandLine, ArgumentsAreSplitAtBlanksAndJoinedByQuotes)
{
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    };
    // Quotes only switch blank handling, wherever they stand, so a"b c"d is one argument, and an
    // unclosed quote runs to the end of the line. Empty quotes make an empty argument, while
    // trailing blanks make none. Control characters such as 0x01 and 0x1F separate like blanks.
    // The UTF-8 bytes above 0x7F must not: compared as signed characters they would be below the
    // blank and split the word.
    const Case cases[] = {
        {"runner a b", {"runner", "a", "b"}},
        {"runner \"C:/my games/data.win\" x", {"runner", "C:/my games/data.win", "x"}},
        {"runner a\"b c\"d e", {"runner", "ab cd", "e"}},
        {"runner a   \t ", {"runner", "a"}},
        {" \t\nrunner\t\ta", {"runner", "a"}},
        {"runner \"\" x", {"runner", "", "x"}},
        {"runner \"open to the end", {"runner", "open to the end"}},
        {"runner caf\xC3\xA9 \xE2\x82\xAC", {"runner", "caf\xC3\xA9", "\xE2\x82\xAC"}},
        {"runner \x01x\x1Fy", {"runner", "x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // No reset between the cases: a line that is not null starts the list afresh, so arguments
        // left from the case before would show up in the comparison.
        ParseCommandLine(c.line);
        EXPECT_EQ(Arguments(), c.arguments);
    }
}

TEST_F(CommandLine, EmptyAndNullLines)
{
    ParseCommandLine("runner a");
    // Set by hand so that the reset done by the null parse can be seen.
    g_Windowed = true;
    ParseCommandLine(nullptr);
    // A null line only does the per-parse resets; the kept arguments stay.
    EXPECT_FALSE(g_Windowed);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"runner", "a"}));
    // Unlike null, an empty line is a real line with no arguments, so the list is emptied.
    ParseCommandLine("");
    EXPECT_EQ(ParameterCount(), 0);
    ParseCommandLine("   ");
    EXPECT_EQ(ParameterCount(), 0);
}

TEST_F(CommandLine, ParameterStringOutsideTheListIsEmpty)
{
    ParseCommandLine("runner one");
    EXPECT_STREQ(ParameterString(1), "one");
    // With two arguments kept, 2 is the first index past the end. The extreme values catch a range
    // check that overflows or tests one side only.
    for (int32_t index : {-1, 2, 100, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_STREQ(ParameterString(index), "");
    }
}

// A value option takes the next argument whatever it looks like. When the line ends first, the
// value becomes an empty string or 0, not null, and the option still counts as given.
TEST_F(CommandLine, ValuesAreTakenAsTheyComeAndMissingOnesAreEmpty)
{
    struct Case {
        const char* line;
        bool (*holds)();
    };
    // Numbers here are read leniently: leading blanks are skipped, reading stops at the first
    // non-digit ("  42ms" gives 42), and values too large for 32 bits stop at the nearest limit.
    // Order matters as well: -debug assigns 2 and -audiodebug adds 0x10, so debug first gives 0x12
    // and debug last gives 2. With -multivb then -novb, entry 0 keeps the first option's value and
    // entry 1 takes the second's.
    const Case cases[] = {
        // An option name after a value option is its value, not an option.
        {"runner -game -debug", [] { return Text(g_GameFilePath) == "-debug" && !g_DebugMode; }},
        {"runner -game", [] { return Text(g_GameFilePath).empty(); }},
        {"runner -profiledump only.txt",
         [] { return Text(g_ProfileDumpFile) == "only.txt" && g_ProfileDumpFrames == 0; }},
        {"runner -sleepmargin", [] { return g_SleepMarginGiven && g_SleepMarginArgument == 0; }},
        {"runner -sleepmargin \"  42ms\"", [] { return g_SleepMarginArgument == 42; }},
        {"runner -sleepmargin -3", [] { return g_SleepMarginArgument == -3; }},
        {"runner -sleepmargin 99999999999", [] { return g_SleepMarginArgument == INT32_MAX; }},
        {"runner -profiledump p.txt -99999999999", [] { return g_ProfileDumpFrames == INT32_MIN; }},
        {"runner -game a.win -game b.win", [] { return Text(g_GameFilePath) == "b.win"; }},
        {"runner -record r.rec -playback p.rec",
         [] { return g_InputRecord && g_InputPlayback && Text(g_InputFileName) == "p.rec"; }},
        {"runner -audiodebug -debug", [] { return g_DebugFlags == 2; }},
        {"runner -debug -audiodebug", [] { return g_DebugFlags == 0x12; }},
        {"runner -minidump -fullminidump", [] { return g_CrashHandling && g_FullDumps; }},
        {"runner -fullminidump -headless", [] { return g_CrashHandling && !g_FullDumps; }},
        {"runner -multivb -novb", [] { return g_VertexBufferMethod[0] == 0 && g_VertexBufferMethod[1] == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine_Reset();
        ErrorConsole = &OutputConsole;
        ParseCommandLine(c.line);
        EXPECT_TRUE(c.holds());
    }
}

// The runner's own limits take decimal digits alone; anything else leaves the setting as it was.
TEST_F(CommandLine, LimitsTakeWholeNumbersOnly)
{
    // Taken from the running state rather than written as constants, because CommandLine_Reset
    // does not restore these two limits.
    const int64_t fileLimit = g_FileReadLimitBytes;
    const uint64_t unzipLimit = g_UnzipLimitBytes;
    // Several of these would pass the lenient reading used for -sleepmargin: "12x" would give 12
    // and the quoted " 7" would give 7. Here they are refused whole, as are a sign, an empty value
    // and a number beyond 32 bits.
    for (const char* value : {"abc", "-1", "12x", "\" 7\"", "0x10", "99999999999", "\"\""}) {
        SCOPED_TRACE(value);
        CommandLine_Reset();
        ParseCommandLine(
            (std::string("runner -filelimit ") + value + " -unziplimit " + value + " -httptimeout " + value).c_str());
        EXPECT_EQ(g_FileReadLimitBytes, fileLimit);
        EXPECT_EQ(g_UnzipLimitBytes, unzipLimit);
        EXPECT_EQ(host::HttpStallTimeout(), host::kDefaultHttpStallSeconds);
    }
    // Zero and leading zeros are accepted. The largest 32-bit value shifted left by 20 comes to
    // almost 2^51, so the shift must be done in 64 bits.
    ParseCommandLine("runner -filelimit 0 -unziplimit 2147483647 -httptimeout 007");
    EXPECT_EQ(g_FileReadLimitBytes, 0);
    EXPECT_EQ(g_UnzipLimitBytes, uint64_t{INT32_MAX} << 20);
    EXPECT_EQ(host::HttpStallTimeout(), 7);
}

TEST_F(CommandLine, DebugOnlyBeforeAGameFileIsKnown)
{
    ParseCommandLine("runner -debug -game g.win");
    EXPECT_TRUE(g_DebugMode);

    CommandLine_Reset();
    // Same options as above in the other order. The parse works from left to right, so the path is
    // already set when -debug is reached, and neither the mode nor its flag bits change.
    ParseCommandLine("runner -game g.win -debug");
    EXPECT_FALSE(g_DebugMode);
    EXPECT_EQ(g_DebugFlags, 0);

    // A game file found beside the executable counts as well.
    CommandLine_Reset();
    // Set without any -game option, which shows that the check looks at the variable itself and
    // that a parse does not clear the path when it starts.
    g_GameFilePath = KKStrDup("/games/data.win");
    ParseCommandLine("runner -debug");
    EXPECT_FALSE(g_DebugMode);
}

// The parse only records the render file; the runner hands it to the null device and paces the
// media decoders by the mix, and takes both back once a pass names no file.
TEST_F(CommandLine, TheRunnerHandsTheRenderFileOn)
{
    ParseCommandLine("runner -audiorender mix.raw");
    Runner_ApplyStartFlags();
    EXPECT_EQ(Text(AL_GetNullRenderFile()), "mix.raw");
    EXPECT_TRUE(host::MediaPacedByReader());

    CommandLine_Reset();
    ParseCommandLine("runner");
    // TearDown does not apply the start flags, so this second pass also keeps the render file and
    // the reader pacing from reaching later tests.
    Runner_ApplyStartFlags();
    EXPECT_EQ(AL_GetNullRenderFile(), nullptr);
    EXPECT_FALSE(host::MediaPacedByReader());
}

TEST_F(CommandLine, EveryParseResetsOnlyItsOwnSettings)
{
    ParseCommandLine("runner -oldexec -audiodebug -ext -record r.rec -noaudio -inawindow -headless -game g.win "
                     "-noerrors -multivb");
    // Deliberately no CommandLine_Reset before this, so what changes below is the work of the
    // parse alone.
    ParseCommandLine("runner");
    EXPECT_TRUE(g_ExecutionEnabled);
    EXPECT_EQ(g_DebugFlags, 0);
    EXPECT_FALSE(g_ExtensionTrace);
    EXPECT_FALSE(g_InputRecord);
    EXPECT_FALSE(g_AudioDisabled);
    EXPECT_FALSE(g_Windowed);
    // These keep the previous pass's values.
    EXPECT_TRUE(g_Headless);
    EXPECT_TRUE(g_CrashHandling);
    EXPECT_FALSE(g_ShowErrorDialogs);
    EXPECT_TRUE(g_VertexBufferOverride);
    // The kept path has a consequence: -debug is ignored once a game file is known, so it would
    // have no effect in a further pass either.
    EXPECT_EQ(Text(g_GameFilePath), "g.win");
    // The name outlives the record flag cleared above, so a name being present does not mean that
    // recording is on.
    EXPECT_EQ(Text(g_InputFileName), "r.rec");
    EXPECT_EQ(Arguments(), std::vector<std::string>{"runner"});
}

TEST_F(CommandLine, AtMostOneHundredArgumentsAreKeptButAllAreRead)
{
    // The line has 106 arguments: the program name, a1 to a104 and -steam. The list keeps indexes
    // 0 to 99, so a99 is the last one kept and a100 the first left out, yet -steam at index 105
    // still takes effect.
    std::string line = "runner";
    for (int i = 1; i < 105; ++i)
        line += " a" + std::to_string(i);
    line += " -steam";
    ParseCommandLine(line.c_str());
    ASSERT_EQ(ParameterCount(), kCommandLineMaxArguments);
    EXPECT_STREQ(ParameterString(99), "a99");
    EXPECT_TRUE(g_SteamMode);
    // Reported once, naming the first argument left out.
    EXPECT_EQ(s_console, "Command line: more than 100 arguments, from \"a100\" on they are not kept for "
                         "parameter_string\n");
}

TEST_F(CommandLine, OverlongArgumentsAreReportedAndSkippedWhole)
{
    // The size constant counts the terminating zero, so the longest argument is one byte shorter:
    // 4095 bytes, the figure in the message.
    std::string longest(kCommandLineArgumentBytes - 1, 'k');
    std::string tooLong(kCommandLineArgumentBytes, 'x');

    ParseCommandLine(("runner " + longest + " next").c_str());
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"runner", longest, "next"}));
    EXPECT_TRUE(s_console.empty());

    ParseCommandLine(("runner " + tooLong + " next").c_str());
    // An over-long argument leaves no shortened form behind; the list closes up as if it had not
    // been there.
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"runner", "next"}));
    EXPECT_NE(s_console.find("longer than 4095 bytes"), std::string::npos);

    // A quoted over-long value of an option: the option is ignored and the line read on after it.
    s_console.clear();
    // The skip has to follow the quotes. If it ended at the first blank inside them, "with" would
    // become an argument, and the closing quote would open a new one that swallows -steam.
    ParseCommandLine(("runner -game \"" + tooLong + " with blanks\" -steam").c_str());
    EXPECT_EQ(g_GameFilePath, nullptr);
    EXPECT_TRUE(g_SteamMode);
    EXPECT_NE(s_console.find("option -game is ignored"), std::string::npos);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"runner", "-game", "-steam"}));
}

TEST_F(CommandLine, NextArgumentReturnsTheEndingPosition)
{
    // The word ab fills 2 and 3, so the first call stops at the blank at 4. The second takes the
    // quoted part and the e joined to it, and stops at 11. The third finds only blanks, adds
    // nothing and returns the length, 13, where further calls stay. Each call that finds a word
    // also adds it to the kept list.
    const char* line = "  ab \"c d\"e  ";
    int32_t position = NextArgument(0, line);
    EXPECT_EQ(position, 4);
    position = NextArgument(position, line);
    EXPECT_EQ(position, 11);
    EXPECT_EQ(NextArgument(position, line), 13);
    EXPECT_EQ(NextArgument(13, line), 13);
    EXPECT_EQ(NextArgument(0, nullptr), 0);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"ab", "c de"}));
}

TEST_F(CommandLine, LogOptionsReachTheConsoles)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zv_cmdline_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string output = std::string(pattern) + "/out put.log";
    std::string debug = std::string(pattern) + "/debug.log";
    ParseCommandLine(("runner -output \"" + output + "\" -debugoutput " + debug).c_str());
    OutputConsole.Output("to %s\n", "output");
    // Goes to debug.log, since -debugoutput has redirected ErrorConsole to DebugConsole.
    ErrorConsole->Output("to %s\n", "error");
    DebugConsole.Output("100%% debug\n");
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The files are read while the consoles are still in use, so text must have reached the file
    // when Output returns. The exact match also shows that neither log gets the other's text.
    EXPECT_EQ(read(output), "to output\n");
    EXPECT_EQ(read(debug), "to error\n100% debug\n");
    std::filesystem::remove_all(pattern);
}

TEST_F(CommandLine, RelaunchPlaysTheExitGameOnce)
{
    ParseCommandLine("runner -game first.win -exit \"/games/next game.win\"");
    // Cleared first, so that finding it true afterwards proves the relaunch set it.
    g_RestartFlag = false;
    g_ErrorAborted = true;
    g_GeneralSettings.gameName = KKStrDup("first");
    RunnerPrepareRelaunch();
    EXPECT_TRUE(g_RestartFlag);
    EXPECT_FALSE(g_ErrorAborted) << "the next game's errors are shown again";
    EXPECT_EQ(g_GeneralSettings.gameName, nullptr);
    EXPECT_FALSE(LoadSave_RedirectFlag);
    // The name is used up by the relaunch; if it stayed, each pass would ask for another one.
    EXPECT_EQ(g_ExitGameFile, nullptr);
    // The new line has no program name in front. It still works because the parser treats its
    // first word like any other, and the quotes keep the blank in the path.
    EXPECT_EQ(Text(g_CommandLine), "-game \"/games/next game.win\"");

    // The second pass plays the named game and asks for no further relaunch.
    g_RestartFlag = false;
    ParseCommandLine(g_CommandLine);
    EXPECT_EQ(Text(g_GameFilePath), "/games/next game.win");
    g_ErrorAborted = true;
    RunnerPrepareRelaunch();
    EXPECT_FALSE(g_RestartFlag);
    EXPECT_TRUE(g_ErrorAborted);
    EXPECT_EQ(Text(g_CommandLine), "-game \"/games/next game.win\"");
}

TEST_F(CommandLine, RelaunchCarriesTheLongestNameWhole)
{
    // The relaunch line is longer than any single argument: -game, a blank and two quotes around
    // 4095 bytes make 4103 characters. The quotes do not count towards the argument's limit, so
    // the name is accepted again.
    std::string name(kCommandLineArgumentBytes - 1, 'n');
    ParseCommandLine(("runner -exit " + name).c_str());
    RunnerPrepareRelaunch();
    ParseCommandLine(g_CommandLine);
    EXPECT_EQ(Text(g_GameFilePath), name);
}

TEST_F(CommandLine, NoRelaunchWithoutAnExitGame)
{
    // No option, an option without a value and an empty value all count as having no exit game.
    for (const char* line : {"runner -game a.win", "runner -exit", "runner -exit \"\""}) {
        SCOPED_TRACE(line);
        ParseCommandLine(line);
        g_ErrorAborted = true;
        RunnerPrepareRelaunch();
        EXPECT_FALSE(g_RestartFlag);
        EXPECT_EQ(g_CommandLine, nullptr);
        EXPECT_TRUE(LoadSave_RedirectFlag);
        EXPECT_TRUE(g_ErrorAborted) << "nothing is reset without a game to play next";
    }
}

TEST_F(CommandLine, RelaunchEmptiesTheSaveDirectory)
{
    char pattern[] = "/tmp/zv_cmdline_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text getenv returned. Afterwards the old
    // pointer serves only to tell whether the variable was set, so that an unset one is removed
    // again and not left empty.
    std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", pattern, 1);
    SetSaveDirectoryGame("First", false);
    EXPECT_EQ(std::string(GetSaveDirectory()), std::string(pattern) + "/First/");

    ParseCommandLine("runner -exit next.win");
    RunnerPrepareRelaunch();
    // Emptied so that the next game's own name decides the directory, as the second call shows.
    EXPECT_STREQ(GetSaveDirectory(), "");
    SetSaveDirectoryGame("Second", false);
    EXPECT_EQ(std::string(GetSaveDirectory()), std::string(pattern) + "/Second/");

    if (previous != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(pattern);
}

TEST_F(CommandLine, ProcessArgumentsSurviveTheTextForm)
{
    const char* argv[] = {"/opt/my games/runner", "-game", "a b.win", "", "say \"hi\"", "tab\there", "plain"};
    char* line = host::BuildCommandLine(7, argv);
    ASSERT_NE(line, nullptr);
    ParseCommandLine(line);
    // The caller owns the built line. Freeing it before the checks also shows that the kept
    // arguments and the game path are copies, not pointers into the line.
    MemoryManager::Free(line);
    // A double quote cannot be carried and is left out; everything else arrives as given.
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"/opt/my games/runner", "-game", "a b.win", "", "say hi",
                                                     "tab\there", "plain"}));
    EXPECT_EQ(Text(g_GameFilePath), "a b.win");
}
} // namespace
