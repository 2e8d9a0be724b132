// The registry against the list of built-ins with their argument counts (builtin_argument_counts.txt):
// every listed function is registered, under the count the list gives.

#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Runner/Runner_Init.h"
#include "Files/Runner/Runner_Version.h"
#include "support/QuietOutput.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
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
    // A game of the layer format, for which every family registers.
    const int32_t savedVersion = g_GameMajorVersion;
    g_GameMajorVersion = 2;
    {
        QuietOutput quiet; // the families' progress line
        Function_Free();
        Camera_InitFunctions(); // with the early start-up
        InitZVLFunctions();
    }
    g_GameMajorVersion = savedVersion;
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
