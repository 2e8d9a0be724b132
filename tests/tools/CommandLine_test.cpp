// The mkgame and zasm executables, run as a user runs them, on folders made by the tests.

#include "support/ChildProcess.h"
#include "support/GameFileReader.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;

// Two entries in one file, written exactly as zasm -d prints them: four blanks of indent, no
// comments, no blank lines. BuildsAGameFromAFolder compares the disassembly with this text
// character by character, so an edit here must keep that form. The order counts too:
// zvl_Script_add becomes code entry 0 and point_ctor entry 1, the numbers the SCPT checks expect.
const char* const kScripts = ".code zvl_Script_add args=2\n"
                             "    push.v argument.#0\n"
                             "    ret.v\n"
                             ".code point_ctor args=2\n"
                             "    exit.i\n";

// Has no ".code" line, so the entry takes its name from the file: init.zasm gives "init", code
// entry 2 after the two of kScripts. The debug checks rely on its five instructions and on the
// call being the third, eight bytes of push and four of conversion after the start.
const char* const kInit = "    push.s \"hello\"\n"
                          "    conv.s.v\n"
                          "    call.i show_debug_message, 1\n"
                          "    popz.v\n"
                          "    exit.i\n";

// The positions in these lists are what the test checks. The null between the scripts keeps slot 1
// empty so that "Point" stays at index 2, and "add" gives no "code", so it is matched to
// zvl_Script_add by name. "debug" makes the build write data.kkdebug as well.
const char* const kCommandLineGameDescription = R"({
  "settings": {"name": "Demo", "displayName": "Demo Game", "width": 640, "height": 360,
               "flags": ["vsync", "cursor", "resizable"], "fps": 30, "rooms": [0], "gameId": 42},
  "options": {"windowColour": 255, "constants": {"VersionMajor": "1", "@@SleepMargin": "2"}},
  "languages": {"keys": ["hi"], "languages": [{"name": "English", "region": "GB", "strings": ["Hello"]}]},
  "code": ["scripts.zasm", "init.zasm"],
  "scripts": [{"name": "add"}, null, {"name": "Point", "code": "point_ctor", "constructor": true}],
  "globalInit": ["init"],
  "gameEnd": ["zvl_Script_add"],
  "features": ["fast"],
  "textures": [{"file": "page.bin", "flags": 1}],
  "textureEntries": [{"x": 0, "y": 0, "width": 16, "height": 16, "page": 0}],
  "variables": {"locals": 8},
  "rooms": [{"name": "rm_only"}],
  "debug": true
}
)";
} // namespace

// Builds one folder and checks the result in three ways: field by field with GameFileReader, as
// text through zasm -d, and through the debug symbols. The numeric offsets below are byte
// positions within a chunk's body, so a change of layout in mkgame shows up here as a wrong value
// at a fixed place.
TEST(MkGame, BuildsAGameFromAFolder)
{
    TempDir temp;
    const fs::path game = temp.Path() / "game";
    fs::create_directory(game);
    WriteText(game / "game.json", kCommandLineGameDescription);
    WriteText(game / "scripts.zasm", kScripts);
    WriteText(game / "init.zasm", kInit);
    WriteText(game / "page.bin", "PAGE");

    const ToolResult built = RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
    // Stops the test here on failure, since everything after it reads the files that the build
    // should have written; the tool's error text becomes the failure message.
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const fs::path output = game / "data.win";
    // The whole output line is compared, with the size taken from the finished file, so the byte
    // count that mkgame reports has to be the real one.
    EXPECT_EQ(built.out,
              "mkgame: wrote " + output.string() + " (" + std::to_string(fs::file_size(output)) + " bytes)\n");
    // The files are written under names of their own and take theirs once the whole build is done.
    EXPECT_FALSE(fs::exists(game / "data.win.partial"));
    EXPECT_FALSE(fs::exists(game / "data.kkdebug.partial"));

    const std::vector<uint8_t> bytes = ReadBytes(output);
    const GameFileReader r(bytes);
    std::string tags;
    for (const auto& chunk : r.Chunks())
        tags += chunk.tag + " ";
    // Compares the chunks in file order, so a chunk that is added, dropped or moved fails here
    // even if its contents are right. Every tag gets a trailing blank in the loop, hence the one
    // at the end.
    EXPECT_EQ(tags, "GEN8 OPTN LANG SCPT GLOB ZVEN ROOM TPAG CODE VARI FUNC STRG TXTR FEAT ");

    const uint32_t gen = r.Get("GEN8").body;
    EXPECT_EQ(r.U8(gen + 1), 17);
    EXPECT_EQ(r.U32(gen + 20), 42u);
    EXPECT_EQ(r.Text(r.U32(gen + 40)), "Demo");
    EXPECT_EQ(r.U32(gen + 60), 640u);
    // Three flags are named in the settings and three bits are set: 0x40 + 0x20 + 0x02 = 0x62. A
    // flag that was lost or added would change the sum.
    EXPECT_EQ(r.U32(gen + 68), 0x62u);
    EXPECT_EQ(r.Text(r.U32(gen + 100)), "Demo Game");
    EXPECT_EQ(r.U32(gen + 128), 1u);
    // The room order is stored inside GEN8 before this field, so the field moves by four bytes for
    // every room listed. With "rooms": [0] there is one entry, hence 172 + 4; a second room in the
    // order would make it 172 + 8.
    EXPECT_EQ(r.F32(gen + 172 + 4), 30.0f);

    const uint32_t options = r.Get("OPTN").body;
    EXPECT_EQ(r.U32(options + 20), 255u);
    // The constants follow their count as pairs of text references, name then value, four bytes
    // apiece. The first name is at 64 and its value at 68; the second name is at 72 and its value
    // at 76, which is why 76 reads "2", the value of @@SleepMargin.
    ASSERT_EQ(r.U32(options + 60), 2u);
    EXPECT_EQ(r.Text(r.U32(options + 64)), "VersionMajor");
    EXPECT_EQ(r.Text(r.U32(options + 76)), "2");

    const auto scripts = r.OffsetTable(r.Get("SCPT").body);
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(r.Text(r.U32(scripts[0])), "add");
    // Holds the index of the script's code entry: zvl_Script_add is the first entry assembled, so
    // 0.
    EXPECT_EQ(r.U32(scripts[0] + 4), 0u);
    // The null in the "scripts" list is written as offset 0 and still takes its slot; without it
    // "Point" would move from index 2 to 1. Offset 0 must not be followed as if an entry were
    // there.
    EXPECT_EQ(scripts[1], 0u);
    // Code entry 1, point_ctor, with the top bit set because the script is marked as a
    // constructor: 0x80000000 + 1.
    EXPECT_EQ(r.U32(scripts[2] + 4), 0x80000001u);
    // The word after the count is a code entry index. "init" is 2, after the two entries of
    // scripts.zasm, while "gameEnd" names zvl_Script_add and so gives 0 in ZVEN on the next line.
    EXPECT_EQ(r.U32(r.Get("GLOB").body + 4), 2u);
    EXPECT_EQ(r.U32(r.Get("ZVEN").body + 4), 0u);
    const auto pages = r.OffsetTable(r.Get("TXTR").body);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(r.U32(pages[0]), 1u);
    // The page's bytes are copied from page.bin without being decoded, so four letters do for an
    // image here. Just the first four characters are compared, because the blob is no text and
    // need not end where the reader stops.
    EXPECT_EQ(r.Text(r.U32(pages[0] + 12)).substr(0, 4), "PAGE");
    EXPECT_EQ(r.I16(r.OffsetTable(r.Get("TPAG").body)[0] + 14), 16);
    EXPECT_EQ(r.Variables(true).locals, 8u);

    // zasm reads the code back with its names.
    const ToolResult listing = RunTool(ZV_ZASM_PATH, {"-d", output.string()}, temp.Path());
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    // The entries come back in index order and word for word as they were written. The ".code
    // init" line is added here because kInit leaves it out and zasm prints a header for each named
    // entry.
    EXPECT_EQ(listing.out, std::string(kScripts) + ".code init\n" + kInit);

    // The debug symbols map each instruction to its line of the source file, whose name a "#line"
    // before the text carries (the engine reads it one character into the line after a newline).
    const std::vector<uint8_t> debug = ReadBytes(game / "data.kkdebug");
    const GameFileReader d(debug);
    const uint32_t dbgi = d.Get("DBGI").body;
    // One entry for each of the three code entries, in the same order as in the game file.
    ASSERT_EQ(d.U32(dbgi), 3u);
    // After the count come three index words, one for each code entry, then one more word, then
    // the offsets of the tables. The word at dbgi + 12 is the third index, that of init, and it
    // selects an offset from the list starting at dbgi + 20. An index of 2, for example, would be
    // read from dbgi + 28.
    const uint32_t initTable = d.U32(dbgi + 4 + 4 * 3 + 4 + 4 * d.U32(dbgi + 12));
    // The SCPT chunk of the symbols holds source files, in the order of the "code" list. Its count
    // is at the start of the body, scripts.zasm's offset at 4 and init.zasm's at 8; that offset
    // leads to a reference, which leads to the text.
    const std::string source = d.Text(d.U32(d.U32(d.Get("SCPT").body + 8)));
    // The added line begins with ';', so to the assembler it would be a comment, and the source
    // itself follows unchanged.
    EXPECT_EQ(source, std::string("\n;#line init.zasm 0\n") + kInit);
    // Counts words, not instructions: five instructions with two words each, the instruction's
    // byte position and its place in the source text, make 10.
    ASSERT_EQ(d.U32(initTable), 10u);
    // Past the count (4) and two pairs of eight bytes (16) lies the third pair, that of the call.
    // Its first word is the byte position in the code: 8 for push.s with its operand plus 4 for
    // conv.s.v gives 12.
    EXPECT_EQ(d.U32(initTable + 4 + 16), 12u) << "the call follows an eight-byte push and its conversion";
    // The second word of the pair is a character position in the stored text, counted with the
    // "#line" prefix included, so it has to be applied to source and not to kInit.
    EXPECT_EQ(source.substr(d.U32(initTable + 4 + 16 + 4), 6), "call.i");
}

