// zip_unzip: an archive of the save area (else of the game's folder) extracted into a directory of
// the save area.
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_OS_Family.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Command_Unzip.h"

namespace {
constexpr size_t kPathBytes = 1024;

void F_ZipUnzip(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (!OS_HasArguments(argc, 2))
        return;
    const char* name = KKGetString(args, 0);
    char archive[kPathBytes] = {};
    if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name))
        LoadSave_ResolveBundlePath(archive, sizeof archive, name);
    else
        LoadSave_ResolveSavePath(archive, sizeof archive, name);
    char destination[kPathBytes] = {};
    LoadSave_ResolveSavePath(destination, sizeof destination, KKGetString(args, 1));
    if (destination[0] == '\0')
        return;
    RValue_SetNumber(result, Command_Unzip(archive, destination, 0, 0, nullptr));
}
} // namespace

void InitOSZipFunctions()
{
    Function_Add("zip_unzip", F_ZipUnzip, 2);
}
