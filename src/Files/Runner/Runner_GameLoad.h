#pragma once
// Finding and reading the game data file, the settings file and the debug-symbol file beside it.
// The whole game file stays in memory until FreeGameData (g_pGameFile); loaders keep pointers
// into it.

#include <cstddef>

class IniFile;

// "options.ini" beside the game file, when there is one.
extern IniFile* g_pOptionsIni;

// Finds the game file at the path that start-up made absolute (the open-file dialog when the
// path is null or empty and dialogs are allowed), makes its folder the bundle and the data
// directory, resolves the path, reads "options.ini", finds the debug-symbol file beside it (read
// when first needed) and reads the game file whole. False when no game file could be had: the
// reason has been printed and shown, and start-up ends the process with exit code 1.
bool RunnerLoadGame(const char* path);
// Reads the debug-symbol file that RunnerLoadGame found, once, and gives the code records made
// since their source texts and line tables; the file is ignored when it changed since the load.
void Runner_ReadDebugSymbols();
// The path of the game file read by RunnerLoadGame, as resolved; the path asked for while none
// has been read; empty before the first call and after FreeGameData.
const char* Runner_GameFilePath();
// The open-file dialog for a game file: a new path (tracked allocator), or null when cancelled or
// when no dialog can be shown.
char* ChooseGameFile();
// The open-file dialog with the caller's filter ("description|patterns|...") into the caller's
// buffer, cleared first; false when cancelled or when the path does not fit. The owner window is
// not used by the dialogs here.
bool ChooseFileInto(void* ownerWindow, const char* filter, char* buffer, size_t bufferSize);
// Frees the game file, the debug-symbol data and the settings file, forgets the game file's path
// and empties the tables kept from the chunks.
void FreeGameData();