// A failed build must leave both output files as they were, not a new one beside an old one. A
// first build proves that the folder is good, so the later failure can come just from the blocked
// path. The block is a directory at the partial file's name, and it holds another directory, so
// that removing a single file or an empty directory would not clear the way.
TEST(MkGame, ABuildThatCannotWriteItsFilesLeavesTheOldOnes)
{
    TempDir temp;
    const fs::path game = temp.Path() / "game";
    fs::create_directory(game);
    WriteText(game / "game.json", kCommandLineGameDescription);
    WriteText(game / "scripts.zasm", kScripts);
    WriteText(game / "init.zasm", kInit);
    WriteText(game / "page.bin", "PAGE");
    ASSERT_EQ(RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path()).exitCode, 0);
    ASSERT_TRUE(fs::exists(game / "data.kkdebug"));
    // Marker texts take the place of the built files, so any rewrite is visible; building the same
    // game twice could leave equal bytes and hide it.
    WriteText(game / "data.win", "the old game");
    WriteText(game / "data.kkdebug", "the old symbols");
    // The debug symbols are written first; the game's own file then cannot be opened.
    fs::create_directories(game / "data.win.partial" / "in the way");

    const ToolResult failed = RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
    EXPECT_EQ(failed.exitCode, 1);
    // The message names data.win, the file the user asked for, and not the partial name that could
    // not be opened.
    EXPECT_NE(failed.err.find("cannot write " + (game / "data.win").string()), std::string::npos) << failed.err;
    EXPECT_EQ(ReadText(game / "data.win"), "the old game");
    EXPECT_EQ(ReadText(game / "data.kkdebug"), "the old symbols");
    // By this point the symbols had already been written under their partial name, so a failure
    // has to remove that file and not just skip the renaming.
    EXPECT_FALSE(fs::exists(game / "data.kkdebug.partial"));
}

TEST(MkGame, WritesOlderBytecodeForOlderFormats)
{
    TempDir temp;
    WriteText(temp.Path() / "game.json", R"({"settings": {"format": 14}, "globalInit": ["main"]})");
    WriteText(temp.Path() / "main.zasm", "    push.i 1\n    pop.v.i global.a\n    exit.i\n");
    const fs::path output = temp.Path() / "out.win";
    const ToolResult built = RunTool(ZV_MKGAME_PATH, {temp.Path().string(), "-o", output.string()}, temp.Path());
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_TRUE(fs::exists(temp.Path() / "out.kkdebug")) << "run-time errors name their lines by default";
    const std::vector<uint8_t> bytes = ReadBytes(output);
    const GameFileReader r(bytes);
    // False asks the reader for the older layout, as it does for Variables below. In that layout
    // the instructions follow the entry's header directly, from entries[0].at + 8 on.
    const auto entries = r.CodeEntries(false);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(r.Text(r.U32(entries[0].at)), "main");
    // The first instruction is push.i, four bytes followed by its four-byte operand 1. That puts
    // the pop at 8 + 8 = 16 and, as the pop has an operand word too, the exit at 16 + 8 = 24.
    EXPECT_EQ(r.U32(entries[0].at + 8), 0xC0020000u);
    // Shifted down to the opcode byte, since the lower bits carry the operand types and the scope,
    // which are not what this line checks.
    EXPECT_EQ(r.U32(entries[0].at + 16) >> 24, 0x41u) << "pop in the older numbering";
    EXPECT_EQ(r.U32(entries[0].at + 24), 0x9E020000u) << "exit in the older numbering";
    const auto variables = r.Variables(false);
    ASSERT_EQ(variables.entries.size(), 1u);
    EXPECT_EQ(variables.entries[0].name, "a");
    // A variable records where it is first used as the position of the instruction itself: the pop
    // at 16, not its operand word at 20.
    EXPECT_EQ(variables.entries[0].first, entries[0].at + 16);
}

