/*
 * Gives the file built-ins one shared path lookup, registers each part in turn, and closes what
 * they left open.
 */
#include "Files/Function/Function_File.h"

#include "Files/Function/Function_File_Family.h"
#include "Files/Support/LoadSave.h"

void File_ResolveExisting(char* out, size_t size, const char* name, bool orNew)
{
    LoadSave_ResolveGameFilePath(out, size, name);
    if (out[0] == '\0' && orNew)
        LoadSave_ResolveSavePath(out, size, name);
}

// The HTTP built-ins that games find among these are registered by the HTTP family.
void InitFileFunctions()
{
    // Closing comes first, so a second registration starts with empty file tables and no current
    // ini.
    FileFunctions_CloseAll();
    InitFileBinaryFunctions();
    InitFileTextFunctions();
    InitFileSystemFunctions();
    InitFileFindFunctions();
    InitFileNameFunctions();
    InitFileIniFunctions();
    InitFileJsonFunctions();
    InitFileArchiveFunctions();
}

void FileFunctions_CloseAll()
{
    FileBinary_CloseAll();
    FileText_CloseAll();
    FileIni_CloseCurrent();
}
