#include "Files/Run/Run_State.h"

#include "Files/Runner/Runner_Directories.h"
#include "Files/Runner/Runner_General.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Runner/Runner_Globals.h"
#include "Platform/MemoryManager.h"
#include "Zorvane_CommandLine.h"

// The captions, lives, health, views and cursor of a running game come with the room loop.
void Run_InitGlobals()
{
    g_RunState = 0;
}

void Run_ResetRunState()
{
    MemoryManager::Free(g_GameFilePath);
    g_GameFilePath = nullptr;
    ResetDataDirectory();
    GEN8_Reset();
}