// Runs mkgame on one small bad folder per row and compares the whole of its error output. Lines
// are counted within the row's string, so moving a "\n" in a description changes the number
// expected. Rows with several messages show that mkgame goes on after an error and gathers the
// rest, and the order of the messages is part of the check.
TEST(MkGame, ReportsBadInputWithFileAndLine)
{
    struct Case {
        const char* name;
        // Written to game.json as it stands, so it may be malformed JSON, as in the first row.
        const char* description;
        const char* code;  // main.zasm, when given
        std::string error; // '@' stands for the folder
    };
    const Case cases[] = {
        {"malformed", "{\n  \"settings\": {\n    \"width\": 640\n    \"height\": 480\n  }\n}\n", nullptr,
         "@/game.json:4: object value separator ',' expected\n"},
        {"unknown section", "{\n  \"settings\": {},\n  \"setings\": {}\n}\n", nullptr,
         "@/game.json:3: setings: unknown section 'setings' (known: settings, options, languages, code, scripts, "
         "globalInit, gameEnd, features, textures, textureEntries, variables, debug, verify, objects, timelines, "
         "paths, sounds, "
         "audiogroups, fonts, "
         "rooms, "
         "sprites, backgrounds, tilesets, tags, textureGroups, embeddedImages, shaders, effects, curves, "
         "sequences, extensions)\n"},
        {"wrong type", "{\"settings\": {\n  \"width\": \"wide\"}}", nullptr,
         "@/game.json:2: settings.width: expected an integer from 1 to 65535\n"},
        {"unknown flag", "{\"settings\": {\n  \"flags\": [\"vsync\",\n  \"blink\"]}}", nullptr,
         "@/game.json:3: settings.flags[1]: unknown flag 'blink' (known: fullscreen, vsync, interpolate, keepAspect, "
         "cursor, resizable, steam, roamingSave, borderless)\n"},
        {"unknown key", "{\"variables\": {\"globals\": 1,\n \"local\": 2}}", nullptr,
         "@/game.json:2: variables.local: unknown key 'local' (known: globals, instances, locals)\n"},
        {"missing code entry", "{\n\"scripts\": [\n  {\"name\": \"s\", \"code\": \"nothing\"}]}", "    exit.i\n",
         "@/game.json:3: scripts[0].code: no code entry is named 'nothing'\n"},
        {"misspelled code entry", "{\n\"scripts\": [\n  {\"name\": \"s\", \"code\": \"mian\"}]}", "    exit.i\n",
         "@/game.json:3: scripts[0].code: no code entry is named 'mian'; did you mean main?\n"},
        {"script without code", "{\"scripts\": [{\"name\": \"s\"}]}", "    exit.i\n",
         "@/game.json:1: scripts[0]: no code entry is named 'zvl_Script_s' or 's' (give \"code\")\n"},
        {"bad zasm", "{}", ".code m\n    pushh.i 1\n    push.i\n",
         "@/main.zasm:2: unknown instruction 'pushh'\n@/main.zasm:3: push.i needs an operand\n"},
        {"missing code file", "{\"code\": [\n  \"main.zasm\",\n  \"gone.zasm\"]}", "    exit.i\n",
         "@/game.json:3: code[1]: cannot read @/gone.zasm\n"},
        // The entries and functions a file would have defined are not told missing besides its own errors.
        {"bad zasm with its entries named",
         "{\"globalInit\": [\"m\"], \"scripts\": [{\"name\": \"s\"}],\n"
         " \"objects\": [{\"name\": \"o\", \"events\": [{\"type\": \"Create\", \"code\": \"m\"}]}]}",
         ".code m\n    call.i s, 0\n    popz.v\n    pushh.i 1\n    exit.i\n.code zvl_Script_s\n    exit.i\n",
         "@/main.zasm:4: unknown instruction 'pushh'\n"},
        {"missing code file with its entries named",
         "{\"code\": [\"main.zasm\",\n  \"gone.zasm\"], \"globalInit\": [\"gone\"]}",
         ".code m\n    call.i gone_script, 0\n    popz.v\n    exit.i\n",
         "@/game.json:2: code[1]: cannot read @/gone.zasm\n"},
        {"language strings", "{\"languages\": {\"keys\": [\"a\", \"b\"],\n \"languages\": [{\"strings\": [\"x\"]}]}}",
         nullptr, "@/game.json:2: languages.languages[0].strings: has 1 texts for 2 keys\n"},
        {"texture page", "{\"textureEntries\": [\n  {\"width\": 2, \"page\": 1}]}", nullptr,
         "@/game.json:2: textureEntries[0].page: page 1 is not one of the 0 textures\n"},
        {"embedded image entry", "{\"embeddedImages\": [\n  {\"name\": \"a\", \"entry\": 0}]}", nullptr,
         "@/game.json:2: embeddedImages[0].entry: entry 0 is not one of the 0 texture entries\n"},
        {"raw page rectangle", "{\"textures\": [\n  {\"raw\": {\"width\": 2, \"height\": 2, \"rects\": [[0, 0, 1]]}}]}",
         nullptr, "@/game.json:2: textures[0].raw.rects[0]: needs [x, y, width, height, colour]\n"},
        {"raw page size", "{\"textures\": [\n  {\"raw\": {\"width\": 8192, \"height\": 2049}}]}", nullptr,
         "@/game.json:2: textures[0].raw: holds at most 4096 x 4096 texels\n"},
        {"shader assembly",
         "{\"shaders\": [\n {\"name\": \"s\", \"pixel\": {\"assembly\": [\"ps_4_0\", \"frob r0\"]}}]}", nullptr,
         "@/game.json:2: shaders[0].pixel.assembly: line 2: unknown instruction frob\n"},
        {"page without blob", "{\"textures\": [\n  {\"flags\": 1}]}", nullptr,
         "@/game.json:2: textures[0]: needs \"file\" or \"raw\"\n"},
        {"sprite frames",
         "{\"sprites\": [\n {\"name\": \"s\", \"frames\": []},\n"
         " {\"name\": \"t\", \"collision\": \"square\", \"frames\": [{\"width\": 2, \"height\": 2}]},\n"
         " {\"name\": \"u\", \"frames\": [{\"width\": 2, \"height\": 2},\n  {\"width\": 3, \"height\": 2}]},\n"
         " {\"name\": \"v\", \"frames\": [{\"file\": \"gone.png\"}]}]}",
         nullptr,
         "@/game.json:2: sprites[0].frames: needs at least one frame\n"
         "@/game.json:3: sprites[1].collision: 'square' is not one of rectangle, precise, ellipse, diamond, rotated\n"
         "@/game.json:5: sprites[2].frames[1]: differs in size from the first frame\n"
         "@/game.json:6: sprites[3].frames[0].file: cannot read @/gone.png\n"},
        {"older nested function", "{\"settings\": {\"format\": 9}}", ".code m\n.func f\n    exit.i\n",
         "@/main.zasm:2: the older bytecode form has no nested functions\n"},
        {"rooms without an order", "{\n\"settings\": {},\n\"rooms\": [{\"name\": \"r\"}]}", nullptr,
         "@/game.json:2: settings.rooms: the room order is empty: list the room indices to play, the first room "
         "first\n"},
        {"order by name", "{\"settings\": {\"rooms\": [\n  \"r\"]},\n\"rooms\": [{\"name\": \"r\"}]}", nullptr,
         "@/game.json:2: settings.rooms[0]: expected a room's index in \"rooms\" (0 for the first), not a name\n"},
        {"order past the rooms",
         "{\"settings\": {\"rooms\": [\n  0,\n  2,\n  1]},\n\"rooms\": [{\"name\": \"r\"}, null]}", nullptr,
         "@/game.json:3: settings.rooms[1]: room 2 is not one of the 2 rooms\n"
         "@/game.json:4: settings.rooms[2]: room 1 is not one of the 2 rooms\n"},
        {"room slots",
         "{\"settings\": {\"rooms\": [0, 1]},\n\"rooms\": [\n {\"name\": \"r\", \"views\": [{}, {}, {}, {}, {}, {}, "
         "{}, {}, {}]},\n"
         " {\"name\": \"s\", \"backgrounds\": [\n  {\"x\": 1},\n  {\"colour\": 1}]}]}",
         nullptr,
         "@/game.json:3: rooms[0].views: holds more than 8 views\n"
         "@/game.json:6: rooms[1].backgrounds[1].colour: unknown key 'colour' (known: visible, foreground, background, "
         "x, y, htiled, vtiled, hspeed, vspeed, stretch)\n"},
        {"sequence tracks",
         "{\"sequences\": [{\"name\": \"s\", \"tracks\": [\n {\"type\": \"sprite\"},\n {\"name\": \"untyped\"},\n"
         " {\"type\": \"group\", \"keyframes\": []},\n {\"type\": \"bool\", \"interpolation\": 1}]}]}",
         nullptr,
         "@/game.json:2: sequences[0].tracks[0].type: unknown track type 'sprite' (known: graphic, audio, real, "
         "colour, bool, string, sequence, clipMask, clipMaskMask, clipMaskSubject, group, spriteFrames, instance, "
         "text)\n"
         "@/game.json:3: sequences[0].tracks[1]: a track needs \"type\"\n"
         "@/game.json:4: sequences[0].tracks[2].keyframes: a group track has no keyframes\n"
         "@/game.json:5: sequences[0].tracks[3].interpolation: only real and colour tracks have an interpolation\n"},
        {"sequence keys",
         "{\"sequences\": [{\"name\": \"s\", \"tracks\": [{\"type\": \"graphic\", \"keyframes\": [{\"frame\": 0, "
         "\"keys\": [\n {\"value\": 1},\n {\"channel\": 2}]},\n {\"length\": 3}]}],\n"
         " \"messages\": [{\"frame\": 1, \"keys\": [{\"event\": \"e\"}]}]},\n {\"loop\": \"once\"}]}",
         nullptr,
         "@/game.json:5: sequences[0].messages[0].keys[0].event: 'event' is not a field of a key of the broadcast "
         "messages (known: channel, messages)\n"
         "@/game.json:2: sequences[0].tracks[0].keyframes[0].keys[0].value: 'value' is not a field of a key of a "
         "graphic track (known: channel, sprite)\n"
         "@/game.json:3: sequences[0].tracks[0].keyframes[0].keys[1]: a key of a graphic track needs \"sprite\"\n"
         "@/game.json:4: sequences[0].tracks[0].keyframes[1]: a keyframe needs \"frame\"\n"
         "@/game.json:6: sequences[1]: a sequence needs \"name\"\n"},
        {"sequence names",
         "{\"settings\": {\"rooms\": [0]}, \"sequences\": [{\"name\": \"s\", \"tracks\": [{\"type\": \"graphic\", "
         "\"keyframes\": [{\"frame\": 0, \"keys\": [\n {\"sprite\": \"spr_gone\"}]}]},\n"
         " {\"type\": \"real\", \"keyframes\": [{\"frame\": 0, \"keys\": [{\"value\": 1, \"curve\": \"gone\"}]}]}]}],\n"
         " \"curves\": [{\"channels\": [{\"type\": \"wavy\"}]}],\n"
         " \"rooms\": [{\"name\": \"r\", \"layers\": [{\"type\": \"assets\", \"sequences\": [\n"
         " {\"sequence\": \"t\"}]}],\n \"sequences\": [\"u\"]}]}",
         nullptr,
         "@/game.json:4: curves[0]: needs \"name\"\n"
         "@/game.json:2: sequences[0].tracks[0].keyframes[0].keys[0].sprite: no sprite is named 'spr_gone'\n"
         "@/game.json:3: sequences[0].tracks[1].keyframes[0].keys[0].curve: no curve is named 'gone'\n"
         "@/game.json:6: rooms[0].layers[0].sequences[0].sequence: no sequence is named 't'\n"
         "@/game.json:7: rooms[0].sequences[0]: no sequence is named 'u'\n"},
        {"event names",
         "{\"objects\": [{\"name\": \"o\", \"events\": [\n {\"type\": \"Stepp\", \"code\": \"m\"},\n"
         " {\"type\": \"Step\", \"subtype\": \"Middle\", \"code\": \"m\"},\n"
         " {\"type\": \"Collision\", \"subtype\": \"p\", \"code\": \"m\"}]}]}",
         ".code m\n    exit.i\n",
         "@/game.json:2: objects[0].events[0].type: no event type is named 'Stepp' (known: Create, Destroy, Alarm, "
         "Step, Collision, Keyboard, Mouse, Other, Draw, Key Press, Key Release, Clean Up, Gesture, PreCreate)\n"
         "@/game.json:3: objects[0].events[1].subtype: no subtype of this event type is named 'Middle' (known: "
         "Normal, Begin, End)\n"
         "@/game.json:4: objects[0].events[2].code: no object is named 'p' for the collision\n"},
        {"a subtype named as the type",
         "{\"objects\": [{\"name\": \"o\", \"events\": [\n {\"type\": \"draw gui\", \"code\": \"m\"}]}]}",
         ".code m\n    exit.i\n",
         "@/game.json:2: objects[0].events[0].type: no event type is named 'draw gui' (it is a subtype of Draw: "
         "\"type\": \"Draw\", \"subtype\": \"Draw GUI\")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for every row, so that no main.zasm or output of an earlier row can affect
        // this one.
        TempDir temp;
        const fs::path game = temp.Path() / "g";
        fs::create_directory(game);
        WriteText(game / "game.json", c.description);
        // A null leaves the folder without any code file, which is different from an empty
        // main.zasm.
        if (c.code != nullptr)
            WriteText(game / "main.zasm", c.code);
        const ToolResult result = RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
        std::string expected = c.error;
        // Puts the real folder in place of every '@'. "bad zasm" has two of them, one for each
        // message, so a single replacement would not do.
        for (size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at)) {
            expected.replace(at, 1, game.string());
            // Continues after the inserted path. Searching from the same place again would find an
            // '@' inside the folder's own name and replace it without end.
            at += game.string().size();
        }
        // Exit code 1 means that the input was bad; 2 is kept for wrong arguments, as
        // ExplainsItsUsage checks.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, expected);
        // Neither file may appear, even where part of the folder was good, so that a failed build
        // can't be mistaken for a finished game.
        EXPECT_FALSE(fs::exists(game / "data.win"));
        EXPECT_FALSE(fs::exists(game / "data.kkdebug"));
    }
}

