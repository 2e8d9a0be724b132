#pragma once
// Where the game's files live, as the runner finds them: the game file's directory and the save
// prefix in the user's data folder. Start-up points these at the runner's own answers
// (GetDataDirectory, GetSaveDirectory); until then both read as empty.

struct GameFolders {
    const char* (*dataDirectory)() = nullptr;
    const char* (*saveDirectory)() = nullptr;
};
extern GameFolders g_GameFolders;

// The game file's directory with its separator, and the save prefix; empty while unknown.
const char* GameFolders_Data();
const char* GameFolders_Save();
