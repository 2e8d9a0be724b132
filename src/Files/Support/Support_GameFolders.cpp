/*
 * Reports the game's folders through replaceable function pointers, giving empty text while one is
 * unset.
 */
#include "Files/Support/Support_GameFolders.h"

GameFolders g_GameFolders;

const char* GameFolders_Data()
{
    return g_GameFolders.dataDirectory != nullptr ? g_GameFolders.dataDirectory() : "";
}

const char* GameFolders_Save()
{
    return g_GameFolders.saveDirectory != nullptr ? g_GameFolders.saveDirectory() : "";
}