// Covers three kinds of outcome: wrong arguments give exit code 2 with the problem and the usage
// on the error output, a request for help gives 0 with the usage on the normal output, and correct
// arguments whose files can't be read or written give 1 with the reason alone.
TEST(MkGame, ExplainsItsUsage)
{
    TempDir temp;
    // The full text is compared, both after an error and for --help, so a new option of mkgame has
    // to be added here as well.
    const std::string usage =
        "usage: mkgame FOLDER [-o OUTPUT] [--format N] [--run [-- ARGS]]   builds FOLDER/game.json into OUTPUT "
        "(default "
        "FOLDER/data.win);\n"
        "       --format N replaces the description's format version (below 15: the older bytecode form);\n"
        "       --run then plays it with zorvane (beside mkgame, else the build's, else on PATH), passing it ARGS\n"
        "       mkgame --builtins [-o FILE]   writes the reference of every built-in function, variable and named\n"
        "                                     constant\n"
        "A first game: tools/mkgame/TUTORIAL.md; every key of game.json: tools/mkgame/README.md.\n";
    // What is wrong comes first, then the usage.
    struct Case {
        std::vector<std::string> args;
        // The text between "mkgame: " and the end of the first line; the usage follows it
        // directly.
        const char* problem;
    };
    // No folder "a" or "b" is ever made: the arguments are judged before any folder is opened, or
    // these rows would report an unreadable game.json with exit code 1. The --format rows take 0,
    // just under the lowest version, and a value that is no number.
    const Case cases[] = {
        {{}, "no game folder given"},
        {{"a", "b"}, "one game folder at a time: a and b"},
        {{"a", "-o"}, "-o needs a value after it"},
        {{"-x"}, "unknown option '-x'"},
        {{"a", "--"}, "unknown option '--' (the runner's arguments follow --run --)"},
        {{"a", "--format"}, "--format needs a value after it"},
        {{"a", "--format", "0"}, "--format takes a version from 1 to 255, not '0'"},
        {{"a", "--format", "x"}, "--format takes a version from 1 to 255, not 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const ToolResult result = RunTool(ZV_MKGAME_PATH, c.args, temp.Path());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "mkgame: " + std::string(c.problem) + "\n" + usage);
    }
    // Help that was asked for is no error, so it goes to the normal output and leaves the error
    // output empty.
    for (const char* help : {"--help", "-h"}) {
        const ToolResult asked = RunTool(ZV_MKGAME_PATH, {help}, temp.Path());
        EXPECT_EQ(asked.exitCode, 0);
        EXPECT_EQ(asked.out, usage);
        EXPECT_EQ(asked.err, "");
    }
    // This path is never created. It serves as the missing game folder here and, further down, as
    // the missing parent folder of builtins.md.
    const fs::path none = temp.Path() / "none";
    const ToolResult missing = RunTool(ZV_MKGAME_PATH, {none.string()}, temp.Path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, (none / "game.json").string() + ": cannot read the game description (there is no folder " +
                               none.string() + ")\n");
    // The folder exists but is empty, so the hint differs from the one above: it tells what a game
    // folder has to hold instead of saying that there is none.
    const fs::path empty = temp.Path() / "empty";
    fs::create_directory(empty);
    const ToolResult bare = RunTool(ZV_MKGAME_PATH, {empty.string()}, temp.Path());
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_EQ(bare.err, (empty / "game.json").string() +
                            ": cannot read the game description (a game folder holds a game.json; "
                            "tools/mkgame/TUTORIAL.md writes a first one)\n");
    // A file that cannot be written says why, the reference as well as a game.
    const ToolResult unwritable =
        RunTool(ZV_MKGAME_PATH, {"--builtins", "-o", (none / "builtins.md").string()}, temp.Path());
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_EQ(unwritable.err,
              "mkgame: cannot write " + (none / "builtins.md").string() + " (No such file or directory)\n");
}

// A game whose sounds cannot play, since it does not ask for the mixer, builds with a note that says
// what to add; one that asks gets none.
TEST(MkGame, NotesSoundsThatNoMixerPlays)
{
    TempDir temp;
    // The same sound is built without and with the flag, in folders of their own, so that the flag
    // is the single difference that matters.
    for (const bool mixer : {false, true}) {
        SCOPED_TRACE(mixer ? "with the mixer" : "without the mixer");
        const fs::path game = temp.Path() / (mixer ? "mixer" : "silent");
        fs::create_directory(game);
        WriteText(game / "game.json", std::string("{") + (mixer ? R"("options": {"flags": ["audioGroups"]},)" : "") +
                                          "\n\"sounds\": [{\"name\": \"snd_a\", \"sine\": {\"seconds\": 0.01}}]}");
        const ToolResult result = RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
        // The missing mixer is a note and not an error: the exit code stays 0 and the game is
        // written, although text appears on the error output.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(fs::exists(game / "data.win"));
        EXPECT_EQ(result.err, mixer ? ""
                                    : (game / "game.json").string() +
                                          ":2: sounds: note: no sound plays without \"options\": {\"flags\": "
                                          "[\"audioGroups\"]}\n");
    }
}

// mkrecording says how its script goes when asked or misused, names the line and the key it does not
// know, and writes one record a frame.
TEST(MkRecording, ExplainsItsScriptAndWritesAFrameARecord)
{
    TempDir temp;
    for (const char* help : {"--help", "-h"}) {
        const ToolResult asked = RunTool(ZV_MKRECORDING_PATH, {help}, temp.Path());
        EXPECT_EQ(asked.exitCode, 0);
        EXPECT_TRUE(asked.out.starts_with("usage: mkrecording SCRIPT -o OUTPUT")) << asked.out;
        EXPECT_NE(asked.out.find("hold INPUTS N"), std::string::npos) << asked.out;
        EXPECT_NE(asked.out.find("mouse X Y"), std::string::npos) << asked.out;
        EXPECT_EQ(asked.err, "");
    }
    // Two plain names without -o: the second one is not taken as the output, and the call is
    // refused as misuse with exit code 2.
    const ToolResult misused = RunTool(ZV_MKRECORDING_PATH, {"keys.txt", "keys.rec"}, temp.Path());
    EXPECT_EQ(misused.exitCode, 2);
    EXPECT_TRUE(misused.err.starts_with("mkrecording: expected SCRIPT -o OUTPUT\nusage: mkrecording")) << misused.err;

    const fs::path typoScript = temp.Path() / "typo.txt";
    // The first line is valid and the misspelled key is on the second, so the ":2:" expected below
    // shows that lines are counted and not just the first one named.
    WriteText(typoScript, "wait 2\nhold rigth+up 3\n");
    const ToolResult typo =
        RunTool(ZV_MKRECORDING_PATH, {typoScript.string(), "-o", (temp.Path() / "typo.rec").string()}, temp.Path());
    EXPECT_EQ(typo.exitCode, 1);
    EXPECT_EQ(typo.err, typoScript.string() +
                            ":2: unknown input \"rigth\" (a key by its vk_ name with or without vk_, a letter or a "
                            "digit, mb_left, mb_right, mb_middle, mb_side1, mb_side2, wheel_up, wheel_down)\n");
    // A refused script leaves no recording behind, not even the two frames of the valid line
    // before the error.
    EXPECT_FALSE(fs::exists(temp.Path() / "typo.rec"));
    // A gamepad has no place in the file; a mouse line takes a place.
    for (const auto& [line, error] : {std::pair{"hold gp_face1 2\n", ":1: \"gp_face1\": a -playback file holds the "
                                                                     "keyboard and the mouse, no gamepad\n"},
                                      std::pair{"mouse 40\n", ":1: expected \"mouse X Y\" with X and Y from -100000 "
                                                              "to 100000\n"},
                                      std::pair{"hold vk_anykey 1\n", ":1: unknown input \"vk_anykey\""}}) {
        SCOPED_TRACE(line);
        WriteText(typoScript, line);
        const ToolResult refused =
            RunTool(ZV_MKRECORDING_PATH, {typoScript.string(), "-o", (temp.Path() / "typo.rec").string()}, temp.Path());
        EXPECT_EQ(refused.exitCode, 1);
        // Compares the beginning only, because the "vk_anykey" row gives a shortened message: the
        // list of known inputs, checked in full above, comes after it.
        EXPECT_TRUE(refused.err.starts_with(typoScript.string() + error)) << refused.err;
    }

    const fs::path script = temp.Path() / "keys.txt";
    const fs::path recording = temp.Path() / "keys.rec";
    // Two frames of waiting and three of holding both keys make the 5 frames reported below. The
    // text from '#' on is a comment and adds nothing.
    WriteText(script, "wait 2  # settle\nhold right+up 3\n");
    const ToolResult written = RunTool(ZV_MKRECORDING_PATH, {script.string(), "-o", recording.string()}, temp.Path());
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.out, "mkrecording: wrote " + recording.string() + " (5 frames)\n");
    // Every frame takes a record of the same 5146 bytes, whether keys are held or not, and the
    // file has no header or trailer: 5 x 5146 = 25730 bytes. A change of the record's layout has
    // to change this number too.
    EXPECT_EQ(fs::file_size(recording), 5u * 5146u);
}

