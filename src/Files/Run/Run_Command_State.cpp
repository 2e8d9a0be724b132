#include "Files/Run/Run_Command_State.h"

#include "Files/Code/Code_String.h"
#include "Files/Run/Run_Main.h"

int32_t Run_CurrentRoomIndex = -1;
int32_t Run_TransitionKind = 0;
bool Run_GameEndRunning = false;
int32_t Run_ExitCode = 0;
bool Run_DebuggerRestartRequested = false;
bool Run_RollbackActive = false;
int64_t Run_CurrentFrame = 0;
int64_t Run_ConfirmedFrame = 0;
RunValues g_RunValues;

namespace {
void ReleaseCaption(RefString*& caption)
{
    if (caption != nullptr)
        caption->Release();
    caption = nullptr;
}

void ResetApplicationSurface()
{
    const RunValues defaults;
    g_RunValues.applicationSurface = defaults.applicationSurface;
    g_RunValues.applicationSurfaceWidth = defaults.applicationSurfaceWidth;
    g_RunValues.applicationSurfaceHeight = defaults.applicationSurfaceHeight;
    g_RunValues.applicationSurfaceEnabled = defaults.applicationSurfaceEnabled;
}
} // namespace

void Run_InitState()
{
    ReleaseCaption(g_RunValues.captionScore);
    ReleaseCaption(g_RunValues.captionLives);
    ReleaseCaption(g_RunValues.captionHealth);
    g_RunValues = RunValues{};
    g_RunValues.captionHealth = new RefString("Health: ");
    Run_TransitionKind = 0;
}

void Run_FreeState()
{
    ReleaseCaption(g_RunValues.captionScore);
    ReleaseCaption(g_RunValues.captionLives);
    ReleaseCaption(g_RunValues.captionHealth);
    g_RunValues.gameId = 0;
    ResetApplicationSurface();
}

void Room_SetCurrent(CRoom* room)
{
    Run_CurrentRoom = room;
}
