// File names taken apart, the command-line parameters kept at start-up, and the environment.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/Function/Function_RunnerHooks.h"
#include "Host/Os/Environment.h"
#include "Platform/FilePaths.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace {
// The argument's text; null for a string without one.
const char* TextOrNull(const RValue* args, int index)
{
    // Kept apart from the empty text so that callers can treat a missing string differently:
    // filename_path and filename_dir raise an error for null but not for "". Values of other kinds
    // are left to KKGetString.
    const RValue& value = args[index];
    if (RValue_Kind(value) == KIND_STRING && (value.pRefString == nullptr || value.pRefString->m_pText == nullptr))
        return nullptr;
    return KKGetString(args, index);
}

// Takes over text allocated by the extracting functions and releases it; null becomes the empty
// text.
void SetTextAndFree(RValue* result, char* text)
{
    KKSetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

// The directory part of the path; for a bare name, that of the file's full path in the save area or
// beside the game, or the empty text when it is in neither.
char* DirectoryOf(const char* path, bool withSeparator)
{
    // "levels/one.txt" is answered from its own text, without looking for the file. "one.txt" has
    // no directory part, so that empty result is freed and the file is looked up. The caller owns
    // the text returned.
    char* directory = ExtractFileDir(path, withSeparator);
    if (directory[0] != '\0')
        return directory;
    MemoryManager::Free(directory);
    char full[kFilePathBytes];
    // Asked for existing files only, so a name found nowhere leaves the path empty instead of
    // naming a place in the save area.
    File_ResolveExisting(full, sizeof full, path, false);
    return ExtractFileDir(full, withSeparator);
}

void F_FilenameName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetTextAndFree(result, ExtractFileName(TextOrNull(args, 0)));
}

void F_FilenamePath(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* path = TextOrNull(args, 0);
    if (path == nullptr) {
        KKError("null string passed to filename_path");
        return;
    }
    // The empty text is answered here, because DirectoryOf would take it for a bare name and look
    // it up. The flag is the only difference from filename_dir: true asks for the separator at the
    // end.
    SetTextAndFree(result, path[0] == '\0' ? nullptr : DirectoryOf(path, true));
}

void F_FilenameDir(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* path = TextOrNull(args, 0);
    if (path == nullptr) {
        KKError("null string passed to filename_dir");
        return;
    }
    SetTextAndFree(result, path[0] == '\0' ? nullptr : DirectoryOf(path, false));
}

void F_FilenameDrive(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetTextAndFree(result, ExtractFileDrive(TextOrNull(args, 0)));
}

void F_FilenameExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetTextAndFree(result, ExtractFileExt(TextOrNull(args, 0)));
}

// The extension is the file name's own: a dot in a directory part is left alone.
void F_FilenameChangeExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* pathText = TextOrNull(args, 0);
    const char* extensionText = TextOrNull(args, 1);
    const std::string path = pathText != nullptr ? pathText : "";
    const std::string extension = extensionText != nullptr ? extensionText : "";
    // Both kinds of slash count as separators, whatever the platform.
    const size_t separator = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    std::string changed;
    // The last dot counts only behind the last separator. "save.dat" with ".bak" is cut before the
    // dot and gives "save.bak". In "a.b/c" the dot is at 1 and the slash at 3, so nothing is cut
    // and "txt" gives "a.b/c.txt". An empty extension turns "save.dat" into "save".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        changed = path.substr(0, dot) + extension;
    else if (extension.empty() || extension[0] == '.')
        changed = path + extension;
    else
        changed = path + "." + extension;
    KKSetString(result, changed.c_str());
}

void F_ParameterCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The count comes from the runner's hook, which must be set before a game calls this.
    RValue_SetNumber(result, g_LibraryRunnerHooks.parameterCount());
}

void F_ParameterString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The index is passed on as given, so its valid range is decided by the hook.
    KKSetString(result, g_LibraryRunnerHooks.parameterString(KKGetInt32(args, 0)));
}

void F_EnvironmentGetVariable(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A null answer reaches the game as the empty text, so it cannot be told from a variable that
    // is set but empty.
    SetTextAndFree(result, GetEnvironmentVariableUTF8(KKGetString(args, 0)));
}
} // namespace

void InitFileNameFunctions()
{
    // The two parameter functions and the environment lookup are registered here too, though they
    // take no file name.
    Function_Add("filename_name", F_FilenameName, 1);
    Function_Add("filename_path", F_FilenamePath, 1);
    Function_Add("filename_dir", F_FilenameDir, 1);
    Function_Add("filename_drive", F_FilenameDrive, 1);
    Function_Add("filename_ext", F_FilenameExt, 1);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2);
    Function_Add("parameter_count", F_ParameterCount, 0);
    Function_Add("parameter_string", F_ParameterString, 1);
    Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1);
}