// Event types and subtypes by name (any case), a collision named by its object: the same game as with
// the numbers.
TEST(MkGame, TakesEventNames)
{
    TempDir temp;
    const std::string code = ".code m\n    call.i room_restart, 0\n    popz.v\n    exit.i\n";
    // Builds a game of one object with the given events in a folder of its own. The code is the
    // same for both calls, so just the spelling of the events can make the outputs differ.
    const auto build = [&](const char* name, const std::string& events) {
        const fs::path game = temp.Path() / name;
        fs::create_directory(game);
        WriteText(game / "game.json", R"({"objects": [{"name": "o", "events": [)" + events + "]}]}");
        WriteText(game / "main.zasm", code);
        return RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
    };
    // Must list the same events in the same order as the numbered build below, since the files are
    // compared whole. "step" and "user defined 2" are in lower case to show that case is ignored.
    // "o" is the object itself, index 0, and subtype 65 shows that a number may stand beside a
    // type given by name.
    const ToolResult named = build("named", R"({"type": "step", "subtype": "Begin", "code": "m"},
        {"type": "Other", "subtype": "user defined 2", "code": "m"},
        {"type": "Draw", "subtype": "Draw GUI", "code": "m"},
        {"type": "Collision", "subtype": "o", "code": "m"},
        {"type": "Key Press", "subtype": 65, "code": "m"})");
    const ToolResult numbered = build("numbered", R"({"type": 3, "subtype": 1, "code": "m"},
        {"type": 7, "subtype": 12, "code": "m"},
        {"type": 8, "subtype": 64, "code": "m"},
        {"type": 4, "subtype": 0, "code": "m"},
        {"type": 9, "subtype": 65, "code": "m"})");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    ASSERT_EQ(numbered.exitCode, 0) << numbered.err;
    // Equal bytes from two folders with different names, so nothing in data.win may depend on the
    // folder it was built in.
    EXPECT_EQ(ReadBytes(temp.Path() / "named" / "data.win"), ReadBytes(temp.Path() / "numbered" / "data.win"));
    EXPECT_EQ(named.err, "");
}

