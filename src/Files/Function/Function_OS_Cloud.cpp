// Cloud saving: a string or a file of the game handed to the platform's cloud storage, answered
// later by a Cloud asynchronous event. This platform's cloud hooks do nothing, so no event ever
// comes; the built-ins still check their arguments, read the file and answer the request id.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_OS_Family.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_OS_Hooks.h"
#include "Platform/MemoryManager.h"

#include <cstdio>

namespace {
constexpr size_t kPathBytes = 1024;

// Two arguments, at least one of them a string (the other is read as text); false after the
// error otherwise.
bool CheckArguments(int32_t argc, const RValue* args)
{
    if (argc != 2) {
        KKError("Illegal argument count");
        return false;
    }
    if (RValue_Kind(args[0]) != KIND_STRING && RValue_Kind(args[1]) != KIND_STRING) {
        KKError("Illegal argument type");
        return false;
    }
    return true;
}

// The whole file, NUL-terminated, in a new block of the tracked allocator; null when it does not
// open or cannot be read.
char* ReadFile(const char* path)
{
    FILE* file = LoadSave_fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    char* data = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            data = static_cast<char*>(KK_ALLOC(static_cast<uint64_t>(size) + 1, true));
            if (data != nullptr && std::fread(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
                MemoryManager::Free(data);
                data = nullptr;
            }
        }
    }
    std::fclose(file);
    return data;
}

void F_CloudFileSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (!CheckArguments(argc, args))
        return;
    const char* name = KKGetString(args, 0);
    const char* description = KKGetString(args, 1);
    char path[kPathBytes] = {};
    if (LoadSave_SaveFileExists(name))
        LoadSave_ResolveSavePath(path, sizeof path, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_ResolveBundlePath(path, sizeof path, name);
    else {
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    char* data = ReadFile(path);
    if (data == nullptr) {
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    const int32_t id = AsyncRequest_CurrentId();
    Cloud_Save(data, description);
    RValue_SetNumber(result, id);
    MemoryManager::Free(data);
}

void F_CloudStringSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (!CheckArguments(argc, args))
        return;
    const char* data = KKGetString(args, 0);
    const char* description = KKGetString(args, 1);
    const int32_t id = AsyncRequest_CurrentId();
    Cloud_Save(data, description);
    RValue_SetNumber(result, id);
}

void F_CloudSynchronise(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    const int32_t id = AsyncRequest_CurrentId();
    Cloud_Synchronise();
    RValue_SetNumber(result, id);
}
} // namespace

void InitOSCloudFunctions()
{
    Function_Add("cloud_file_save", F_CloudFileSave, 2);
    Function_Add("cloud_string_save", F_CloudStringSave, 2);
    Function_Add("cloud_synchronise", F_CloudSynchronise, 0);
}
