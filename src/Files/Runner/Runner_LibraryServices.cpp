/*
 * Connects the function library, the debugger and rollback to the runner by writing its functions
 * into their global hook tables. Three small adapters serve the entries that only read or write a
 * runner global. Runner_MissingLibraryServices is the counterpart of the install: it compares the
 * entries with the functions that belong there and hands the labelled results to Runner_MissingOf.
 */
#include "Files/Runner/Runner_LibraryServices.h"

#include "Files/Debug/Debug_RunnerHooks.h"
#include "Files/Function/Function_RunnerHooks.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Save.h"
#include "Files/Run/Run_Step.h"
#include "Files/Runner/Runner_Globals.h"
#include "Files/Runner/Runner_Ini.h"
#include "Files/Runner/Runner_Scheduler.h"
#include "Files/Runner/Runner_VMServices.h"
#include "Zorvane_CommandLine.h"
#include "multiplayer/Rollback_FrameServices.h"
#include "multiplayer/Rollback_LaunchParameters.h"

#include <iterator>

namespace {
void EnableDrawEvent(bool enabled)
{
    g_RunValues.drawEventEnabled = enabled;
}

bool QuitRequested()
{
    return g_QuitRequested;
}

DebuggerIniSettings DebuggerSettings()
{
    // Built from g_IniSettings at each call, so settings read after the install still reach the
    // debugger.
    return DebuggerIniSettings{g_IniSettings.newDebugger, g_IniSettings.debuggerAddress,
                               g_IniSettings.debuggerPingPort};
}
} // namespace

void Runner_InstallLibraryServices()
{
    // These entries are assigned one by one, so a member not named here keeps its value. The two
    // rollback tables below are replaced whole.
    LibraryRunnerHooks& library = g_LibraryRunnerHooks;
    library.parameterCount = ParameterCount;
    library.parameterString = ParameterString;
    library.setSchedulerResolution = SetSchedulerResolution;
    library.schedulerResolution = GetSchedulerResolution;
    library.saveGame = Run_SaveGame;
    library.saveGameBuffer = Run_SaveGameBuffer;
    library.queueGameLoad = Run_QueueGameLoad;
    library.queueGameLoadBuffer = Run_QueueGameLoadBuffer;
    library.enableDrawEvent = EnableDrawEvent;

    g_DebuggerRunnerHooks.quitRequested = QuitRequested;
    g_DebuggerRunnerHooks.iniSettings = DebuggerSettings;

    g_RollbackFrameServices = RollbackFrameServices{.step = Run_Step, .changeRoom = Run_HandlePendingRoom};
    // Rollback gets the same two functions as the library, so both see the same arguments.
    g_RollbackLaunchParameters = RollbackLaunchParameters{.count = ParameterCount, .text = ParameterString};
}

std::string Runner_MissingLibraryServices()
{
    const LibraryRunnerHooks& library = g_LibraryRunnerHooks;
    // A row may cover several entries: a wrong saveGameBuffer alone makes the whole "game save and
    // load" row false. An entry added to the install needs a condition here too, or its absence
    // goes unnoticed.
    const RunnerSeam seams[] = {
        {"command-line arguments",
         library.parameterCount == ParameterCount && library.parameterString == ParameterString},
        {"scheduler period", library.setSchedulerResolution == SetSchedulerResolution &&
                                 library.schedulerResolution == GetSchedulerResolution},
        {"game save and load", library.saveGame == Run_SaveGame && library.saveGameBuffer == Run_SaveGameBuffer &&
                                   library.queueGameLoad == Run_QueueGameLoad &&
                                   library.queueGameLoadBuffer == Run_QueueGameLoadBuffer},
        {"draw-event switch", library.enableDrawEvent == EnableDrawEvent},
        {"debugger's quit request", g_DebuggerRunnerHooks.quitRequested == QuitRequested},
        {"debugger's settings", g_DebuggerRunnerHooks.iniSettings == DebuggerSettings},
        {"rollback's simulated frame",
         g_RollbackFrameServices == RollbackFrameServices{.step = Run_Step, .changeRoom = Run_HandlePendingRoom}},
        {"rollback's launch parameters",
         g_RollbackLaunchParameters == RollbackLaunchParameters{.count = ParameterCount, .text = ParameterString}},
    };
    // The count comes from the array itself, so a new row is included without further change.
    return Runner_MissingOf(seams, std::size(seams));
}