// Takes a two-instruction loop through the ways zasm runs: text to bytecode, text to canonical
// text, and bytecode back to text. Then it gives the tool a source and a binary that it has to
// refuse.
TEST(ZasmTool, AssemblesAndDisassembles)
{
    TempDir temp;
    const fs::path source = temp.Path() / "loop.zasm";
    WriteText(source, "top:\n    pushi.e -1 ; a comment\n    bt top\n");
    const fs::path binary = temp.Path() / "loop.bin";
    const ToolResult assembled = RunTool(ZV_ZASM_PATH, {"-o", binary.string(), source.string()}, temp.Path());
    ASSERT_EQ(assembled.exitCode, 0) << assembled.err;
    // Two little-endian words. 0x840FFFFF is pushi.e with its operand -1 in the low 16 bits.
    // 0xB77FFFFF is bt with its distance in the low 23 bits, counted in four-byte words: from byte
    // 4 back to byte 0 is -1, so all 23 bits are set.
    EXPECT_EQ(ReadBytes(binary), (std::vector<uint8_t>{0xFF, 0xFF, 0x0F, 0x84, 0xFF, 0xFF, 0x7F, 0xB7}));

    const ToolResult help = RunTool(ZV_ZASM_PATH, {"--help"}, temp.Path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: zasm")) << help.out;

    const ToolResult canonical = RunTool(ZV_ZASM_PATH, {source.string()}, temp.Path());
    // Without -o or -d the source is printed in canonical form: the comment is gone, the label
    // "top" has become L1, and the ".code" line takes its name from loop.zasm.
    EXPECT_EQ(canonical.out, ".code loop\nL1:\n    pushi.e -1\n    bt L1\n");
    const ToolResult listed = RunTool(ZV_ZASM_PATH, {"-d", binary.string()}, temp.Path());
    // Bare bytecode carries no entry name, so this listing has no ".code" line; the rest equals
    // the canonical text.
    EXPECT_EQ(listed.out, "L1:\n    pushi.e -1\n    bt L1\n");

    // Both lines are wrong for different reasons: pushi exists, but not in the older form, and nop
    // exists in neither. Both are reported, so the assembler goes on after the first error.
    WriteText(source, "    pushi.e 1\n    nop\n");
    const ToolResult bad = RunTool(ZV_ZASM_PATH, {"--older", source.string()}, temp.Path());
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, source.string() + ":1: pushi is not in the older bytecode form\n" + source.string() +
                           ":2: unknown instruction 'nop'\n");

    // Begins like a game file but ends one byte after the tag. The tag decides how the file is
    // read, so it is refused as a broken container and not disassembled as bare bytecode.
    WriteText(binary, "FORM\x10");
    const ToolResult broken = RunTool(ZV_ZASM_PATH, {"-d", binary.string()}, temp.Path());
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.err, binary.string() + ": not a FORM container\n");
}

