// The registry against the list of built-ins with their argument counts (builtin_argument_counts.txt):
// every listed function is registered, under the count the list gives.

#include "Files/Code/Code_Function.h"
#include "Files/Code/Variable_BuiltInTable.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/Function/Function_VariableNotes.h"
#include "Files/Function/Function_Camera.h"
#include "Files/Function/Function_Signatures.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Runner/Runner_Init.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/QuietOutput.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
struct Listed {
    std::string name;
    int32_t count;
};

std::vector<Listed> ReadList()
{
    std::ifstream in(std::filesystem::path(kTestPathTests) / "Zorvane" / "builtin_argument_counts.txt");
    std::vector<Listed> listed;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Listed entry;
        if (fields >> entry.name >> entry.count)
            listed.push_back(entry);
        else
            ADD_FAILURE() << "not a name and a count: " << line;
    }
    return listed;
}

// Every family registered, as for a game of the layer format.
void RegisterEveryFamily()
{
    const int32_t savedVersion = g_GameMajorVersion;
    g_GameMajorVersion = 2;
    QuietOutput quiet; // the families' progress line
    Function_Free();
    InitCameraFunctions(); // with the early start-up
    InitZVLFunctions();
    g_GameMajorVersion = savedVersion;
}

// The records of that name, in registration order.
std::vector<const FunctionRecord*> RecordsNamed(const std::string& name)
{
    std::vector<const FunctionRecord*> records;
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        if (name == g_BuiltinFunctions.records[i].name)
            records.push_back(&g_BuiltinFunctions.records[i]);
    return records;
}
} // namespace

TEST(BuiltinRegistry, RegistersEveryListedFunctionWithItsArgumentCount)
{
    const std::vector<Listed> listed = ReadList();
    ASSERT_GT(listed.size(), 1000u) << "the list was not found or is cut short";
    RegisterEveryFamily();
    std::string missing;
    std::string differing;
    for (const Listed& entry : listed) {
        const std::vector<const FunctionRecord*> records = RecordsNamed(entry.name);
        if (records.empty())
            missing += " " + entry.name;
        for (const FunctionRecord* record : records)
            if (record->argumentCount != entry.count)
                differing += " " + entry.name + " (" + std::to_string(record->argumentCount) + ", listed " +
                             std::to_string(entry.count) + ")";
    }
    Function_Free();
    EXPECT_EQ(missing, "") << "listed but not registered";
    EXPECT_EQ(differing, "") << "registered with another count";
}

// The table of signatures behind docs/builtins.md: each names a registered function whose registered
// count lies in the range of arguments the signature names (its optional ones included), and every
// function of the families a first game uses has its arguments, its result and a line of what it does.
TEST(BuiltinSignatures, AgreeWithTheRegistryAndCoverTheFirstGameFamilies)
{
    RegisterEveryFamily();
    // Registered with a count other than the arguments they read (calls are not held to the count).
    const std::set<std::string> readOtherCounts = {
        "audio_play_in_sync_group", "draw_roundrect_color_ext",   "draw_roundrect_colour_ext", "draw_roundrect_ext",
        "mp_grid_to_ds_grid",       "rollback_define_mock_input", "tilemap_set_height",        "tilemap_set_width"};
    std::string unregistered;
    std::string miscounted;
    std::string repeated;
    const char* previous = "";
    for (const BuiltinSignature& signature : Function_Signatures()) {
        if (std::strcmp(previous, signature.name) == 0)
            repeated += std::string(" ") + signature.name;
        previous = signature.name;
        const std::vector<const FunctionRecord*> records = RecordsNamed(signature.name);
        if (records.empty())
            unregistered += std::string(" ") + signature.name;
        const bool readsOtherCount = readOtherCounts.contains(signature.name);
        // The range the names alone give: from the required ones to all of them.
        BuiltinArgumentRange named;
        Function_ArgumentRange(&signature, Function_RequiredArgumentCount(signature), named);
        for (const FunctionRecord* record : records) {
            const int32_t count = record->argumentCount;
            const bool inRange = count >= named.least && (named.most == BUILTIN_NO_MOST || count <= named.most);
            if (count != FUNCTION_ANY_ARGS && !inRange != readsOtherCount)
                miscounted += std::string(" ") + signature.name + " (" + std::to_string(count) + ", names " +
                              Function_ArgumentRangeText(named) + ")";
        }
    }
    std::string undescribed;
    size_t firstGame = 0;
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
        const char* name = g_BuiltinFunctions.records[id].name;
        if (!Function_IsFirstGameBuiltin(name))
            continue;
        ++firstGame;
        const BuiltinSignature* signature = Function_FindSignature(name);
        if (signature == nullptr || *signature->result == '\0' || *signature->description == '\0')
            undescribed += std::string(" ") + name;
    }
    Function_Free();
    EXPECT_EQ(unregistered, "") << "signatures of functions the engine does not register";
    EXPECT_EQ(miscounted, "") << "signatures whose arguments leave out the registered count";
    EXPECT_EQ(repeated, "") << "functions with two signatures";
    EXPECT_GT(firstGame, 500u) << "the first-game families were not found";
    EXPECT_EQ(undescribed, "") << "first-game functions without arguments, result and a line of what they do";
}

