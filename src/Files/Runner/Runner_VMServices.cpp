/*
 * Gives the interpreter and its debug hooks the engine functions they call, so that the
 * interpreter reaches instances, variables, scripts, assets and the clock through tables and not
 * directly. Runner_InstallVMServices fills both tables and one collector hook;
 * Runner_MissingVMServices reads them back and has Runner_MissingOf turn the unset ones into a
 * text. That last function also serves Runner_MissingServices. The small functions at the top wrap
 * globals and members that have no function of a fitting form.
 */
#include "Files/Runner/Runner_VMServices.h"

#include "Files/Code/Code_ErrorText.h"
#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/Code/VM_Services.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension_Call.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Function/Function_Math_Method.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_WithList.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Host/Os/Clock.h"
#include "Host/Os/MessagePump.h"
#include "Host/Os/Process.h"
#include "Host/Window/ErrorDialog.h"

#include <iterator>
#include <span>

namespace {
// The cast is not checked at run time: the caller must pass an object that really is a CInstance.
int32_t InstanceId(const KKObjectBase* instance)
{
    return static_cast<const CInstance*>(instance)->m_id;
}

CCode* ScriptCode(int32_t index)
{
    return Script_GetCode(Script_Data(index));
}

// Gives an empty text, never null, when there is no such script or it has no name. Otherwise the
// pointer is the script's own name, not a copy, so it must not be freed or kept beyond the script.
const char* ScriptRawName(int32_t index)
{
    const CScript* script = Script_Data(index);
    return script != nullptr && script->m_pName != nullptr ? script->m_pName : "";
}

// Reads the event globals at the time of the call, so an error report has to ask while the event
// is still running. The last two fields are given fixed values here.
ErrorEventContext CurrentEvent()
{
    return ErrorEventContext{
        g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject, Run_CurrentRoomIndex, false, nullptr};
}

// Only stores a pending room number. Nothing is stopped here, so the calling code carries on after
// the return.
void EndGame()
{
    Run_PendingRoom = -400;
}

// Binds the hook to the one g_Profiler object, so the interpreter needs no profiler of its own to
// pass.
void ProfilerPush(uint32_t kind, uint32_t id)
{
    g_Profiler.Push(kind, id);
}

void ProfilerPop()
{
    g_Profiler.Pop();
}
} // namespace

void Runner_InstallVMServices()
{
    VMServices& vm = g_VMServices;
    vm.findInstance = Instance_FindByID;
    vm.instanceId = InstanceId;
    vm.firstInstance = Instance_FirstOfTarget;
    vm.gatherWithTargets = WithList_GatherTargets;
    vm.getValueDirect = Variable_GetValue_Direct;
    vm.setValueDirect = Variable_SetValue_Direct;
    vm.getValue = Variable_GetValue;
    vm.setValue = Variable_SetValue;
    vm.targetTypeName = Instance_GetTypeName;
    vm.setErrorText = Variable_SetErrorText;
    vm.setErrorCount = Variable_SetErrorCount;
    vm.scriptCode = ScriptCode;
    vm.scriptRawName = ScriptRawName;
    vm.scriptExists = Script_Exists;
    vm.scriptCount = Script_Number;
    vm.findScript = Script_Find;
    vm.findExtensionFunction = Extension_FindFunctionId;
    vm.extensionArgumentCount = Extension_GetFunctionArgCount;
    vm.callExtension = Extension_CallById;
    vm.findAsset = Asset_FindByName;
    vm.makeMethod = F_Method;
    vm.objectName = Object_GetName;
    vm.roomName = Room_GetName;
    vm.timelineName = TimeLine_GetName;
    vm.eventName = Event_GetName;
    vm.currentEvent = CurrentEvent;
    vm.endGame = EndGame;
    // This goes to the host's pump, which Runner_InstallServices sets to ProcessMessages.
    // Installing this table alone does not set that pump.
    vm.pumpMessages = host::PumpMessages;
    vm.clockTime = Timing_Time;
    vm.sleep = Timing_Sleep;
    vm.breakIntoDebugger = host::BreakIntoDebugger;
    vm.runErrorDialog = host::RunErrorDialog;
    vm.readDebugSymbols = Runner_ReadDebugSymbols;
    vm.linkCode = Code_LinkEntry;

    VMDebugHooks& debug = g_VMDebugHooks;
    debug.checkInstruction = Debug_CheckInstruction;
    debug.breakpointHit = Debug_BreakpointHit;
    debug.isConnected = Debug_IsConnected;
    debug.showError = Debug_ShowError;
    debug.profilerPush = ProfilerPush;
    debug.profilerPop = ProfilerPop;

    // Writes this one member and leaves the rest of the collector's table to its other writers.
    g_GCEngineHooks.frameRate = GameSpeedTimer::GetFPS;
}

