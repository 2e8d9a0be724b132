#pragma once
// The run state that the instance and game commands read and write and that the frame loop owns:
// the current room's index, the transition kind, the game-end marks, the frame numbers of the
// rollback-aware frame counter, the debugger's restart request, and the script-visible values that
// the run-state set-up starts (score, lives, health, captions and the rest).

#include <cstdint>

class CRoom;
struct RefString;

extern int32_t Run_CurrentRoomIndex;
// transition_kind; room changes reset it to 0.
extern int32_t Run_TransitionKind;
// Set while the game-end scripts run.
extern bool Run_GameEndRunning;
// The process exit code (game_end may set it).
extern int32_t Run_ExitCode;
// Set by the debugger link when it asks for a restart; game_end then does nothing.
extern bool Run_DebuggerRestartRequested;
// The rollback session runs: destroying a managed instance is deferred.
extern bool Run_RollbackActive;
// The frame counter: the current frame and the last frame no longer rolled back.
extern int64_t Run_CurrentFrame;
extern int64_t Run_ConfirmedFrame;

inline bool Run_IsRollbackActive()
{
    return Run_RollbackActive;
}
inline int64_t Run_GetCurrentFrame()
{
    return Run_CurrentFrame;
}
inline int64_t Run_GetConfirmedFrame()
{
    return Run_ConfirmedFrame;
}

struct RunValues {
    double score = 0.0;
    double lives = -1.0;
    double health = 100.0;
    bool showScore = true;
    bool showLives = false;
    bool showHealth = false;
    int32_t viewCurrent = 0;
    int32_t cursorSprite = -1;
    uint32_t gameId = 0;
    bool debuggerPaused = false;
    bool drawEventEnabled = true;
    int64_t frameCounter = 0;
    int32_t applicationSurface = static_cast<int32_t>(0xfeeedead);
    int32_t applicationSurfaceWidth = -1;
    int32_t applicationSurfaceHeight = -1;
    bool applicationSurfaceEnabled = true;
    RefString* captionScore = nullptr; // null reads as empty
    RefString* captionLives = nullptr;
    RefString* captionHealth = nullptr;
};

extern RunValues g_RunValues;

// The start values above; caption_health a new text "Health: ".
void Run_InitState();
// Releases the captions, forgets the game's texts and the global object, collects everything and
// empties the free pools.
void Run_FreeState();
// Makes the room current.
void Room_SetCurrent(CRoom* room);
