#pragma once
// Every file the engine opens for the game goes through here. A game's name (UTF-8, '\\' or '/'
// separators, relative or absolute) is expanded against the current directory, its "." and ".."
// parts are folded, and the result is placed in one of two areas: the bundle (the game's own
// folder, read from) and the save area (every write lands there). A name that lands outside both
// is refused with an empty path unless the sandbox is off or the path is on an allow list.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class IniFile;

// Process-wide settings made by start-up. Directories may be given with either separator and
// with or without a trailing one; null or empty leaves the area unset, and an unset area takes
// no files.
void LoadSave_SetBundleDirectory(const char* directory);
void LoadSave_SetSaveDirectory(const char* directory);
// True once a save area is set.
bool LoadSave_HasSaveDirectory();
// The directory part of the game file name while the game is loaded; null when there is none.
void LoadSave_SetWorkingDirectory(const char* directory);
void LoadSave_SetFileSandboxDisabled(bool disabled);

// Cleared by the relaunch preparation.
extern bool LoadSave_RedirectFlag;

// Full path of a name for reading beside the game / for writing in the save area. The output is
// empty when the name is missing or empty, is refused, or does not fit the buffer.
void LoadSave_ResolveBundlePath(char* out, size_t size, const char* name);
void LoadSave_ResolveSavePath(char* out, size_t size, const char* name);
// Full path of the file a read of the name takes: the save area's when it holds one, else the game
// folder's; empty when neither does.
void LoadSave_ResolveGameFilePath(char* out, size_t size, const char* name);

// The whole file in a new NUL-terminated block of the tracked allocator (the caller frees it) and
// its length; null when the file cannot be read.
char* LoadSave_ReadWholeFile(const char* path, int32_t* size);
char* LoadSave_ReadBundleFile(const char* name, int32_t* size);
char* LoadSave_ReadSaveFile(const char* name, int32_t* size);
// The save area's file of the name when there is one, else the game folder's.
char* LoadSave_ReadGameFile(const char* name, int32_t* size);

bool LoadSave_FileExists(const char* path);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// True when the save area or the game folder holds a file of the name.
bool LoadSave_GameFileExists(const char* name);

// Size in bytes, -1 when the file does not open.
int64_t LoadSave_FileSize(const char* path);
int64_t LoadSave_BundleFileSize(const char* name);
int64_t LoadSave_SaveFileSize(const char* name);

// The largest file that a game's file handles (file_text_*, file_bin_*) and ini files read whole:
// 128 MiB unless "-filelimit MIB" says otherwise.
extern int64_t g_FileReadLimitBytes;
// False, with a message on the debug console, when the file that a read of the name takes (of the
// save area first when saveFirst is set, else of the game's folder first) is larger than that.
bool LoadSave_WithinReadLimit(const char* name, bool saveFirst);

// Every file the engine writes goes through one writer: the bytes go to a temporary file beside
// the target, which replaces the target only once written, synced to the disk and closed. When any
// step fails the target keeps what it held, and a failed write of the file (a full disk, say) is
// told on the debug console in one line.

// Writes the bytes to the name in the save area, creating its missing parent directories; true
// only when every byte reached the file.
bool LoadSave_WriteSaveFile(const char* name, const void* data, uint32_t size);
// The same with the bytes streamed by write into the open file; true when write and every step of
// the file succeeded. A write that fails without a failed file write reports why itself.
bool LoadSave_WriteSaveFileWith(const char* name, bool (*write)(FILE* file, void* context), void* context);
// As above on a full path, without redirection (a file the player named on the command line);
// failure, when given, receives the system's words for a failed file.
bool LoadSave_WriteFileWith(const char* path, bool (*write)(FILE* file, void* context), void* context,
                            std::string* failure = nullptr);
// Removes the temporary files that a process which ended before finishing its write left in the
// save area; called at start.
void LoadSave_RemoveAbandonedSaves();
bool LoadSave_DeleteSaveFile(const char* name);

// True when the full path lies below the save area and is neither the area itself, nor in the game's
// folder, nor a folder that holds it (checked on the folded path, and again with the symbolic links
// of its existing part resolved): the folders that may be removed whole.
bool LoadSave_BelowSaveArea(const char* path);

// A stream on a full path (no redirection); null when it does not open or names a directory.
FILE* LoadSave_fopen(const char* path, const char* mode);
// Creates the directory chain up to the path's last separator.
void LoadSave_CreateParentDirectories(const char* path);
// The game's folder and the save area as set: full paths ending in '/', empty while unset.
std::string LoadSave_BundleDirectory();
std::string LoadSave_SaveDirectory();
// Called by the game loader once the ini file beside the game has been read; it needs nothing
// from it.
void LoadSave_Init(IniFile* ini);
