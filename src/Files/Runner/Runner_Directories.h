#pragma once
// Where the game's files live: the data directory beside the game file, the executable's path,
// the save directory in the user's data folder, and the start-up pass that moves files whose
// names encode directories with '@'.

// Keeps the game file's folder: its path up to the last separator, with a separator; "./" for a
// path without one; none for a null or empty path.
void SetDataDirectory(const char* gameFilePath);
// The folder kept by SetDataDirectory; empty while none is kept.
const char* GetDataDirectory();
// The run-state reset forgets the data directory, so the next game's is found again.
void ResetDataDirectory();

// The running executable's path, found once per process; empty when it cannot be read.
const char* GetProgramPath();

// The general-settings loader hands over the game's name and whether flag 0x2000 asks for the
// roaming folder; until then the name is empty and the local folder is used.
void SetSaveDirectoryGame(const char* gameName, bool roaming);
// The save prefix: "<folder>/<game name>/" with the user's data folder ($XDG_DATA_HOME, or
// $XDG_CONFIG_HOME for roaming saves). Computed on the first call that has a game name, then kept;
// empty while there is no name or no folder. '/' and '\\' in the name, and a name of only dots,
// become '_' so the name stays one folder inside the data folder.
const char* GetSaveDirectory();
// Empties the save prefix and the game name (relaunch), so both are found again.
void ResetSaveDirectory();

// Moves one file of the working directory whose name holds '@': each '@' becomes a directory
// level ("a@b@c" goes to a/b/c), made when missing. Refused (false) when the name is not a plain
// writable visible file, is longer than 2048 bytes, or a part is empty, "." or "..", so nothing
// leaves the working directory; an existing target is never replaced. True when the file moved.
bool RenameAtFile(const char* name);
// The pass over every file of the working directory, run once at process start.
void RenameAtFiles();
