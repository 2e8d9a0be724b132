// mkgame holds code to the names it reaches: calls of built-ins with an argument count they take,
// pushed and called names that exist (with the nearest known names when one does not), every named
// constant of the engine, and assets named in game.json.

#include "Files/Function/Function_Constants.h"
#include "support/ChildProcess.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
namespace fs = std::filesystem;

// Builds a folder of the description and one code file; the tool's result.
ToolResult BuildGame(const fs::path& game, const std::string& description, const std::string& code,
                     const std::vector<std::string>& extra = {})
{
    fs::remove_all(game);
    fs::create_directories(game);
    WriteText(game / "game.json", description);
    WriteText(game / "main.zasm", code);
    std::vector<std::string> args = {game.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(ZV_MKGAME_PATH, args, game.parent_path());
}

// ".code m" calling the function with that many number arguments, its result dropped.
std::string CallWith(const std::string& function, int count)
{
    std::string code = ".code m\n";
    for (int i = 0; i < count; ++i)
        code += "    push.i 1\n    conv.i.v\n";
    return code + "    call.i " + function + ", " + std::to_string(count) + "\n    popz.v\n    exit.i\n";
}
} // namespace

// A call outside the range of arguments a built-in takes is refused at its line, naming the range
// and the arguments; optional arguments widen the range, a function of any count takes any.
TEST(MkGameNames, RefusesABuiltinCallWithAnArgumentCountItDoesNotTake)
{
    struct Case {
        const char* function;
        int count;
        const char* error; // after "FILE:LINE: m calls 'FUNCTION' with ", "" when it builds
    };
    const Case cases[] = {
        {"draw_text", 2, "2 arguments, but it takes 3: draw_text(x, y, text)"},
        {"draw_text", 4, "4 arguments, but it takes 3: draw_text(x, y, text)"},
        {"draw_text", 3, ""},
        {"clamp", 2, "2 arguments, but it takes 3: clamp(x, lo, hi)"},
        {"instance_create_depth", 3,
         "3 arguments, but it takes 4-5: instance_create_depth(x, y, depth, object, [struct])"},
        {"instance_create_depth", 4, ""},
        {"instance_create_depth", 5, ""},
        {"instance_create_depth", 6,
         "6 arguments, but it takes 4-5: instance_create_depth(x, y, depth, object, [struct])"},
        {"show_debug_message", 0, "0 arguments, but it takes 1: show_debug_message(any value)"},
        {"random_get_seed", 1, "1 argument, but it takes 0: random_get_seed()"},
        {"choose", 0, ""}, // any number
        {"choose", 9, ""},
        {"max", 1, ""},
    };
    TempDir temp;
    for (const char* form : {"17", "14"}) // both bytecode forms
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.function) + " with " + std::to_string(c.count) + ", format " + form);
            const fs::path game = temp.Path() / "game";
            const ToolResult built =
                BuildGame(game, R"({"globalInit": ["m"]})", CallWith(c.function, c.count), {"--format", form});
            const int line = 2 + 2 * c.count;
            if (*c.error == '\0') {
                EXPECT_EQ(built.exitCode, 0) << built.err;
                continue;
            }
            EXPECT_EQ(built.exitCode, 1);
            EXPECT_EQ(built.err, (game / "main.zasm").string() + ":" + std::to_string(line) + ": m calls '" +
                                     c.function + "' with " + c.error + "\n");
            EXPECT_FALSE(fs::exists(game / "data.win"));
        }
}

// A script or an extension function of a built-in's name is what a call reaches: its count is the
// game's own business.
TEST(MkGameNames, LeavesTheCountOfAScriptOfABuiltinsNameAlone)
{
    TempDir temp;
    const std::string code = CallWith("draw_text", 1) + ".code zvl_Script_draw_text\n    exit.i\n";
    const ToolResult built =
        BuildGame(temp.Path() / "game", R"({"globalInit": ["m"], "scripts": [{"name": "draw_text"}]})", code);
    EXPECT_EQ(built.exitCode, 0) << built.err;
}

