#pragma once
// The game's major version, taken from the general settings of the game file. Games of major
// version 2 or more run in the newer-game mode, which changes several text and debugger rules.

#include <cstdint>

// Set by the general-settings loader; 0 until a game file has been read.
extern int32_t g_GameMajorVersion;

// True in the newer-game mode (major version 2 or more).
bool Runner_IsNewerGame();