std::string Runner_MissingVMServices()
{
    const VMServices& vm = g_VMServices;
    const VMDebugHooks& debug = g_VMDebugHooks;
    // Tests for null only, so a function that a test program puts in place of the engine's still
    // counts as set. A field added to either table needs a line here and one in the install.
    const RunnerSeam seams[] = {
        {"instance by id", vm.findInstance != nullptr},
        {"instance id", vm.instanceId != nullptr},
        {"first instance of a target", vm.firstInstance != nullptr},
        {"with targets", vm.gatherWithTargets != nullptr},
        {"variable read", vm.getValueDirect != nullptr},
        {"variable write", vm.setValueDirect != nullptr},
        {"variable read by target", vm.getValue != nullptr},
        {"variable write by target", vm.setValue != nullptr},
        {"target type name", vm.targetTypeName != nullptr},
        {"refused write text", vm.setErrorText != nullptr},
        {"refused write count", vm.setErrorCount != nullptr},
        {"script code", vm.scriptCode != nullptr},
        {"script name", vm.scriptRawName != nullptr},
        {"script exists", vm.scriptExists != nullptr},
        {"script count", vm.scriptCount != nullptr},
        {"script by name", vm.findScript != nullptr},
        {"extension function by name", vm.findExtensionFunction != nullptr},
        {"extension argument count", vm.extensionArgumentCount != nullptr},
        {"extension call", vm.callExtension != nullptr},
        {"asset by name", vm.findAsset != nullptr},
        {"method", vm.makeMethod != nullptr},
        {"object name", vm.objectName != nullptr},
        {"room name", vm.roomName != nullptr},
        {"timeline name", vm.timelineName != nullptr},
        {"event name", vm.eventName != nullptr},
        {"current event", vm.currentEvent != nullptr},
        {"game end", vm.endGame != nullptr},
        {"interpreter's message pump", vm.pumpMessages != nullptr},
        {"interpreter's clock", vm.clockTime != nullptr},
        {"interpreter's sleep", vm.sleep != nullptr},
        {"native debugger stop", vm.breakIntoDebugger != nullptr},
        {"error box", vm.runErrorDialog != nullptr},
        {"debug-symbol reader", vm.readDebugSymbols != nullptr},
        {"reference chain linker", vm.linkCode != nullptr},
        {"breakpoint check", debug.checkInstruction != nullptr},
        {"breakpoint hit", debug.breakpointHit != nullptr},
        {"debugger connected", debug.isConnected != nullptr},
        {"debugger error", debug.showError != nullptr},
        {"profiler push", debug.profilerPush != nullptr},
        {"profiler pop", debug.profilerPop != nullptr},
        {"collector frame rate", g_GCEngineHooks.frameRate != nullptr},
    };
    return Runner_MissingOf(seams, std::size(seams));
}

// Keeps the order of the array: with "a" set and "b" and "c" unset the result is "b, c". A count
// of 0 gives an empty text, which callers read as success.
std::string Runner_MissingOf(const RunnerSeam* seams, size_t count)
{
    std::string missing;
    // The count must match the array, since the span trusts it; callers take it from std::size.
    for (const RunnerSeam& seam : std::span(seams, count)) {
        if (seam.set)
            continue;
        if (!missing.empty())
            missing += ", ";
        missing += seam.name;
    }
    return missing;
}
