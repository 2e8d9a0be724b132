/*
 * Derives the working directory once from the game file's path and holds it in one heap string
 * until it is freed, and builds directory strings for scripts. Reading the directory before it is
 * set or after it is freed gives an empty string, not null.
 */
#include "Files/Variable/Variable_GlobalPaths.h"

#include "Files/Base/Console.h"
#include "Files/Variable/Variable_Convert.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace {
char* s_pWorkingDirectory = nullptr;
} // namespace

void Variable_SetPathString(RValue* out, const char* path)
{
    std::string text = path != nullptr ? path : "";
    if (!text.empty() && text.back() != '/' && text.back() != '\\')
        text.push_back('/');
    Variable_SetString(out, text.c_str());
}

void Variable_InitWorkingDirectory(const char* gameFilePath)
{
    if (s_pWorkingDirectory != nullptr)
        return;
    const char* path = gameFilePath != nullptr ? gameFilePath : "";
    const char* cut = std::strrchr(path, '/');
    if (cut == nullptr)
        cut = std::strrchr(path, '\\');
    // The separator is counted in: for "a/b.dat" the cut is at 1 and the length is 2, giving "a/".
    // With no separator the length is 0, yet a string is still allocated, and that marks the
    // directory as set for later calls.
    const size_t length = cut != nullptr ? static_cast<size_t>(cut - path) + 1 : 0;
    s_pWorkingDirectory = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    if (s_pWorkingDirectory == nullptr)
        return;
    std::memcpy(s_pWorkingDirectory, path, length);
    if (length != 0) {
        const char* rule = "#########################################################################\n";
        ErrorConsole->Output("%s", rule);
        ErrorConsole->Output("####!!!!$$$$$$ pwd - %s\n", s_pWorkingDirectory);
        ErrorConsole->Output("%s", rule);
    }
}

const char* Variable_GetWorkingDirectory()
{
    return s_pWorkingDirectory != nullptr ? s_pWorkingDirectory : "";
}

void Variable_FreeWorkingDirectory()
{
    MemoryManager::Free(s_pWorkingDirectory);
    s_pWorkingDirectory = nullptr;
}
