/*
 * Carries a game's diagnostics to the console and the debugger, and its wishes to the garbage
 * collector. Printed values become text in F_ShowDebugMessage and pass through ShowDebugMessage,
 * which splits long ones. Debug events go to RunDebugCommand, which picks an action from a table
 * of name prefixes; actions either flip a global switch or fill the struct returned to the script.
 * The gc_ functions are thin wrappers that convert arguments and results. Two init functions
 * register the debug and collector groups separately.
 */
#include "Files/Function/Function_Debug.h"
#include "Files/Base/StartFlags.h"
#include "Files/Function/Function_Misc_Family.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
// Starting size of the text of a value that is not a string.
constexpr size_t kValueTextBytes = 256;
// Kind of the debugger tags of printed texts and debug events.
constexpr uint32_t kDebugMessageTag = 1;
// Bit of the run loop's debug flags that shows the debug overlay.
constexpr int32_t kDebugOverlayFlag = 2;

// Newer games tell the debugger what they print, unless the game disables the debugger.
bool TagsWanted()
{
    return Runner_IsNewerGame() && g_GeneralSettings.debuggerDisabled == 0;
}

// Writes the text as one console line, however many pieces it takes, and sends the whole text to
// the debugger as a single tag.
void ShowDebugMessage(const char* text)
{
    size_t length = std::strlen(text);
    // The extra 1 lets a text of 1024 characters go out whole instead of leaving one character for
    // a second piece.
    if (length <= DEBUG_MESSAGE_PIECE + 1) {
        OutputConsole.Output("%s\n", text);
    } else {
        const char* piece = text;
        // Taking 1 off the length keeps the last piece from being empty. For 2046 characters, 2045
        // / 1023 gives one full piece and leaves 1023 for the line below; for 2047 it gives two
        // and leaves 1. These pieces carry no newline, so they join up on the console.
        for (size_t i = 0; i < (length - 1) / DEBUG_MESSAGE_PIECE; ++i, piece += DEBUG_MESSAGE_PIECE)
            OutputConsole.Output("%.*s", static_cast<int>(DEBUG_MESSAGE_PIECE), piece);
        OutputConsole.Output("%s\n", piece);
    }
    if (TagsWanted())
        Debug_AddTag(kDebugMessageTag, "%s", text);
}
} // namespace

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // A call without arguments prints an empty line.
    if (argc < 1 || args == nullptr) {
        ShowDebugMessage("");
        return;
    }
    // Strings are printed from their own storage, with no copy and no length limit. Other kinds
    // need the buffer below.
    if (RValue_Kind(args[0]) == KIND_STRING) {
        ShowDebugMessage(VM_StringText(args[0].pRefString));
        return;
    }
    size_t capacity = kValueTextBytes;
    // RValue_ToText gets the addresses of block, position and capacity, so it can swap in a larger
    // buffer. Everything after it must use block as it stands then, including the Free. If the
    // allocation fails, an empty line is printed.
    auto* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    char* position = block;
    if (block != nullptr)
        RValue_ToText(&position, &block, &capacity, &args[0]);
    ShowDebugMessage(block != nullptr ? block : "");
    MemoryManager::Free(block);
}