// zasm says what is wrong with its arguments before the usage, and why a file cannot be read or written.
TEST(ZasmTool, SaysWhatIsWrong)
{
    TempDir temp;
    const std::string source = (temp.Path() / "a.zasm").string();
    WriteText(source, "    exit.i\n");
    // Taken from the tool itself, so this test does not repeat the usage's wording. The check that
    // follows makes sure that it holds real text, since the ends_with below would prove little
    // with an empty usage.
    const std::string usage = RunTool(ZV_ZASM_PATH, {"--help"}, temp.Path()).out;
    ASSERT_NE(usage.find("tools/zasm/README.md"), std::string::npos) << usage;
    struct Case {
        std::vector<std::string> args;
        // Only the beginning of the message: the "one input at a time" row stops before the paths,
        // which differ from run to run.
        const char* problem;
    };
    const Case cases[] = {
        {{}, "no input given"},
        {{source, "b.zasm"}, "one input at a time: "},
        {{source, "-o"}, "-o needs a value after it"},
        {{"-x", source}, "unknown option '-x'"},
        {{"-d", source, "-o", "out.bin"}, "-d prints the text; it takes no -o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const ToolResult result = RunTool(ZV_ZASM_PATH, c.args, temp.Path());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.starts_with("zasm: " + std::string(c.problem))) << result.err;
        // The line break in front makes sure that the usage starts on a line of its own, after the
        // problem.
        EXPECT_TRUE(result.err.ends_with("\n" + usage)) << result.err;
    }
    // Never created. With ".zasm" added it is a file that can't be read; as a folder it is the
    // missing parent of the output, so both failures give the system's same reason.
    const std::string missing = (temp.Path() / "missing").string();
    const ToolResult unread = RunTool(ZV_ZASM_PATH, {missing + ".zasm"}, temp.Path());
    EXPECT_EQ(unread.exitCode, 1);
    EXPECT_EQ(unread.err, "zasm: cannot read " + missing + ".zasm (No such file or directory)\n");
    // The source is valid here, so the failure comes from writing, and the message names the
    // output and not the input.
    const ToolResult unwritten = RunTool(ZV_ZASM_PATH, {"-o", missing + "/a.bin", source}, temp.Path());
    EXPECT_EQ(unwritten.exitCode, 1);
    EXPECT_EQ(unwritten.err, "zasm: cannot write " + missing + "/a.bin (No such file or directory)\n");
}

// The bundled demo folder builds, and its global initialisation greets through the debug output.
TEST(MkGameTool, BuildsTheDemoFolder)
{
    TempDir temp;
    // The output goes to the temporary folder, so that building the demo leaves nothing behind
    // among the sources.
    const fs::path output = temp.Path() / "demo.win";
    const ToolResult built = RunTool(ZV_MKGAME_PATH, {ZV_DEMO_DIR, "-o", output.string()}, temp.Path());
    ASSERT_EQ(built.exitCode, 0) << built.err;

    const GameFileReader r(ReadBytes(output));
    EXPECT_EQ(r.Text(r.U32(r.Get("GEN8").body + 40)), "ZorvaneDemo");
    // One global-initialisation entry per entry of the demo's "globalInit" list.
    const auto inits = r.OffsetTable(r.Get("GLOB").body);
    // Has to be changed along with the demo's "globalInit" list.
    EXPECT_EQ(inits.size(), 2u);

    const ToolResult listing = RunTool(ZV_ZASM_PATH, {"-d", output.string()}, temp.Path());
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    // Looks for single lines instead of comparing the listing, so the demo's other code may change
    // without breaking this test.
    EXPECT_NE(listing.out.find("push.s \"Hello from the Zorvane demo!\""), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("call.i show_debug_message, 1"), std::string::npos) << listing.out;
}

// The language's named constants stand for their numbers in pushes and as key subtypes: the game is
// the same as with the numbers. A pushed name that is no constant, asset or function is an error that
// names it as a push; a key subtype that is no key's name is an error.
TEST(MkGame, TakesNamedConstantsForTheirNumbers)
{
    TempDir temp;
    // The key is put into the JSON as it stands, so a name needs its own quotes, as in
    // R"("vk_space")", while a number is passed bare.
    const auto build = [&](const char* name, const char* code, const char* key) {
        const fs::path game = temp.Path() / name;
        fs::create_directory(game);
        WriteText(game / "game.json",
                  std::string(R"({"objects": [{"name": "o", "events": [{"type": "Key Press", "subtype": )") + key +
                      R"(, "code": "m"}]}]})");
        WriteText(game / "main.zasm", code);
        return RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
    };
    // Pushes constants as .i, .d, .l and .e, so every one of these operand forms has to look names
    // up. c_orange is 4235519 = 0x40A0FF, with red in the lowest byte, and noone is negative. The
    // quoted "vk_left" is a string and has to stay one, which is why the numbered build pushes the
    // same text.
    const ToolResult named =
        build("named",
              ".code m\n    push.i vk_left\n    push.i c_orange\n    push.d c_white\n"
              "    push.l vk_f12\n    pushi.e noone\n    push.s \"vk_left\"\n    conv.s.v\n    exit.i\n",
              R"("vk_space")");
    const ToolResult numbered =
        build("numbered",
              ".code m\n    push.i 37\n    push.i 4235519\n    push.d 16777215\n"
              "    push.l 123\n    pushi.e -4\n    push.s \"vk_left\"\n    conv.s.v\n    exit.i\n",
              "32");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    ASSERT_EQ(numbered.exitCode, 0) << numbered.err;
    EXPECT_EQ(ReadBytes(temp.Path() / "named" / "data.win"), ReadBytes(temp.Path() / "numbered" / "data.win"));

    const ToolResult unknown = build("unknown", ".code m\n    push.i vk_nosuch\n    conv.i.v\n    exit.i\n", "32");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err,
              (temp.Path() / "unknown" / "main.zasm").string() +
                  ":2: m pushes 'vk_nosuch', which names no constant, asset, script nor built-in function\n");
    const ToolResult unknownKey = build("unknown_key", ".code m\n    exit.i\n", R"("vk_nosuch")");
    // Checks part of the message only and accepts any failing exit code; the full text of such
    // errors is checked in ReportsBadInputWithFileAndLine.
    EXPECT_NE(unknownKey.exitCode, 0);
    EXPECT_NE(unknownKey.err.find("subtype: no subtype of this event type is named 'vk_nosuch'"), std::string::npos)
        << unknownKey.err;
}

// Code the engine would refuse at load time is refused while building, at the line of the ".zasm"
// file, and nothing is written.
TEST(MkGame, RefusesCodeTheEngineRefuses)
{
    struct Case {
        const char* what;
        const char* code;
        const char* error; // after "FILE:"
    };
    const Case cases[] = {
        {"a missing conversion", ".code m\n    push.i 1\n    pop.v.v global.a\n    exit.i\n",
         "3: code m pc 8: reads a .i slot as .v\n"},
        {"a misspelled built-in", ".code m\n    push.s \"hi\"\n    conv.s.v\n    call.i show_debug_mesage, 1\n",
         "4: m calls 'show_debug_mesage', which is neither a script nor a built-in function of the engine; did you "
         "mean show_debug_message?\n"},
        {"a nested function", ".code m\n    exit.i\n.func inner\n    popz.v\n    exit.i\n",
         "4: code inner pc 4: pops below the stack base\n"},
    };
    TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path game = temp.Path() / "game";
        // The rows share one folder path, so whatever the last row left has to go before
        // create_directory and the checks for missing outputs.
        fs::remove_all(game);
        fs::create_directory(game);
        WriteText(game / "game.json", R"({"globalInit": ["m"]})");
        WriteText(game / "main.zasm", c.code);
        const ToolResult built = RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
        EXPECT_EQ(built.exitCode, 1);
        EXPECT_EQ(built.err, (game / "main.zasm").string() + ":" + c.error);
        EXPECT_FALSE(fs::exists(game / "data.win"));
        EXPECT_FALSE(fs::exists(game / "data.kkdebug"));
    }
    // A game that shows the engine refusing bad code asks to build it unverified.
    WriteText(temp.Path() / "game" / "game.json", R"({"globalInit": ["m"], "verify": false, "debug": false})");
    // The first row's code again, refused a moment ago, so that "verify": false is what lets it
    // through. The last row's folder is reused; it holds no outputs, as the loop has checked.
    WriteText(temp.Path() / "game" / "main.zasm", cases[0].code);
    const ToolResult unverified = RunTool(ZV_MKGAME_PATH, {(temp.Path() / "game").string()}, temp.Path());
    EXPECT_EQ(unverified.exitCode, 0) << unverified.err;
    EXPECT_TRUE(fs::exists(temp.Path() / "game" / "data.win"));
    EXPECT_FALSE(fs::exists(temp.Path() / "game" / "data.kkdebug")) << "\"debug\": false leaves the symbols out";
}

