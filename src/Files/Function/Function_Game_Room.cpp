// The Game family's room and game control: room changes, ending, restarting, saving and loading
// the game, the transition names kept for old games, pausing the process and the scheduler period.

#include "Files/Function/Function_Game.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_RunnerHooks.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Host/Os/Clock.h"

namespace {
// Scripts give milliseconds and Timing_Sleep takes microseconds, so a sleep of 50 becomes 50000.
constexpr int64_t kMicrosecondsPerMillisecond = 1000;

void F_RoomGoto(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Command_RoomGoto(KKGetInt32(args, 0));
}

void F_RoomGotoPrevious(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    Command_RoomGotoPrevious();
}

void F_RoomGotoNext(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    Command_RoomGotoNext();
}

void F_RoomPrevious(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t room = KKGetInt32(args, 0);
    // Room_Previous is asked only for a room that exists and is not the first; otherwise the
    // answer is -1.
    RValue_SetNumber(result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t room = KKGetInt32(args, 0);
    // The mirror of room_previous: the last room, like an unknown one, gives -1.
    RValue_SetNumber(result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_RoomRestart(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    Command_RoomRestart();
}

void F_GameEnd(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The exit code is stored before the check below, so a call made while the game is already
    // ending can still change it. Without an argument the earlier code stays.
    if (argc >= 1)
        g_ExitCode = KKGetInt32(args, 0);
    // This keeps a call made during the ending from printing the line and starting the ending a
    // second time.
    if (Run_GameEndRunning)
        return;
    OutputConsole.Output("###game_end###%d\n", g_ExitCode);
    Command_EndGame();
}

void F_GameRestart(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    Command_RestartGame();
}

void F_GameLoad(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Loading and saving go through hooks that the runner supplies, so the hooks must be set
    // before a script can call these functions.
    g_LibraryRunnerHooks.queueGameLoad(KKGetString(args, 0));
}

void F_GameSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_LibraryRunnerHooks.saveGame(KKGetString(args, 0));
}

void F_GameSaveBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The buffer forms pass a number to their hook, where the file forms pass a string.
    g_LibraryRunnerHooks.saveGameBuffer(KKGetInt32(args, 0));
}

void F_GameLoadBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_LibraryRunnerHooks.queueGameLoadBuffer(KKGetInt32(args, 0));
}

// Room transitions are gone; old games still name them and get -1.
void F_TransitionUnsupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, -1.0);
}

void F_Sleep(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The value is widened to 64 bits before the multiplication. 3000000 milliseconds are
    // 3000000000 microseconds, which would not fit in 32 bits.
    Timing_Sleep(static_cast<int64_t>(KKGetInt32(args, 0)) * kMicrosecondsPerMillisecond, false);
}

void F_SchedulerResolutionSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_LibraryRunnerHooks.setSchedulerResolution(static_cast<uint32_t>(KKGetInt32(args, 0)));
}

void F_SchedulerResolutionGet(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, static_cast<int32_t>(g_LibraryRunnerHooks.schedulerResolution()));
}
} // namespace

// Binds each script name to its function and argument count, so a function that reads args[n]
// needs a count of at least n + 1 here.
void InitGameRoomFunctions()
{
    Function_Add("room_goto", F_RoomGoto, 1);
    Function_Add("room_goto_previous", F_RoomGotoPrevious, 0);
    Function_Add("room_goto_next", F_RoomGotoNext, 0);
    Function_Add("room_previous", F_RoomPrevious, 1);
    Function_Add("room_next", F_RoomNext, 1);
    Function_Add("room_restart", F_RoomRestart, 0);
    // The count is -1 because the exit code is optional; F_GameEnd checks argc itself.
    Function_Add("game_end", F_GameEnd, -1);
    Function_Add("game_restart", F_GameRestart, 0);
    Function_Add("game_load", F_GameLoad, 1);
    Function_Add("game_save", F_GameSave, 1);
    Function_Add("game_save_buffer", F_GameSaveBuffer, 1);
    Function_Add("game_load_buffer", F_GameLoadBuffer, 1);
    // Both transition names share one handler, which reads no arguments, so their different counts
    // do not matter to it.
    Function_Add("transition_define", F_TransitionUnsupported, 2);
    Function_Add("transition_exists", F_TransitionUnsupported, 1);
    Function_Add("sleep", F_Sleep, 1);
    Function_Add("scheduler_resolution_set", F_SchedulerResolutionSet, 1);
    Function_Add("scheduler_resolution_get", F_SchedulerResolutionGet, 0);
}
