// The built runner, run as a player or the editor runs it, on games that mkgame makes in a
// scratch folder. The runner's working folder, home and data folders are the scratch folder, and
// no display is offered, so message boxes go to standard error.

#include "support/ChildProcess.h"
#include "support/GameFileReader.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;

// The game of the description and its one code file, built by mkgame as scratch/<name>.win from the
// folder scratch/<name>.
fs::path BuildCodeGame(const fs::path& scratch, const std::string& name, const std::string& description,
                       const std::string& code)
{
    const fs::path folder = scratch / name;
    fs::create_directories(folder);
    WriteText(folder / "game.json", description);
    WriteText(folder / "code.zasm", code);
    const fs::path game = scratch / (name + ".win");
    BuildGame(folder, game, scratch);
    return game;
}

// A game whose global initialisation runs the code, which names its entry "init".
fs::path BuildInitGame(const fs::path& scratch, const std::string& name, const std::string& code,
                       const std::string& moreDescription = "")
{
    return BuildCodeGame(scratch, name,
                         "{" + moreDescription + R"("settings": {"name": ")" + name +
                             R"("}, "code": ["code.zasm"], "globalInit": ["init"]})",
                         code);
}

// A game whose global initialisation shows the message (through the named function). A function
// that names nothing is left for the engine to refuse: mkgame would refuse it first.
fs::path MakeGame(const fs::path& scratch, const std::string& name, const std::string& message,
                  const std::string& function = "show_debug_message")
{
    const std::string verify = function == "show_debug_message" ? "" : R"("verify": false, )";
    return BuildInitGame(scratch, name,
                         ".code init\n"
                         "    push.s \"" +
                             message +
                             "\"\n"
                             "    conv.s.v\n"
                             "    call.i " +
                             function +
                             ", 1\n"
                             "    popz.v\n"
                             "    exit.i\n",
                         verify);
}

const char* const kSchedulerSet = "Setting scheduler resolution to 1\n";
const char* const kSchedulerUnset = "Unsetting previous scheduler resolution of 1\n";

TEST(Runner, ShowsTheStartStagesInOrderOnTheDebugOutput)
{
    TempDir temp;
    const fs::path game = MakeGame(temp.Path(), "stages", "hello");
    const fs::path log = temp.Path() / "debug.log";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-game", game.string(), "-headless", "-debugoutput", log.string()}, temp.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> stages = {
        "Create Error Form\n",
        "*     Kiko Games Runner v",
        "RunnerLoadGame: " + game.string() + "\n",
        "Loaded File " + game.string() + "(",
        "IFF wad found\n",
        "Get Resolution\n",
        "InitZVLFunctions\nHighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc.."
        "Time.."
        "DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders..Kiko..Multiplayer..Fini\n",
        "Create Window\n",
        // Without a display the device is made when the game first draws, which this one never does.
        "Init Graphics\nGR_Init() (OpenGL 4.5)\nBackground_InitTextures()\nSprite_InitTextures()\n",
        "IO Init\nProcess Messages\nSplash!\nStart Frame\nPart Create Textures\nDebug Init Remote Interface\nVM Init\n",
        "Create Load Form\nDo The Work\nLoadGameData()\n",
        "Process Chunk: GEN8",
        // The audio system starts between these two: without a sound card it says that it plays on
        // the null device.
        "PrepareGame()\n",
        "Extension_Prepare() \nScript_Prepare() \n",
        "hello\n",
        "TimeLine_Prepare() \n",
        "Finished PrepareGame() \nRun_Start\n",
    };
    EXPECT_TRUE(InOrder(run.out, stages));
    // The game's own output goes to the output console, which the debug output file does not hold.
    std::vector<std::string> logged = stages;
    std::erase(logged, "hello\n");
    EXPECT_TRUE(InOrder(ReadText(log), logged)) << "the debug output file holds what the debug console wrote";
    EXPECT_EQ(ReadText(log).find("hello\n"), std::string::npos);
}