// A "#line" cannot carry a file name with white space: such a file's text is kept as it is, and
// its errors still name the file and the line counted from its first.
TEST(MkGame, KeepsTheLinesOfAFileWhoseNameHasASpace)
{
    // Builds the folder twice: first with a misspelled function, for the file name and line in the
    // error, then corrected, for the text kept in the symbols.
    TempDir temp;
    const fs::path game = temp.Path() / "game";
    fs::create_directory(game);
    WriteText(game / "game.json", R"({"globalInit": ["m"]})");
    const fs::path file = game / "my main.zasm";
    WriteText(file, ".code m\n    push.s \"hi\"\n    conv.s.v\n    call.i show_debug_mesage, 1\n");
    const ToolResult refused = RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, file.string() + ":4: m calls 'show_debug_mesage', which is neither a script nor a built-in "
                                           "function of the engine; did you mean show_debug_message?\n");

    const std::string code = ".code m\n    push.s \"hi\"\n    conv.s.v\n    call.i show_debug_message, 1\n"
                             "    popz.v\n    exit.i\n";
    WriteText(file, code);
    const ToolResult built = RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const std::vector<uint8_t> debug = ReadBytes(game / "data.kkdebug");
    // The symbols are binary and may hold zero bytes. Building the string from the whole range
    // keeps them, so find searches to the end of the file and not just to the first zero.
    const std::string symbols(debug.begin(), debug.end());
    // The text has to appear unbroken, from its ".code" line to the last instruction, so nothing
    // may have been inserted or dropped.
    EXPECT_NE(symbols.find(code), std::string::npos) << "the file's text is kept";
    EXPECT_EQ(symbols.find("#line"), std::string::npos) << "no directive names the file";
}

// An asset's name pushed in code is its index: the game is the same as with the numbers.
TEST(MkGame, TakesAssetNamesForTheirIndices)
{
    TempDir temp;
    // Both games share this description and differ in their pushes alone. The assets are placed so
    // that the indices are not all alike: obj_b, rm_second and ac_b are second in their lists,
    // pth_line and tl_a first, and snd_beep is 1 because the null before it takes slot 0.
    const auto build = [&](const char* name, const char* pushes) {
        const fs::path game = temp.Path() / name;
        fs::create_directory(game);
        WriteText(game / "game.json", R"({"settings": {"rooms": [0]}, "globalInit": ["m"], "debug": false,
            "objects": [{"name": "obj_a"}, {"name": "obj_b"}],
            "rooms": [{"name": "rm_first"}, {"name": "rm_second"}],
            "paths": [{"name": "pth_line", "points": [[0, 0], [10, 0]]}],
            "sounds": [null, {"name": "snd_beep", "sine": {"frequency": 440, "seconds": 0.01}}],
            "timelines": [{"name": "tl_a", "moments": []}],
            "curves": [{"name": "ac_a", "channels": []}, {"name": "ac_b", "channels": []}]})");
        // Converts the last value pushed; the ones before it stay on the stack as integers. Since
        // both games get this same ending, it can't make them differ.
        WriteText(game / "main.zasm", std::string(".code m\n") + pushes + "    conv.i.v\n    exit.i\n");
        return RunTool(ZV_MKGAME_PATH, {game.string()}, temp.Path());
    };
    // An object's name is also a scope: obj_b.x is the x of object 1's first instance.
    const ToolResult named =
        build("named", "    push.v obj_b.x\n    popz.v\n    push.i obj_b\n    push.i rm_second\n"
                       "    push.i pth_line\n    push.i snd_beep\n    push.i tl_a\n    push.i ac_b\n");
    // Keeps the order of the named pushes: obj_b as a scope, then obj_b, rm_second, pth_line,
    // snd_beep, tl_a and ac_b, which are 1, 1, 1, 0, 1, 0 and 1. A push added to one list needs
    // its partner in the other.
    const ToolResult numbered =
        build("numbered", "    push.v 1.x\n    popz.v\n    push.i 1\n    push.i 1\n    push.i 0\n"
                          "    push.i 1\n    push.i 0\n    push.i 1\n");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    ASSERT_EQ(numbered.exitCode, 0) << numbered.err;
    EXPECT_EQ(ReadBytes(temp.Path() / "named" / "data.win"), ReadBytes(temp.Path() / "numbered" / "data.win"));
}

// docs/builtins.md is what the engine's registry says: rebuild it with the "builtins_doc" target.
TEST(MkGame, ReferenceOfBuiltinsMatchesTheRegistry)
{
    TempDir temp;
    // Without -o the reference goes to the normal output, so it can be compared with the file
    // directly and nothing is written.
    const ToolResult reference = RunTool(ZV_MKGAME_PATH, {"--builtins"}, temp.Path());
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    EXPECT_NE(reference.out.find("- `audio_play_sound(sound, priority, loop, [gain, offset, pitch, listener mask])` "
                                 "(any) → voice id. Plays a sound"),
              std::string::npos);
    // A function with a fixed number of arguments shows that number in parentheses; one with
    // optional arguments, like audio_play_sound above, shows "any".
    EXPECT_NE(reference.out.find("- `draw_text(x, y, text)` (3) → none. Draws text"), std::string::npos);
    // Another platform's names say that they read nothing and what they answer.
    EXPECT_NE(reference.out.find("- `switch_accounts_get_nickname(unused)` (1) → -1. Another platform's function"),
              std::string::npos);
    EXPECT_NE(reference.out.find("- `ERROR(message)` (1) → none. Raises a run-time error"), std::string::npos);
    EXPECT_EQ(reference.out.find("not yet described"), std::string::npos) << "every function has its signature";
    EXPECT_NE(reference.out.find("- `vk_left` = 37\n"), std::string::npos);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both documents in full when they
    // differ. The file is found beside the demo folder through parent_path, so ZV_DEMO_DIR must
    // not end in a slash: parent_path would then give the demo folder itself.
    EXPECT_TRUE(reference.out == ReadText(fs::path(ZV_DEMO_DIR).parent_path() / "docs" / "builtins.md"))
        << "docs/builtins.md disagrees with the registry: cmake --build build --target builtins_doc";
}
