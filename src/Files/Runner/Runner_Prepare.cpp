#include "Files/Runner/Runner_Prepare.h"

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"
#include "Files/Support/LoadSave.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/TimeLine_Prepare.h"
#include "Host/Media/MediaPlayer.h"
#include "Platform/MemoryManager.h"
#include "Zorvane_CommandLine.h"

#include <cstdio>
#include <cstring>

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

void Runner_ApplyStartFlags()
{
    if (g_DebugMode)
        Physics_InstallAssertHandler();
    // Test tooling: the sound goes to the null device, which writes what it mixes into the file,
    // each game step's samples in turn; media decoders wait for the mix instead of the clock.
    AL_SetNullRenderFile(g_AudioRenderFile);
    host::SetMediaPacedByReader(g_AudioRenderFile != nullptr);
}

void RunnerPrepareRelaunch()
{
    // An empty "-exit" value names no game: there is nothing to play next.
    if (g_ExitGameFile == nullptr || g_ExitGameFile[0] == '\0')
        return;
    // The next game's errors are shown and kept again.
    Error_ResetAborted();

    // Sized to the file name, so no name the parse accepted is ever cut.
    static constexpr char kFormat[] = "-game \"%s\"";
    size_t size = std::strlen(g_ExitGameFile) + sizeof kFormat;
    auto* line = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    std::snprintf(line, size, kFormat, g_ExitGameFile);
    MemoryManager::Free(g_CommandLine);
    g_CommandLine = line;

    LoadSave_RedirectFlag = false;
    g_RestartFlag = true;
    MemoryManager::Free(g_ExitGameFile);
    g_ExitGameFile = nullptr;
    // The save prefix and the game name are found again from the next game.
    ResetSaveDirectory();
    MemoryManager::Free(g_GeneralSettings.gameName);
    g_GeneralSettings.gameName = nullptr;
}