// Every function a game can call (all but the internal "@@" ones) has its signature in the reference:
// a result, and its arguments by name unless it is registered to take none.
TEST(BuiltinSignatures, DescribeEveryRegisteredFunction)
{
    RegisterEveryFamily();
    std::string undescribed;
    size_t callable = 0;
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
        const FunctionRecord& record = g_BuiltinFunctions.records[id];
        const std::string name = record.name;
        if (name.empty() || name.starts_with("@@"))
            continue;
        ++callable;
        const BuiltinSignature* signature = Function_FindSignature(name);
        if (signature == nullptr || *signature->result == '\0' ||
            (record.argumentCount != 0 && *signature->arguments == '\0'))
            undescribed += " " + name;
    }
    Function_Free();
    EXPECT_GT(callable, 2000u) << "the families were not registered";
    EXPECT_EQ(undescribed, "") << "functions without their arguments or result in the reference";
}

TEST(BuiltinSignatures, RequiredArgumentsLeaveOutOptionalOnesAndMore)
{
    const struct {
        const char* arguments;
        int required;
    } cases[] = {
        {"", 0},
        {"x, y, text", 3},
        {"x, y, depth, object, [struct]", 4},
        {"sound, priority, loop, [gain, offset, pitch, listener mask]", 3},
        {"id, value, [value ...]", 2},
        {"value, ...", 1},
        {"[listener]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Function_RequiredArgumentCount(BuiltinSignature{"f", c.arguments, "", ""}), c.required);
    }
}

// The arguments a call may pass: the registered count, widened by the optional ones and opened by
// "..."; none for a function of any count. Each as the reference shows it.
TEST(BuiltinSignatures, ArgumentRangesCountOptionalArgumentsAndMore)
{
    const struct {
        const char* arguments;
        int32_t registered;
        bool checked;
        BuiltinArgumentRange range;
        const char* shown;
    } cases[] = {
        {"", 0, true, {0, 0}, "0"},
        {"x, y, text", 3, true, {3, 3}, "3"},
        {"x, y, depth, object, [struct]", 4, true, {4, 5}, "4-5"},
        {"sound, priority, loop, [gain, offset, pitch, listener mask]", 3, true, {3, 7}, "3-7"},
        {"id, value, [value ...]", 2, true, {2, BUILTIN_NO_MOST}, "2 or more"},
        {"value, ...", 1, true, {1, BUILTIN_NO_MOST}, "1 or more"},
        {"[listener]", 0, true, {0, 1}, "0-1"},
        {"a, [b], c", 2, true, {2, 3}, "2-3"},
        // A function registered with a count other than it reads takes what it reads.
        {"group, sound", 4, true, {2, 2}, "2"},
        {"x1, y1, x2, y2, w, h, outline", 5, true, {7, 7}, "7"},
        {"values", FUNCTION_ANY_ARGS, false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const BuiltinSignature signature{"f", c.arguments, "", ""};
        BuiltinArgumentRange range{-7, -7};
        ASSERT_EQ(Function_ArgumentRange(&signature, c.registered, range), c.checked);
        if (!c.checked)
            continue;
        EXPECT_EQ(range.least, c.range.least);
        EXPECT_EQ(range.most, c.range.most);
        EXPECT_EQ(Function_ArgumentRangeText(range), c.shown);
    }
    BuiltinArgumentRange unsigned_{};
    ASSERT_TRUE(Function_ArgumentRange(nullptr, 2, unsigned_)) << "without a signature: the registered count";
    EXPECT_EQ(Function_ArgumentRangeText(unsigned_), "2");
}

// Every built-in variable of the engine's table has a note of what it holds, and every note names one.
TEST(BuiltinVariableNotes, CoverTheEnginesVariableTable)
{
    Variable_BuiltIn_Init();
    std::set<std::string> registered;
    std::string missing;
    for (int32_t id = 0; id < g_BuiltInVariableCount; ++id) {
        registered.insert(g_BuiltInVariables[id].name);
        const BuiltinVariableNote* note = Function_FindVariableNote(g_BuiltInVariables[id].name);
        if (note == nullptr || *note->holds == '\0')
            missing += std::string(" ") + g_BuiltInVariables[id].name;
    }
    Variable_BuiltIn_Shutdown();
    std::string unknown;
    for (const BuiltinVariableNote& note : Function_VariableNotes())
        if (!registered.contains(note.name))
            unknown += std::string(" ") + note.name;
    EXPECT_GT(registered.size(), 200u) << "the table was not filled";
    EXPECT_EQ(missing, "") << "variables without a note";
    EXPECT_EQ(unknown, "") << "notes of variables the engine does not have";
    // The arrays are those code indexes: alarms, arguments, instances, backgrounds, views, contacts.
    for (const char* array : {"alarm", "argument", "instance_id", "background_x", "view_xview", "phy_collision_x"})
        EXPECT_TRUE(Function_FindVariableNote(array)->array) << array;
    for (const char* single : {"x", "argument0", "view_enabled", "view_current", "background_colour", "fps"})
        EXPECT_FALSE(Function_FindVariableNote(single)->array) << single;
}
