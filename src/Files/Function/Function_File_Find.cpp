// File search: the names matching a mask in the save area and beside the game, handed out one by
// one; the attributes of one file.
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_OS_Files.h"
#include "Host/Os/System_FileFind.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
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

void F_FileFindFirst(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ClearFindList();
    const char* mask = KKGetString(args, 0);
    const double attributes = KKGetReal(args, 1);
    char savePattern[kFilePathBytes] = {};
    char bundlePattern[kFilePathBytes] = {};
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

// Attribute bits of the file in the save area, else beside the game; 0 when it is in neither.
int32_t AttributesOf(const char* name)
{
    char path[kFilePathBytes];
    for (auto resolve : {LoadSave_ResolveSavePath, LoadSave_ResolveBundlePath}) {
        resolve(path, sizeof path, name);
        const int32_t attributes = path[0] != '\0' ? host::FileAttributes(path) : -1;
        if (attributes >= 0)
            return attributes & 0x37;
    }
    return 0;
}

void F_FileAttributes(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    RValue_SetNumber(result, AttributesOf(name) & KKGetInt32(args, 1));
}
} // namespace

void InitFileFindFunctions()
{
    Function_Add("file_find_first", F_FileFindFirst, 2);
    Function_Add("file_find_next", F_FileFindNext, 0);
    Function_Add("file_find_close", F_FileFindClose, 0);
    Function_Add("file_attributes", F_FileAttributes, 2);
}
