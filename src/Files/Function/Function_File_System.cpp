// Files and directories by name: tests look in the save area and beside the game, changes happen in
// the save area only.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/Support/LoadSave.h"
#include "Host/Os/Files.h"
#include "Platform/MemoryManager.h"

#include <cstdio>

namespace {
void F_FileExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    RValue_SetNumber(result, LoadSave_GameFileExists(name) ? 1 : 0);
}

void F_FileDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    RValue_SetNumber(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name) ? 1 : 0);
}

void F_FileRename(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* from = KKGetString(args, 0);
    const char* to = KKGetString(args, 1);
    if (!LoadSave_SaveFileExists(from))
        return;
    char oldPath[2048];
    char newPath[2048];
    LoadSave_ResolveSavePath(oldPath, sizeof oldPath, from);
    LoadSave_ResolveSavePath(newPath, sizeof newPath, to);
    RValue_SetNumber(result, newPath[0] != '\0' && RenameFileUTF8(oldPath, newPath) == 0 ? 1 : 0);
}

bool CopyStream(FILE* to, void* context)
{
    FILE* from = static_cast<FILE*>(context);
    char piece[4096];
    size_t count = 0;
    while ((count = std::fread(piece, 1, sizeof piece, from)) > 0)
        if (std::fwrite(piece, 1, count, to) != count)
            return false;
    return std::ferror(from) == 0;
}

// The copy is written beside the destination and renamed over it, so copying a file onto itself
// or a failed copy never loses the destination's old content.
void F_FileCopy(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* source = KKGetString(args, 0);
    const char* destination = KKGetString(args, 1);
    RValue_SetNumber(result, -1);
    char sourcePath[kFilePathBytes];
    File_ResolveExisting(sourcePath, sizeof sourcePath, source, false);
    char destinationPath[kFilePathBytes];
    LoadSave_ResolveSavePath(destinationPath, sizeof destinationPath, destination);
    if (destinationPath[0] != '\0')
        LoadSave_CreateParentDirectories(destinationPath);
    FILE* from = LoadSave_fopen(sourcePath, "rb");
    if (from == nullptr) {
        DebugConsole.Output("Unable to open source file %s\n", source);
        return;
    }
    const bool copied = destinationPath[0] != '\0' && LoadSave_WriteSaveFileWith(destinationPath, CopyStream, from);
    std::fclose(from);
    if (!copied) {
        DebugConsole.Output("Unable to open destination file %s\n", destination);
        return;
    }
    RValue_SetNumber(result, 0);
}

void F_DirectoryExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    char path[kFilePathBytes];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    bool exists = path[0] != '\0' && DirectoryExists(path);
    if (!exists) {
        LoadSave_ResolveBundlePath(path, sizeof path, name);
        exists = path[0] != '\0' && DirectoryExists(path);
    }
    RValue_SetNumber(result, exists ? 1 : 0);
}

void F_DirectoryCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    char path[kFilePathBytes];
    LoadSave_ResolveSavePath(path, sizeof path, KKGetString(args, 0));
    RValue_SetNumber(result, path[0] != '\0' && DirectoryCreate(path) && DirectoryExists(path) ? 1 : 0);
}

// Only ever a folder below the save area: never the area itself ("." or "slot/.."), never the
// game's folder, and nothing elsewhere even with the sandbox off; a link inside the area is
// removed, never followed.
void F_DirectoryDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    char path[kFilePathBytes];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    if (path[0] == '\0')
        return;
    if (!LoadSave_BelowSaveArea(path)) {
        DebugConsole.Output(
            "Error! not allowing directory_destroy of '%s': only a folder inside the save area is removed.\n", path);
        return;
    }
    DeleteDirectoryTree(path);
}
} // namespace

void InitFileSystemFunctions()
{
    Function_Add("file_exists", F_FileExists, 1);
    Function_Add("file_delete", F_FileDelete, 1);
    Function_Add("file_rename", F_FileRename, 2);
    Function_Add("file_copy", F_FileCopy, 2);
    Function_Add("directory_exists", F_DirectoryExists, 1);
    Function_Add("directory_create", F_DirectoryCreate, 1);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1);
}
