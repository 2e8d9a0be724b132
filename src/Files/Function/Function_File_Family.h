#pragma once
// The parts of the file family and what their built-ins share.

#include <cstddef>

// Registration of each part, in the order InitFileFunctions calls them.
void InitFileBinaryFunctions();
void InitFileTextFunctions();
void InitFileSystemFunctions();
void InitFileFindFunctions();
void InitFileNameFunctions();
void InitFileIniFunctions();
void InitFileJsonFunctions();
void InitFileArchiveFunctions();

// Closing of every open file of a table; a file opened for writing is written back.
void FileText_CloseAll();
void FileBinary_CloseAll();
// Writes back and closes the current ini, if one is open.
void FileIni_CloseCurrent();

// Resolved paths of the family's built-ins fit this many bytes.
constexpr size_t kFilePathBytes = 1024;

// The full path of a name to read: the save area's when the file is there, else beside the game
// when it is there; the save area's when it is in neither and orNew is set, else empty.
void File_ResolveExisting(char* out, size_t size, const char* name, bool orNew);
