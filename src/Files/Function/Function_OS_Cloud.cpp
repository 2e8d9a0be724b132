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

void F_CloudFileSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (!CheckArguments(argc, args))
        return;
    const char* name = KKGetString(args, 0);
    const char* description = KKGetString(args, 1);
    char path[kPathBytes];
    LoadSave_ResolveGameFilePath(path, sizeof path, name);
    if (path[0] == '\0') {
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    char* data = LoadSave_ReadWholeFile(path, nullptr);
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
