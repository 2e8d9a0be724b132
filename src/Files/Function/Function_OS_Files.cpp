// File search: the names matching a mask in the save area and beside the game, handed out one by
// one; the command-line parameters kept at start-up.
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_OS_Family.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_OS_Files.h"
#include "Zorvane_CommandLine.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
constexpr size_t kPathBytes = 1024;

// The result of the last search: the names found, each once, and the one handed out last.
struct FindList {
    std::vector<std::string> names;
    std::unordered_set<std::string> known;
    size_t index = 0;
    bool finding = false;
};

FindList g_findList;

// Drops "." and ".." and names already listed.
void FindList_AddUnique(void* list, const char* name)
{
    auto* find = static_cast<FindList*>(list);
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return;
    if (find->known.insert(name).second)
        find->names.emplace_back(name);
}

void ClearFindList()
{
    g_findList.names = {};
    g_findList.known = {};
    g_findList.index = 0;
    g_findList.finding = false;
}

void F_FileFindFirst(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ClearFindList();
    if (!OS_HasArguments(argc, 2)) {
        KKSetString(result, "");
        return;
    }
    const char* mask = KKGetString(args, 0);
    const double attributes = KKGetReal(args, 1);
    char savePattern[kPathBytes] = {};
    char bundlePattern[kPathBytes] = {};
    LoadSave_ResolveSavePath(savePattern, sizeof savePattern, mask);
    LoadSave_ResolveBundlePath(bundlePattern, sizeof bundlePattern, mask);
    // A mask refused in an area searches nothing there.
    OS_FileFind(FindList_AddUnique, &g_findList, savePattern[0] != '\0' ? savePattern : nullptr,
                bundlePattern[0] != '\0' ? bundlePattern : nullptr, attributes);
    if (g_findList.names.empty()) {
        KKSetString(result, "");
        return;
    }
    g_findList.finding = true;
    KKSetString(result, g_findList.names[0].c_str());
}

void F_FileFindNext(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    if (!g_findList.finding || g_findList.index + 1 >= g_findList.names.size()) {
        g_findList.index = g_findList.names.size();
        KKSetString(result, "");
        return;
    }
    ++g_findList.index;
    KKSetString(result, g_findList.names[g_findList.index].c_str());
}

void F_FileFindClose(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    ClearFindList();
}

void F_ParameterCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, ParameterCount());
}

void F_ParameterString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    KKSetString(result, ParameterString(KKGetInt32(args, 0)));
}
} // namespace

void InitOSFileFunctions()
{
    Function_Add("file_find_first", F_FileFindFirst, 2);
    Function_Add("file_find_next", F_FileFindNext, 0);
    Function_Add("file_find_close", F_FileFindClose, 0);
    Function_Add("parameter_count", F_ParameterCount, 0);
    Function_Add("parameter_string", F_ParameterString, 1);
}
