/*
 * Ends or restarts the game by leaving a request in Run_PendingRoom, which is only set here and
 * not acted on. Ending first runs the listed game-end code in order, with the global object as its
 * instance.
 */
#include "Files/Run/Run_Command.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Room/Room_Current.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Tables.h"

void Command_EndGame()
{
    // With a debugger restart requested, no game-end code runs and no end is asked for.
    if (Run_DebuggerRestartRequested)
        return;
    Run_GameEndRunning = true;
    // Taken first: the game-end code never runs twice, even when it ends the game itself.
    const FormIndexList list = g_GameEndCode;
    g_GameEndCode = {};
    for (uint32_t i = 0; i < list.count; ++i) {
        auto* code = new CCode(static_cast<int32_t>(list.Get(i)));
        RValue result{};
        result.kind = KIND_UNDEFINED;
        Code_Execute(g_pGlobalObject, g_pGlobalObject, code, &result);
        RValue_Free(&result);
        delete code;
    }
    Run_GameEndRunning = false;
    Run_PendingRoom = RUN_ROOM_END_GAME;
}

void Command_RestartGame()
{
    Run_PendingRoom = RUN_ROOM_RESTART;
}