// A name that resolves to nothing says what it was used as, and the nearest known names of that use:
// built-ins, scripts, assets and constants.
TEST(MkGameNames, SaysWhatAnUnknownNameWasUsedAsAndTheNearestKnownNames)
{
    struct Case {
        const char* what;
        const char* code;  // the lines after ".code m", leaving a value
        const char* error; // after "FILE:2: m "
    };
    const Case cases[] = {
        {"a misspelled sound", "push.i snd_hurt\n    conv.i.v",
         "pushes 'snd_hurt', which names no constant, asset, script nor built-in function; did you mean snd_hit?"},
        {"a misspelled constant", "push.i c_whte\n    conv.i.v",
         "pushes 'c_whte', which names no constant, asset, script nor built-in function; did you mean c_white?"},
        {"a misspelled gamepad axis", "push.i gp_axisl\n    conv.i.v",
         "pushes 'gp_axisl', which names no constant, asset, script nor built-in function; did you mean gp_axislh "
         "or gp_axislv?"},
        {"a misspelled script", "call.i scr_mvoe, 0",
         "calls 'scr_mvoe', which is neither a script nor a built-in function of the engine; did you mean "
         "scr_move?"},
        {"a misspelled built-in", "call.i show_debug_mesage, 0",
         "calls 'show_debug_mesage', which is neither a script nor a built-in function of the engine; did you "
         "mean show_debug_message?"},
        {"a built-in called in another case", "call.i Draw_Text, 0",
         "calls 'Draw_Text', which is neither a script nor a built-in function of the engine; did you mean "
         "draw_text?"},
        {"a misspelled code entry", "call.i zvl_Script_scr_mvoe, 0",
         "calls 'zvl_Script_scr_mvoe', which is neither a script nor a built-in function of the engine; did you "
         "mean zvl_Script_scr_move?"},
        {"a name near nothing", "push.i qqzzxxyy\n    conv.i.v",
         "pushes 'qqzzxxyy', which names no constant, asset, script nor built-in function"},
    };
    const char* const description = R"({"globalInit": ["m"], "scripts": [{"name": "scr_move"}],
        "sounds": [{"name": "snd_hit", "sine": {"seconds": 0.01}}]})";
    TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path game = temp.Path() / "game";
        const ToolResult built = BuildGame(game, description,
                                           std::string(".code m\n    ") + c.code +
                                               "\n    popz.v\n    exit.i\n.code zvl_Script_scr_move\n    exit.i\n");
        EXPECT_EQ(built.exitCode, 1);
        EXPECT_EQ(built.err, (game / "main.zasm").string() + ":2: m " + c.error + "\n");
    }
}

// An object's sprite and mask take a sprite's name as its parent takes an object's: the same game as
// with the indices; a name no sprite has is an error with the nearest names.
TEST(MkGameNames, TakesSpriteNamesForAnObjectsSpriteAndMask)
{
    const auto description = [](const char* sprite, const char* mask) {
        return std::string(R"({"debug": false, "sprites": [{"name": "spr_a", "frames": [{"width": 2, "height": 2}]},
            {"name": "spr_mask", "frames": [{"width": 4, "height": 4}]}],
            "objects": [{"name": "o", "sprite": )") +
               sprite + R"(, "mask": )" + mask + "}]}";
    };
    const std::string code = ".code m\n    exit.i\n";
    TempDir temp;
    const ToolResult named = BuildGame(temp.Path() / "named", description(R"("spr_a")", R"("spr_mask")"), code);
    const ToolResult numbered = BuildGame(temp.Path() / "numbered", description("0", "1"), code);
    ASSERT_EQ(named.exitCode, 0) << named.err;
    ASSERT_EQ(numbered.exitCode, 0) << numbered.err;
    EXPECT_EQ(ReadBytes(temp.Path() / "named" / "data.win"), ReadBytes(temp.Path() / "numbered" / "data.win"));

    const fs::path game = temp.Path() / "misspelled";
    const ToolResult misspelled = BuildGame(game, description(R"("spr_b")", R"("spr_mask")"), code);
    EXPECT_EQ(misspelled.exitCode, 1);
    EXPECT_NE(misspelled.err.find("objects[0].sprite: no sprite is named 'spr_b'; did you mean spr_a?"),
              std::string::npos)
        << misspelled.err;
    const ToolResult badMask = BuildGame(game, description(R"("spr_a")", R"("spr_mas")"), code);
    EXPECT_NE(badMask.err.find("objects[0].mask: no sprite is named 'spr_mas'; did you mean spr_mask?"),
              std::string::npos)
        << badMask.err;
}

// Every named constant of every family stands for its number in code: a game pushing each by name is
// the game pushing the numbers.
TEST(MkGameNames, TakesEveryNamedConstantOfTheEngine)
{
    std::string named = ".code m\n", numbered = ".code m\n";
    size_t constants = 0;
    for (const ConstantFamily& family : Function_ConstantFamilies())
        for (const NamedConstant& constant : family.constants) {
            named += "    push.i " + constant.name + "\n    popz.i\n";
            numbered += "    push.i " + std::to_string(constant.value) + "\n    popz.i\n";
            ++constants;
        }
    ASSERT_GT(constants, 300u);
    TempDir temp;
    const std::string description = R"({"globalInit": ["m"], "debug": false})";
    const ToolResult byName = BuildGame(temp.Path() / "named", description, named + "    exit.i\n");
    const ToolResult byNumber = BuildGame(temp.Path() / "numbered", description, numbered + "    exit.i\n");
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    ASSERT_EQ(byNumber.exitCode, 0) << byNumber.err;
    EXPECT_EQ(ReadBytes(temp.Path() / "named" / "data.win"), ReadBytes(temp.Path() / "numbered" / "data.win"));
}