// Without a display the graphics device is made when something first needs it: a game that never
// draws starts no renderer and loads no OpenGL library (the loader's own report says which it
// loaded), and one that draws, or asks what the device can do, gets it in time.
TEST(Runner, WithoutADisplayTheDeviceIsMadeWhenFirstNeeded)
{
    const char* const kDraws = ".code draws\n"
                               "    push.i 255\n    conv.i.v\n    call.i draw_set_colour, 1\n    popz.v\n"
                               "    push.i 0\n    conv.i.v\n    push.i 9\n    conv.i.v\n    push.i 9\n    conv.i.v\n"
                               "    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
                               "    call.i draw_rectangle, 5\n    popz.v\n"
                               "    push.i 4\n    conv.i.v\n    push.i 4\n    conv.i.v\n"
                               "    call.i draw_getpixel, 2\n    call.i show_debug_message, 1\n    popz.v\n"
                               "    call.i game_end, 0\n    popz.v\n    exit.i\n";
    const char* const kReadsAntiAliasing = ".code draws\n"
                                           "    push.v builtin.display_aa\n    popz.v\n"
                                           "    call.i game_end, 0\n    popz.v\n    exit.i\n";
    const char* const kEndsAtOnce = ".code draws\n    call.i game_end, 0\n    popz.v\n    exit.i\n";
    const struct {
        const char* name;
        const char* code;
        const char* event;
        const char* printed;
        bool device;
    } cases[] = {
        {"draws", kDraws, "Draw", "255\n", true},
        {"reads_aa", kReadsAntiAliasing, "Create", nullptr, true},
        {"never_draws", kEndsAtOnce, "Create", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path game = BuildCodeGame(temp.Path(), c.name,
                                            std::string(R"({"settings": {"name": "Device", "rooms": [0], "fps": 1000},
            "code": ["code.zasm"],
            "objects": [{"name": "obj_only", "events": [{"type": ")") +
                                                c.event + R"(", "code": "draws"}]}],
            "rooms": [{"name": "rm_only", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": "obj_only"}]}]})",
                                            c.code);
        const RunResult run =
            RunProgram(ZV_ZORVANE_PATH, {"-game", game.string(), "-debugoutput", (temp.Path() / "debug.log").string()},
                       temp.Path(), {"LD_DEBUG=files"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("Graphics: OpenGL 4.5 (") != std::string::npos, c.device) << run.out;
        EXPECT_EQ(run.err.find("file=libepoxy.so") != std::string::npos, c.device) << run.err;
        if (c.printed != nullptr) {
            EXPECT_NE(run.out.find(c.printed), std::string::npos) << run.out;
        }
    }
}

// By default standard output holds the game's own lines; -verbose adds the engine's, but not the
// start stages, which only the debug output shows.
TEST(Runner, ByDefaultStandardOutputHoldsTheGamesOwnLines)
{
    TempDir temp;
    const fs::path game = MakeGame(temp.Path(), "quiet", "hello");
    // No sound, so that a machine without a sound card says nothing of it.
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-noaudio", "-game", game.string(), "-headless"}, temp.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "hello\n");
    EXPECT_EQ(run.err, "");
}

TEST(Runner, WithoutTheDebugOutputTheStagesStayOffStandardOutput)
{
    TempDir temp;
    const fs::path game = MakeGame(temp.Path(), "quiet", "hello");
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-verbose", "-game", game.string(), "-headless"}, temp.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Create Error Form"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Get Resolution"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.starts_with(kSchedulerSet)) << run.out;
    EXPECT_TRUE(InOrder(run.out, {"hello\n", "Script_Free called with 0 and global 1\n", kSchedulerUnset}));
    EXPECT_TRUE(run.out.ends_with(kSchedulerUnset)) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(Runner, TheDemoGreetsStartsItsTitleAndEndsItselfAfterTheFramesAsked)
{
    TempDir temp;
    const fs::path game = temp.Path() / "demo.win";
    BuildGame(ZV_DEMO_DIR, game, temp.Path());
    ASSERT_FALSE(HasFailure());
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "without a window");
        std::vector<std::string> args = {"-game", game.string()};
        if (headless)
            args.push_back("-headless");
        else
            args.insert(args.end(), {"-frames", "30"});
        const RunResult run = RunProgram(ZV_ZORVANE_PATH, args, temp.Path());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::string greeting = "Hello from the Zorvane demo!\n";
        const size_t at = run.out.find(greeting);
        EXPECT_NE(at, std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(greeting, at + 1), std::string::npos) << "the global initialisation runs once";
        EXPECT_TRUE(InOrder(run.out, {greeting, "Room rm_title\n"})) << run.out;
        // The frames are counted in the main loop, which a headless run does not enter.
        const std::string summary = "Demo over after 30 frames: score 0, lives 3, high score 0\n";
        if (headless) {
            EXPECT_EQ(run.out.find("Demo over"), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_TRUE(InOrder(run.out, {greeting, summary, "Rooms visited: title\n"})) << run.out;
        }
    }
}

// A game that cannot be found or opened ends with exit code 2 and a pointer to "--help"; one that cannot be
// loaded with exit code 1. Either way the player is told which file and why, and no game code runs.
TEST(Runner, GamesThatCannotBeRunSayWhyAndEndWithAnErrorCode)
{
    TempDir temp;
    const fs::path good = MakeGame(temp.Path(), "good", "hello");
    const fs::path unresolved = MakeGame(temp.Path(), "unresolved", "hello", "no_such_function");
    const std::vector<uint8_t> bytes = ReadBytes(good);

    const fs::path missing = temp.Path() / "missing.win";
    const fs::path gameFolder = temp.Path() / "built";
    fs::create_directories(gameFolder);
    fs::copy_file(good, gameFolder / "data.win");

    std::vector<uint8_t> wrongLength = bytes;
    wrongLength[4] ^= 1;
    uint32_t announced = 0;
    std::memcpy(&announced, wrongLength.data() + 4, 4);
    announced += 8;
    const fs::path wrongLengthFile = temp.Path() / "length.win";
    WriteBytes(wrongLengthFile, wrongLength);

    const fs::path tinyFile = temp.Path() / "tiny.win";
    WriteBytes(tinyFile, {'F', 'O', 'R'});
    const fs::path emptyFile = temp.Path() / "empty.win";
    WriteBytes(emptyFile, {});
    const fs::path textFile = temp.Path() / "notes.txt";
    WriteText(textFile, "these are not the bytes of a game\n");
    // A pipe with no writer: opening it to look would wait for ever.
    const fs::path pipeFile = temp.Path() / "pipe.win";
    ASSERT_EQ(mkfifo(pipeFile.c_str(), 0600), 0);
    // Sparse: larger than a game file may be without taking the disk space.
    const fs::path hugeFile = temp.Path() / "huge.win";
    WriteBytes(hugeFile, bytes);
    fs::resize_file(hugeFile, uintmax_t{1} << 31);

    const GameFileReader reader(bytes);
    ASSERT_TRUE(reader.Has("OPTN") && reader.Has("GEN8"));
    std::vector<uint8_t> unknownTag = bytes;
    const size_t options = reader.Get("OPTN").body - 8;
    std::memcpy(unknownTag.data() + options, "ZZZZ", 4);
    const fs::path unknownTagFile = temp.Path() / "unknown.win";
    WriteBytes(unknownTagFile, unknownTag);

    std::vector<uint8_t> chunkPastEnd = bytes;
    const size_t general = reader.Get("GEN8").body - 8;
    const uint32_t huge = 0x7FFFFFF0;
    std::memcpy(chunkPastEnd.data() + general + 4, &huge, 4);
    const fs::path chunkPastEndFile = temp.Path() / "pastend.win";
    WriteBytes(chunkPastEndFile, chunkPastEnd);

    // A window width no texture can hold.
    std::vector<uint8_t> hugeWindow = bytes;
    const uint32_t hugeWidth = 0xFFFFFFF0;
    std::memcpy(hugeWindow.data() + reader.Get("GEN8").body + 60, &hugeWidth, 4);
    const fs::path hugeWindowFile = temp.Path() / "window.win";
    WriteBytes(hugeWindowFile, hugeWindow);

    // A variable whose name lies outside the file: the code's own reader refuses it.
    const fs::path variableGame = BuildInitGame(temp.Path(), "variable",
                                                ".code init\n"
                                                "    push.i 1\n"
                                                "    conv.i.v\n"
                                                "    pop.v.v global.count\n"
                                                "    exit.i\n");
    std::vector<uint8_t> badVariable = ReadBytes(variableGame);
    const size_t firstVariableName = GameFileReader(badVariable).Get("VARI").body + 12;
    uint32_t nameOffset = 0;
    std::memcpy(&nameOffset, badVariable.data() + firstVariableName, 4);
    ASSERT_NE(nameOffset, 0u) << "the game's first variable has a name";
    const uint32_t outside = 0xFFFFFFFF;
    std::memcpy(badVariable.data() + firstVariableName, &outside, 4);
    const fs::path badVariableFile = temp.Path() / "badvariable.win";
    WriteBytes(badVariableFile, badVariable);
    const std::string badVariableReason = "chunk VARI: the variable name at offset 4294967295 does not lie in the file";

    // No game to play: the reason and a pointer to the options, never the whole usage.
    const std::string helpPointer = "zorvane: \"zorvane --help\" lists the options\n";
    const std::string notAGame = " is not a game data file: ";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> out; // in this order on standard output with -verbose; nothing there without
        std::vector<std::string> err; // in this order on standard error
    };
    const Case cases[] = {
        {"missing file",
         {"-game", missing.string(), "-headless"},
         2,
         {kSchedulerSet, kSchedulerUnset},
         {"zorvane: cannot open the game file " + missing.string() + ": it does not exist\n", helpPointer}},
        {"folder", {"-game", temp.Path().string()}, 2, {}, {": it is a folder, not a file\n", helpPointer}},
        {"folder of a game",
         {"-game", gameFolder.string()},
         2,
         {},
         {": it is a folder, not a file (to play the game in it: -game " + (gameFolder / "data.win").string() + ")\n",
          helpPointer}},
        {"no game file and no dialog",
         {"-headless"},
         2,
         {kSchedulerSet, kSchedulerUnset},
         {"zorvane: no game to play: there is no \"data.win\" beside the program and no -game FILE\n", helpPointer}},
        {"a game file given without -game",
         {good.string()},
         2,
         {},
         {"zorvane: not a runner option, left for the game (parameter_string): " + good.string() +
              " (to play it: -game " + good.string() + ")\n",
          "no game to play", helpPointer}},
        {"-game written with a capital",
         {"-Game", good.string()},
         2,
         {},
         {"zorvane: not a runner option, left for the game (parameter_string): -Game " + good.string() +
              " (options match exactly: -game)\n",
          "no game to play", helpPointer}},
        {"-game followed by an option",
         {"-game", "-headless"},
         2,
         {},
         {"zorvane: -game takes -headless as its FILE (the value comes right after the option)\n",
          "zorvane: cannot open the game file " + (temp.Path() / "-headless").string() + ": it does not exist\n",
          helpPointer}},
        {"-game without its file",
         {"-game"},
         2,
         {},
         {"zorvane: -game needs FILE after it\n", "zorvane: no game to play", helpPointer}},
        {"length word not the file size",
         {"-game", wrongLengthFile.string(), "-headless"},
         1,
         {},
         {wrongLengthFile.string() + notAGame + "its header announces " + std::to_string(announced) +
          " bytes but the file holds " + std::to_string(bytes.size()) + " (truncated or damaged)\n"}},
        {"file shorter than a header",
         {"-game", tinyFile.string(), "-headless"},
         1,
         {},
         {tinyFile.string() + notAGame + "it holds 3 bytes, too few for a \"FORM\" header\n"}},
        {"device",
         {"-game", "/dev/null"},
         2,
         {},
         {": it is not a regular file (a device, a pipe or a socket)\n", helpPointer}},
        {"pipe",
         {"-game", pipeFile.string()},
         2,
         {},
         {": it is not a regular file (a device, a pipe or a socket)\n", helpPointer}},
        {"file too large",
         {"-game", hugeFile.string()},
         2,
         {},
         {"zorvane: cannot open the game file " + hugeFile.string() +
              ": it holds 2147483648 bytes, more than a game file may (2147483646)\n",
          helpPointer}},
        {"empty file", {"-game", emptyFile.string()}, 1, {}, {emptyFile.string() + notAGame + "it is empty\n"}},
        {"text file",
         {"-game", textFile.string()},
         1,
         {},
         {textFile.string() + notAGame + "it is not a \"FORM\" container\n"}},
        {"chunk running past the end",
         {"-game", chunkPastEndFile.string(), "-headless"},
         1,
         {"Error on load\n"},
         {"zorvane: cannot load the game " + chunkPastEndFile.string() + ": "}},
        {"window larger than a texture",
         {"-game", hugeWindowFile.string(), "-headless"},
         1,
         {"Error on load\nChunk GEN8: window width 4294967280 in the general settings is out of range (0 to 16384)\n"},
         {"zorvane: cannot load the game " + hugeWindowFile.string() + ": "}},
        {"function name that names nothing",
         {"-game", unresolved.string(), "-headless"},
         1,
         {"Error on load\nUnable to find function no_such_function\n", "Failed to load the game\n", kSchedulerUnset},
         {"zorvane: cannot load the game " + unresolved.string() + ": Unable to find function no_such_function\n"}},
        {"unknown chunk tag",
         {"-game", unknownTagFile.string(), "-headless"},
         1,
         {"unknown Chunk ZZZZ:1515870810\n", "Failed to load the game\n", kSchedulerUnset},
         {"zorvane: cannot load the game " + unknownTagFile.string() + ": unknown chunk ZZZZ\n"}},
        {"variable name outside the file",
         {"-game", badVariableFile.string(), "-headless"},
         1,
         {"Error on load\nChunk VARI: the variable name at offset 4294967295 does not lie in the file\n"},
         {"zorvane: cannot load the game " + badVariableFile.string() +
          ": its code could not be read: " + badVariableReason + "\n"}},
    };
    for (const Case& c : cases) {
        for (bool verbose : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (verbose ? ", verbose" : ""));
            std::vector<std::string> args = c.args;
            if (verbose)
                args.insert(args.begin(), "-verbose");
            const RunResult run = RunProgram(ZV_ZORVANE_PATH, args, temp.Path());
            EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
            if (verbose)
                EXPECT_TRUE(InOrder(run.out, c.out));
            else
                EXPECT_EQ(run.out, "") << "the reason is on standard error alone";
            EXPECT_TRUE(InOrder(run.err, c.err));
            if (c.exitCode == 1) { // a file that is no game: one line says why
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            }
            if (c.exitCode == 2) {
                EXPECT_TRUE(run.err.ends_with(helpPointer)) << run.err;
                EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
                // One line for each expected piece: the box's text is not printed besides.
                EXPECT_EQ(static_cast<size_t>(std::count(run.err.begin(), run.err.end(), '\n')), c.err.size())
                    << run.err;
            }
            EXPECT_EQ(run.out.find("hello\n"), std::string::npos) << "no global initialisation runs";
            EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << "a load problem is not reported as a script error";
        }
    }
}

// "--help" prints the usage and plays nothing; options the runner does not know are reported and
// the game still plays.
TEST(Runner, HelpAndUnknownOptions)
{
    TempDir temp;
    const fs::path good = MakeGame(temp.Path(), "good", "hello");
    for (const char* help : {"--help", "-h", "-help"}) {
        SCOPED_TRACE(help);
        const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-game", good.string(), help}, temp.Path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.starts_with("usage: zorvane [-game FILE] [options]\n")) << run.out;
        EXPECT_NE(run.out.find("Exit codes:"), std::string::npos);
        EXPECT_EQ(run.out.find("hello"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    // An unknown option is told with the plain arguments after it, most likely its values; the
    // runner's own options around them are read as ever.
    const RunResult run = RunProgram(
        ZV_ZORVANE_PATH,
        {"extra", "-game", good.string(), "-fullscreen", "level3", "4", "-shot", "-headless", "-frames", "9"},
        temp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("hello\n"), std::string::npos);
    const std::string left = "zorvane: not a runner option, left for the game (parameter_string): ";
    EXPECT_EQ(run.err, left + "extra\n" + left + "-fullscreen level3 4\n" + left + "-shot\n" + left + "-frames 9\n");
}

// The runner's own limits take whole numbers: anything else is told and leaves the limit as it was,
// never a limit of 0 that would refuse every file.
TEST(Runner, LimitOptionsThatAreNoNumbersAreToldAndIgnored)
{
    TempDir temp;
    // Writes a small file and reads it back: a file limit of 0 MiB would refuse it.
    const fs::path game = BuildInitGame(temp.Path(), "limits",
                                        ".code init\n"
                                        "    push.s \"x.ini\"\n"
                                        "    conv.s.v\n"
                                        "    call.i ini_open, 1\n"
                                        "    popz.v\n"
                                        "    push.s \"kept\"\n"
                                        "    conv.s.v\n"
                                        "    push.s \"k\"\n"
                                        "    conv.s.v\n"
                                        "    push.s \"s\"\n"
                                        "    conv.s.v\n"
                                        "    call.i ini_write_string, 3\n"
                                        "    popz.v\n"
                                        "    call.i ini_close, 0\n"
                                        "    popz.v\n"
                                        "    push.s \"x.ini\"\n"
                                        "    conv.s.v\n"
                                        "    call.i ini_open, 1\n"
                                        "    popz.v\n"
                                        "    push.s \"missing\"\n"
                                        "    conv.s.v\n"
                                        "    push.s \"k\"\n"
                                        "    conv.s.v\n"
                                        "    push.s \"s\"\n"
                                        "    conv.s.v\n"
                                        "    call.i ini_read_string, 3\n"
                                        "    call.i show_debug_message, 1\n"
                                        "    popz.v\n"
                                        "    call.i ini_close, 0\n"
                                        "    popz.v\n"
                                        "    exit.i\n");
    const RunResult run = RunProgram(
        ZV_ZORVANE_PATH,
        {"-game", game.string(), "-headless", "-filelimit", "abc", "-unziplimit", "-1", "-httptimeout", "5s"},
        temp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "kept\n");
    EXPECT_EQ(run.err, "zorvane: -filelimit takes a whole number, not \"abc\"; the option is ignored\n"
                       "zorvane: -unziplimit takes a whole number, not \"-1\"; the option is ignored\n"
                       "zorvane: -httptimeout takes a whole number, not \"5s\"; the option is ignored\n");
}

// A file that an option names and that cannot be opened is named on standard error once, with the
// reason; the game plays all the same. A file that opens says nothing.
TEST(Runner, OptionFilesThatCannotBeOpenedAreNamedOnceAndTheGamePlays)
{
    TempDir temp;
    const fs::path game = MakeGame(temp.Path(), "files", "hello");
    const fs::path saveArea = temp.Path() / "data" / "files";
    fs::create_directories(saveArea / "taken.rec");
    const std::string missing = (temp.Path() / "missing").string();
    const std::string notFound = " (No such file or directory); its lines are not kept\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-record", "/proc/input.rec"},
         "zorvane: -record /proc/input.rec: a game writes files only in its save area (" + saveArea.string() +
             "/); nothing is recorded\n"},
        {{"-record", "taken.rec"},
         "zorvane: -record taken.rec: cannot open " + (saveArea / "taken.rec").string() +
             " (a folder has that name); nothing is recorded\n"},
        {{"-playback", "none.rec"},
         "zorvane: -playback none.rec: no such file beside the game (" + temp.Path().string() +
             "/) or in its save area (" + saveArea.string() +
             "/), the places a game reads from; the game plays on live input\n"},
        {{"-output", missing + "/output.txt"},
         "zorvane: cannot write the log file " + missing + "/output.txt" + notFound},
        {{"-debugoutput", missing + "/debug.txt"},
         "zorvane: cannot write the log file " + missing + "/debug.txt" + notFound},
        {{"-record", "kept.rec"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"-game", game.string(), "-headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = RunProgram(ZV_ZORVANE_PATH, args, temp.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("hello\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_TRUE(fs::is_regular_file(saveArea / "kept.rec")) << "a recording goes to the save area";
}

TEST(Runner, ExitNamesTheGameOfASecondPass)
{
    TempDir temp;
    const fs::path first = MakeGame(temp.Path(), "first", "first game");
    const fs::path second = MakeGame(temp.Path(), "second", "second game");
    const fs::path log = temp.Path() / "debug.log";
    const RunResult run = RunProgram(
        ZV_ZORVANE_PATH, {"-game", first.string(), "-exit", second.string(), "-headless", "-debugoutput", log.string()},
        temp.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"RunnerLoadGame: " + first.string() + "\n", "first game\n", "Run_Start\n",
                                  "RunnerLoadGame: " + second.string() + "\n", "second game\n", "Run_Start\n",
                                  kSchedulerUnset}));
    size_t passes = 0;
    for (size_t at = run.out.find("RunnerLoadGame: "); at != std::string::npos;
         at = run.out.find("RunnerLoadGame: ", at + 1))
        ++passes;
    EXPECT_EQ(passes, 2u) << "the second pass has no further relaunch";
}

TEST(Runner, AGameBesideTheProgramIsUsedUnlessGameNamesAnother)
{
    TempDir temp;
    const fs::path game = MakeGame(temp.Path(), "named", "named game");
    const fs::path program = temp.Path() / "bin" / "zorvane";
    fs::create_directories(program.parent_path());
    fs::copy_file(ZV_ZORVANE_PATH, program);
    fs::copy_file(MakeGame(temp.Path(), "beside", "beside game"), program.parent_path() / "data.win");
    const fs::path log = temp.Path() / "debug.log";

    const RunResult beside = RunProgram(program.c_str(), {"-headless", "-debugoutput", log.string()}, temp.Path());
    EXPECT_EQ(beside.exitCode, 0) << beside.out << beside.err;
    EXPECT_TRUE(InOrder(beside.out,
                        {"RunnerLoadGame: " + (program.parent_path() / "data.win").string() + "\n", "beside game\n"}));

    const RunResult named =
        RunProgram(program.c_str(), {"-game", game.string(), "-headless", "-debugoutput", log.string()}, temp.Path());
    EXPECT_EQ(named.exitCode, 0) << named.out << named.err;
    EXPECT_TRUE(InOrder(named.out, {"RunnerLoadGame: " + game.string() + "\n", "named game\n"}));
    EXPECT_EQ(named.out.find("beside game"), std::string::npos);
}

TEST(Runner, APhysicsRoomWithoutThePhysicsModuleSaysWhyAndGoesOn)
{
    TempDir temp;
    const fs::path game =
        BuildCodeGame(temp.Path(), "physics", R"({"settings": {"name": "physics", "rooms": [0]}, "code": ["code.zasm"],
        "rooms": [{"name": "rm", "physics": true, "pixelsToMetres": 0.1, "creationCode": "room_start"}]})",
                      ".code room_start\n"
                      "    push.s \"room started\"\n"
                      "    conv.s.v\n"
                      "    call.i show_debug_message, 1\n"
                      "    popz.v\n"
                      "    call.i game_end, 0\n"
                      "    popz.v\n"
                      "    exit.i\n");
    ASSERT_FALSE(HasFailure());
    const std::string missing = "The physics world cannot be made: the module zorvane_physics.so is not installed";
    const fs::path log = temp.Path() / "debug.log";

    // The build's own program finds the module; a copy alone in a folder does not.
    const RunResult built =
        RunProgram(ZV_ZORVANE_PATH, {"-game", game.string(), "-headless", "-debugoutput", log.string()}, temp.Path());
    EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_NE(built.out.find("room started\n"), std::string::npos) << built.out;
    EXPECT_EQ(built.out.find(missing), std::string::npos) << built.out;

    const fs::path program = temp.Path() / "bin" / "zorvane";
    fs::create_directories(program.parent_path());
    fs::copy_file(ZV_ZORVANE_PATH, program);
    const RunResult alone =
        RunProgram(program.c_str(), {"-game", game.string(), "-headless", "-debugoutput", log.string()}, temp.Path());
    EXPECT_EQ(alone.exitCode, 0) << alone.out << alone.err;
    EXPECT_TRUE(InOrder(alone.out, {missing, "room started\n"})) << alone.out;
}

// Drawing, making a font at run time and writing a GIF each load their area's module when first asked: the build's
// program finds it, and a copy alone in a folder says which module is missing and plays on without it.
TEST(Runner, AnAreaWithoutItsModuleSaysWhyAndTheGameGoesOn)
{
    const std::string kPrintAndEnd = "    push.s \"went on\"\n    conv.s.v\n    call.i show_debug_message, 1\n"
                                     "    popz.v\n    call.i game_end, 0\n    popz.v\n    exit.i\n";
    const struct {
        const char* name;
        const char* event;
        const char* extra; // more of the game's description
        std::string code;  // before the line that says the game went on
        const char* missing;
    } cases[] = {
        {"draws", "Draw", "",
         "    push.i 0\n    conv.i.v\n    push.i 9\n    conv.i.v\n    push.i 9\n    conv.i.v\n"
         "    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n    call.i draw_rectangle, 5\n    popz.v\n",
         "The graphics device could not be made: the module zorvane_gl.so is not installed"},
        {"adds_font", "Create", "",
         "    push.i 127\n    conv.i.v\n    push.i 32\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
         "    push.i 0\n    conv.i.v\n    push.i 20\n    conv.i.v\n    push.s \"DejaVuSans.ttf\"\n    conv.s.v\n"
         "    call.i font_add, 6\n    popz.v\n",
         "Fonts cannot be made at run time: the module zorvane_freetype.so is not installed"},
        {"writes_gif", "Create", "",
         "    push.i 8\n    conv.i.v\n    push.i 8\n    conv.i.v\n    call.i gif_open, 2\n    popz.v\n",
         "GIF images cannot be written: the module zorvane_codecs.so is not installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path game = BuildCodeGame(
            temp.Path(), c.name,
            std::string(R"({"settings": {"name": "modules", "rooms": [0], "fps": 1000}, "code": ["code.zasm"], )") +
                c.extra + R"("objects": [{"name": "obj_only", "events": [{"type": ")" + c.event +
                R"(", "code": "go"}]}],
            "rooms": [{"name": "rm", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": "obj_only"}]}]})",
            ".code go\n" + c.code + kPrintAndEnd);
        ASSERT_TRUE(fs::exists(game));
        const fs::path log = temp.Path() / "debug.log";
        const std::vector<std::string> args = {"-game", game.string(), "-debugoutput", log.string()};

        const RunResult built = RunProgram(ZV_ZORVANE_PATH, args, temp.Path());
        EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
        EXPECT_NE(built.out.find("went on\n"), std::string::npos) << built.out;
        EXPECT_EQ(built.out.find(c.missing), std::string::npos) << built.out;

        const fs::path program = temp.Path() / "bin" / "zorvane";
        fs::create_directories(program.parent_path());
        fs::copy_file(ZV_ZORVANE_PATH, program);
        const RunResult alone = RunProgram(program.c_str(), args, temp.Path());
        EXPECT_EQ(alone.exitCode, 0) << alone.out << alone.err;
        EXPECT_TRUE(InOrder(alone.out, {c.missing, "went on\n"})) << alone.out;
    }
}

