/*
 * Holds the game's major version and tests it against 2.
 */
#include "Files/GameFile/GameFile_Version.h"

int32_t g_GameMajorVersion = 0;

bool Runner_IsNewerGame()
{
    return g_GameMajorVersion >= 2;
}