namespace {
// Memory figures go into the result struct as 64-bit integers.
void AddMemoryFigure(void* context, const char* key, int64_t value)
{
    // The context is the struct that the DumpMemory command passes along as its result.
    static_cast<KKObjectBase*>(context)->AddInt64(key, value, 0);
}

// One row of the command table. Every action gets both parameters, though only those that report
// something use them.
struct DebugCommand {
    const char* name;
    size_t compared; // leading characters of the name that must match
    void (*action)(bool quiet, KKObjectBase* result);
};

// The first command whose leading characters match acts; the compared lengths are part of the
// vocabulary ("DumpMe..." dumps memory, "MultithreadGCOff" is told apart by its 15 characters).
const DebugCommand kDebugCommands[] = {
    {"DumpMemory", 6,
     [](bool quiet, KKObjectBase* result) { MemoryManager::DumpMemory(AddMemoryFigure, result, quiet); }},
    {"gg_callback", 11, [](bool, KKObjectBase*) {}},
    {"VMTraceOn", 9, [](bool, KKObjectBase*) { g_InstructionTrace = true; }},
    {"VMTraceOff", 10, [](bool, KKObjectBase*) { g_InstructionTrace = false; }},
    {"VMBadRefsIgnore", 15, [](bool, KKObjectBase*) { g_VMIgnoreBadReferences = true; }},
    {"VMBadRefsCrash", 14, [](bool, KKObjectBase*) { g_VMIgnoreBadReferences = false; }},
    {"MultithreadGCOn", 15, [](bool, KKObjectBase*) { GC_SetMultithreaded(true); }},
    {"MultithreadGCOff", 15, [](bool, KKObjectBase*) { GC_SetMultithreaded(false); }},
    {"OutputDebugOn", 13, [](bool, KKObjectBase*) { g_ConsoleSettings.outputDebugString = true; }},
    {"OutputDebugOff", 14, [](bool, KKObjectBase*) { g_ConsoleSettings.outputDebugString = false; }},
    {"BreakOnError", 12, [](bool, KKObjectBase*) { g_BreakOnError = true; }},
    {"ResourceCounts", 14, [](bool quiet, KKObjectBase* result) { Debug_ResourceCounts(result, quiet); }},
};

void RunDebugCommand(const char* name, bool quiet, KKObjectBase* result)
{
    // Matching is case-sensitive and ignores whatever follows the compared characters, so
    // "VMTraceOnX" still turns tracing on. A name shorter than the compared length fails: "Dump"
    // matches nothing. Unknown names are ignored.
    for (const DebugCommand& command : kDebugCommands) {
        if (std::strncmp(name, command.name, command.compared) == 0) {
            command.action(quiet, result);
            return;
        }
    }
}

void F_ShowDebugOverlay(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Changes this one bit and keeps the others: flags of 5 become 7 when shown and 5 again when
    // hidden.
    if (KKGetBool(args, 0))
        g_DebugFlags |= kDebugOverlayFlag;
    else
        g_DebugFlags &= ~kDebugOverlayFlag;
}

void F_DebugEvent(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // A call without a name (or with a value that has no text) names no command.
    const char* name = argc >= 1 ? KKGetString(args, 0) : nullptr;
    if (name == nullptr)
        name = "";
    MemoryManager::LogEvent("%s", name);
    // The struct must exist before the command runs, since actions write into it. A command that
    // reports nothing, or an unknown one, returns it empty.
    JS_CreateObject(result);
    // Only a call with exactly two arguments can be quiet.
    const bool quiet = argc == 2 && KKGetBool(args, 1);
    RunDebugCommand(name, quiet, result->pObj);
    if (TagsWanted())
        Debug_AddTag(kDebugMessageTag, "%s", name);
}

void F_GcCollect(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    GC_RequestCollection();
}

void F_GcEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GC_Enable(KKGetBool(args, 0));
}

void F_GcIsEnabled(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, GC_IsEnabled() ? 1.0 : 0.0);
}

void F_GcGetStats(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    GCStats stats;
    GC_GetStats(&stats);
    JS_CreateObject(result);
    KKObjectBase* object = result->pObj;
    object->AddReal("objects_touched", stats.objectsTouched, 0);
    object->AddReal("objects_collected", stats.objectsCollected, 0);
    object->AddReal("traversal_time", static_cast<double>(stats.traversalTime), 0);
    object->AddReal("collection_time", static_cast<double>(stats.collectionTime), 0);
    object->AddReal("gc_frame", stats.gcFrame, 0);
    object->AddReal("generation_collected", stats.generationCollected, 0);
    object->AddReal("num_generations", stats.numGenerations, 0);
    RefDynamicArrayOfRValue* counts = CreateArray();
    // Always five entries, indexed by generation, whatever num_generations says.
    for (int32_t generation = 0; generation < 5; ++generation)
        RValue_SetNumber(counts->ItemForWrite(generation), stats.numObjectsInGeneration[generation]);
    RValue array{};
    array.pObj = counts;
    array.kind = KIND_ARRAY;
    object->Add("num_objects_in_generation", &array, 0);
    // Drops the local hold on the array once the struct has been given it; from here on the struct
    // must hold its own.
    RValue_Free(&array);
}

void F_GcTargetFrameTime(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int64_t microseconds = KKGetInt64(args, 0);
    // Negative times are raised to 0, so -5 sets 0.
    GC_SetTargetFrameTime(microseconds < 0 ? 0 : microseconds);
}

void F_GcGetTargetFrameTime(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Clears the result before its fields are set by hand. The time is returned as a 64-bit
    // integer, so large values are not rounded as they could be in a double.
    RValue_SetUndefined(result);
    result->v64 = GC_GetTargetFrameTime();
    result->kind = KIND_INT64;
}
} // namespace

void InitMiscDebugFunctions()
{
    Function_Add("show_debug_message", F_ShowDebugMessage, 1);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1);
    // Open-ended because the name and the quiet flag may both be left out.
    Function_Add("debug_event", F_DebugEvent, -1);
    Function_Add("debug_get_callstack", F_DebugGetCallstack, 0);
}

void InitMiscCollectorFunctions()
{
    Function_Add("gc_collect", F_GcCollect, 0);
    Function_Add("gc_enable", F_GcEnable, 1);
    Function_Add("gc_is_enabled", F_GcIsEnabled, 0);
    Function_Add("gc_get_stats", F_GcGetStats, 0);
    Function_Add("gc_target_frame_time", F_GcTargetFrameTime, 1);
    Function_Add("gc_get_target_frame_time", F_GcGetTargetFrameTime, 1);
}