// A game that draws nothing, plays no sound, makes no font and reads no GIF, JPEG or packed page
// loads none of the libraries that only some games need (the loader's own report says which it loaded).
TEST(Runner, AGameThatUsesNoAreaLoadsNoOptionalLibrary)
{
    TempDir temp;
    const fs::path game = MakeGame(temp.Path(), "plain", "hello");
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string()}, temp.Path(), {"LD_DEBUG=files"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_NE(run.err.find("file=libc.so"), std::string::npos) << "the loader reports what it loads: " << run.err;
    for (const char* library :
         {"libepoxy", "libGL", "libEGL", "libSDL2", "libvorbis", "libogg", "libfreetype", "libcurl", "libssl", "libgst",
          "libbox2d", "libzip", "libvkd3d", "libgif", "libjpeg", "libbz2", "zorvane_"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(run.err.find(std::string("file=") + library), std::string::npos);
        EXPECT_EQ(run.err.find(std::string("/") + library), std::string::npos);
    }
}
} // namespace

TEST(Runner, ProfileDumpWritesItsSummaryAtTheEnd)
{
    TempDir temp;
    // The profiler runs in games that leave the debugger on. An older game (as profile_dump is) run
    // with "-debug" starts no debugger server, so nothing waits for an editor.
    const fs::path game = temp.Path() / "profiled.win";
    BuildGame(fs::path(ZV_GAME_TESTS_DIR) / "profile_dump", game, temp.Path());
    ASSERT_FALSE(HasFailure());
    const fs::path dump = temp.Path() / "profile.txt";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH,
                   {"-debug", "-game", game.string(), "-headless", "-profiledump", dump.string(), "60"}, temp.Path());
    EXPECT_EQ(run.out.find("Start debug server"), std::string::npos) << run.out;
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::ifstream in(dump);
    ASSERT_TRUE(in.is_open()) << "no dump at " << dump;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 8u);
    // The game and the platform's name, then the totals with their labels in a 30-wide column.
    const auto escape = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    const auto total = [&](std::string label, const char* number) {
        label.resize(30, ' ');
        return escape(label) + " " + number;
    };
    const std::string patterns[] = {
        escape(game.string()) + R"( \([A-Za-z0-9 ]+\))",
        "",
        total("Frame Count:", R"(\d+)"),
        total("Frame total ms:", R"(\d+)"),
        total("Average frame time(ms):", R"(\d+\.\d\d)"),
        total("Average step time(ms):", R"(\d+\.\d\d)"),
        "",
        R"(CALL {46} MS/FRAME {5}MS/CALL {6}CALLS/FRAME)",
    };
    for (size_t i = 0; i < std::size(patterns); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i]))) << "line " << i + 1 << ": " << lines[i];
    // Every further line is a call entry: a 50-wide name and three numbers.
    for (size_t i = std::size(patterns); i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(.{50} \d+\.\d{3} +\d+\.\d{3} +\d+\.\d{3})")))
            << "line " << i + 1 << ": " << lines[i];
}

