#include "Files/Run/Run_Frame.h"

#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Run/Run_Save.h"
#include "Files/Run/Run_Step.h"
#include "Files/Support/Support_OS_Input.h"
#include "Host/Os/Clock.h"
#include "Host/Window/SdlGameWindow.h"
#include "Platform/Random.h"
#include "multiplayer/Rollback_Frame.h"
#include "multiplayer/Rollback_Input.h"
#include "multiplayer/Rollback_SeedLock.h"
#include "multiplayer/Rollback_State.h"
#include "multiplayer/lib/session.h"

#include <cstdio>
#include <vector>

namespace {
// The managed-object guard: raised while managed instances may not change, with its reason.
class RestrictedSection {
public:
    explicit RestrictedSection(const char* reason)
    {
        Rollback_RestrictedSection.depth++;
        std::snprintf(Rollback_RestrictedSection.reason, sizeof Rollback_RestrictedSection.reason, "%s", reason);
    }
    ~RestrictedSection() { Rollback_RestrictedSection.depth--; }
    RestrictedSection(const RestrictedSection&) = delete;
    RestrictedSection& operator=(const RestrictedSection&) = delete;
};

// The reset also hands the frames back to the engine: a fresh state does not drive them.
void Reset()
{
    DebugConsole.Output("Resetting the game state\n");
    Rollback_ResetState();
    Run_SetRollbackActive(false);
    RollbackInput_Clear();
}

void Draw()
{
    RandomSavedState simulation;
    Random_Save(&simulation);
    Random_Restore(&g_Rollback.drawRandomState);
    {
        RestrictedSection guard("Managed object can't be changed during the draw event");
        g_RandomSeedLocked = false;
        Run_FrameDraw();
    }
    g_RandomSeedLocked = true;
    Random_Save(&g_Rollback.drawRandomState);
    Random_Restore(&simulation);
}
} // namespace

void Run_RollbackFrame()
{
    if (g_Rollback.ended) {
        Reset();
        return;
    }
    if (g_Rollback.session == nullptr)
        return;
    Run_FrameBegin();
    Rollback_Idle(g_Rollback.session);
    Rollback_RaisePendingError();
    if (g_Rollback.waitUntil > 0) {
        if (Timing_Time() < g_Rollback.waitUntil) {
            Run_FrameCollect();
            return;
        }
        g_Rollback.waitUntil = 0;
    }
    Run_DoIO();
    if (!g_Rollback.running) {
        RestrictedSection guard("Managed object can't be changed before the game has started");
        Run_Step();
    } else if (g_Rollback.localPlayer != -1) {
        const std::vector<uint8_t>& local = RollbackInput_GatherLocal();
        if (Rollback_AddLocalInput(g_Rollback.session, static_cast<uint32_t>(g_Rollback.localPlayer), local.data(),
                                   static_cast<int32_t>(local.size())) == ROLLBACK_OK)
            Rollback_AdvanceFrame();
    } else {
        Rollback_AdvanceFrame();
    }
    Rollback_RaisePendingError();
    Draw();
    Run_FrameCollect();
}

void Run_Frame()
{
    // A rollback game runs its own frame in place of this one.
    if (g_Rollback.drivesFrames) {
        Run_RollbackFrame();
        return;
    }
    Run_FrameBegin();
    Run_LoadQueuedGame();
    Run_DoIO();
    // A game that freezes while its window has no focus still reads input and time, but does not
    // step; it says so once each time it freezes. Without a window nothing can take the focus.
    static bool frozenSaid = false;
    if (g_Options.freezeOnLostFocus && host::HasGameWindow() && !OS_WindowHasFocus()) {
        if (!frozenSaid)
            OutputConsole.Output("The game is frozen until its window has the focus (freeze on lost focus)\n");
        frozenSaid = true;
        return;
    }
    frozenSaid = false;
    Run_Step();
    Run_FrameDraw();
    Run_FrameCollect();
}
