#include "Files/Runner/Runner_Prepare.h"

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/TimeLine_Prepare.h"
#include "Zorvane_CommandLine.h"

namespace {
bool Fail(const char* text)
{
    Message_Box(text);
    return false;
}

// A global-initialisation code that called game_end stops the rest.
bool GameEnded()
{
    return Run_PendingRoom == RUN_ROOM_END_GAME;
}
} // namespace

bool PrepareGame()
{
    Audio_Init();
    // The run globals of a started game are reset by the room loop's own start.
    ErrorConsole->Output("Extension_Prepare() \n");
    if (!Extension_Prepare())
        return Fail("Failed to prepare extension packages.");
    ErrorConsole->Output("Script_Prepare() \n");
    if (!Script_Compile())
        return Fail("Failed to compile the scripts.");
    // An editor that asked the game to wait sets its breakpoints before any code runs.
    Debug_WaitForDebugger();
    if (!Script_RunGlobalInit(GameEnded))
        return Fail("Failed to compile the scripts.");
    ErrorConsole->Output("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare())
        return Fail("Failed to compile the actions in the time lines.");
    ErrorConsole->Output("Object_Prepare() \n");
    Object_Prepare();
    ErrorConsole->Output("Room_Prepare() \n");
    Room_Prepare();
    if (!PrepareSequences())
        return Fail("Failed to prepare Sequences");
    if (!g_AudioDisabled && g_Options.audioGroupsEnabled)
        Audio_PrepareGroupZero();
    ErrorConsole->Output("InitGraphics() \n");
    g_RenderStateManager.PushStates();
    ErrorConsole->Output("Finished PrepareGame() \n");
    return true;
}