TEST(Runner, ProfileDumpCountsTheFrameThatEndsTheGameAndNamesThisSystem)
{
    TempDir temp;
    const fs::path game = temp.Path() / "profile_dump.win";
    BuildGame(fs::path(ZV_GAME_TESTS_DIR) / "profile_dump", game, temp.Path());
    ASSERT_FALSE(HasFailure());
    const fs::path dump = temp.Path() / "prof.txt";
    const RunResult run = RunProgram(
        ZV_ZORVANE_PATH, {"-debug", "-game", game.string(), "-profiledump", dump.string(), "0"}, temp.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(InOrder(run.out, {"1\n", "2\n"})) << "the game ends in its second step";
    std::ifstream in(dump);
    ASSERT_TRUE(in.is_open()) << "no dump at " << dump;
    std::string first;
    std::string empty;
    std::string frames;
    std::getline(in, first);
    std::getline(in, empty);
    std::getline(in, frames);
    EXPECT_EQ(first, game.string() + " (Linux)");
    EXPECT_EQ(frames, "Frame Count:                   2");
}

// A dump that cannot be written, and a game whose settings turn the profiler off, are reported and
// end the run with exit code 1.
TEST(Runner, ProfileDumpThatWritesNothingSaysWhy)
{
    TempDir temp;
    const fs::path debugGame = temp.Path() / "profile_dump.win";
    BuildGame(fs::path(ZV_GAME_TESTS_DIR) / "profile_dump", debugGame, temp.Path());
    const fs::path releaseGame = MakeGame(temp.Path(), "release", "hello");
    ASSERT_FALSE(HasFailure());
    const fs::path unwritable = temp.Path() / "no_such_folder" / "prof.txt";

    const RunResult cannotWrite =
        RunProgram(ZV_ZORVANE_PATH, {"-debug", "-game", debugGame.string(), "-profiledump", unwritable.string(), "0"},
                   temp.Path());
    EXPECT_EQ(cannotWrite.exitCode, 1) << cannotWrite.out;
    EXPECT_EQ(cannotWrite.err,
              "zorvane: cannot write the profile dump to " + unwritable.string() + ": No such file or directory\n");

    const RunResult turnedOff =
        RunProgram(ZV_ZORVANE_PATH,
                   {"-game", releaseGame.string(), "-profiledump", (temp.Path() / "p.txt").string(), "0"}, temp.Path());
    EXPECT_EQ(turnedOff.exitCode, 1);
    EXPECT_NE(turnedOff.out.find("hello\n"), std::string::npos);
    EXPECT_EQ(
        turnedOff.err,
        "zorvane: -profiledump wrote nothing: this game file turns the debugger, and with it the profiler, off\n");
}

// A game that stops on an error ends with its reason as the last line of standard error: an
// uncaught run-time error with exit code 1, a fatal interpreter error with -1 (255).
TEST(Runner, AGameThatStopsOnAnErrorSaysWhyOnTheLastLineOfStandardError)
{
    TempDir temp;
    const fs::path uncaught = temp.Path() / "uncaught.win";
    BuildGame(fs::path(ZV_GAME_TESTS_DIR) / "error_room_creation", uncaught, temp.Path());
    const fs::path fatal = BuildCodeGame(temp.Path(), "fatal", R"({"settings": {"name": "Fatal", "rooms": [0]},
        "objects": [{"name": "obj", "events": [{"type": "Create", "code": "reads_nothing"}]}],
        "rooms": [{"name": "rm", "instances": [{"x": 0, "y": 0, "object": "obj"}]}]})",
                                         ".code reads_nothing\n    push.v self.nothing\n    popz.v\n    exit.i\n");
    ASSERT_FALSE(HasFailure());

    struct Case {
        fs::path game;
        int exitCode;
        std::string lastLine;
    };
    const Case cases[] = {
        {uncaught, 1, "zorvane: the game stopped on an uncaught error: Unexisting room number: 99\n"},
        {fatal, -1, "zorvane: the game stopped on a fatal error: Variable obj.nothing"}, // 255 to the shell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game.string());
        const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-game", c.game.string()}, temp.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        const size_t last = run.err.rfind('\n', run.err.size() - 2);
        EXPECT_TRUE(run.err.substr(last + 1).starts_with(c.lastLine)) << run.err;
    }
}
