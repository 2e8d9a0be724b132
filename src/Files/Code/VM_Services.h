#pragma once
// The one seam through which the interpreter reaches the world above it: instances and their
// variables, `with` targets, scripts and extensions by name, the names that error texts show, the
// event being run, asset lookup, the method built-in, and the host's message pump, clock and error box. The runner
// fills every entry at start-up (Runner_InstallServices) and checks that none is missing; the interpreter calls them
// unchecked.

#include "Files/Code/VM_DebugHooks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CCode;
class CInstance;
class KKObjectBase;
struct ErrorEventContext;
struct RValue;

struct VMServices {
    // Instances: the live instance of an id, or null; the id of an instance object.
    KKObjectBase* (*findInstance)(int32_t id) = nullptr;
    int32_t (*instanceId)(const KKObjectBase* instance) = nullptr;
    // The first object a target reaches from self and other (an object index: its first active
    // instance; an instance id: that instance unless destroyed); null when none.
    KKObjectBase* (*firstInstance)(KKObjectBase* self, KKObjectBase* other, int32_t target) = nullptr;
    // Appends, in visiting order, the instances a with block over the target visits: -3 the active
    // instances of the current room, an object index the active instances of it and its descendants.
    void (*gatherWithTargets)(int32_t target, std::vector<KKObjectBase*>* out) = nullptr;

    // Variables of one object, and of the instances a target denotes (see Variable_Access.h).
    bool (*getValueDirect)(KKObjectBase* obj, int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray,
                           bool inAssignment) = nullptr;
    bool (*setValueDirect)(KKObjectBase* obj, int32_t slot, int32_t arrayIndex, RValue* value) = nullptr;
    bool (*getValue)(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray,
                     bool inAssignment) = nullptr;
    bool (*setValue)(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value) = nullptr;
    // The name of what a target refers to, for variable messages.
    const char* (*targetTypeName)(KKObjectBase* self, KKObjectBase* other, int32_t target, int32_t slot) = nullptr;
    // The setters' record of refused writes: the last text and how many there have been.
    const char* (*setErrorText)() = nullptr;
    int32_t (*setErrorCount)() = nullptr;

    // Scripts by index (slot of the script table) and by name, and extension functions.
    CCode* (*scriptCode)(int32_t index) = nullptr;
    const char* (*scriptRawName)(int32_t index) = nullptr;
    bool (*scriptExists)(int32_t id) = nullptr; // an id or an index
    int32_t (*scriptCount)() = nullptr;
    int32_t (*findScript)(const char* name) = nullptr;
    int32_t (*findExtensionFunction)(const char* name) = nullptr;
    int32_t (*extensionArgumentCount)(int32_t index) = nullptr;
    // Calls extension function index (engine id - 500000) with the arguments into result, which
    // stays as given when the index names no callable function.
    int32_t (*callExtension)(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args,
                             RValue* result) = nullptr;
    // Any asset's index by name, with its kind; -1 when none.
    int32_t (*findAsset)(const char* name, int32_t* kind) = nullptr;
    // The "method" built-in: (result, self, other, argc, args).
    void (*makeMethod)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) = nullptr;

    // Names that error texts show, and the event the dispatch is running.
    const char* (*objectName)(int32_t objectIndex) = nullptr;
    const char* (*roomName)(int32_t roomIndex) = nullptr;
    const char* (*timelineName)(int32_t timelineIndex) = nullptr;
    const char* (*eventName)(int32_t type, int32_t subtype) = nullptr;
    ErrorEventContext (*currentEvent)() = nullptr;
    // An error has aborted the game: the main loop ends it at the next room change.
    void (*endGame)() = nullptr;

    // The host: the window-message pump that long runs call so the window stays responsive; the
    // engine clock in microseconds and its sleep (the collector's pacing, from any thread); a stop in
    // the attached native debugger; the modal "Code Error" box, answering 1 for "Abort", 0 for "Ignore".
    void (*pumpMessages)() = nullptr;
    int64_t (*clockTime)() = nullptr;
    void (*sleep)(int64_t microseconds, bool precise) = nullptr;
    void (*breakIntoDebugger)() = nullptr;
    int (*runErrorDialog)(const char* utf8Text, bool canContinue) = nullptr;

    // Reads the game's debug-symbol file, left unread at load (CodeTables::debugPending).
    void (*readDebugSymbols)() = nullptr;
    // Writes the ids of the names that code entry index refers to into its bytecode, once, while
    // CodeTables::linksPending; false with the reason when a reference chain of the file is bad.
    bool (*linkCode)(int32_t index, char* message, size_t size) = nullptr;
};

extern VMServices g_VMServices;

// Settings the runner takes from its command line.
inline constexpr bool& g_ScriptCallTrace = g_VMCallWatch.trace; // "-trace"
extern bool g_ShowErrorDialogs;                                 // cleared by "-noerrors"
extern bool g_ExecutionEnabled;                                 // cleared by "-oldexec"
extern bool g_Headless;                                         // "-headless"

// Set by a read by target whose target named no usable instance; cleared at the start of each one.
extern bool Variable_NotFound;
// While set (rollback mode), writes into instances of managed objects are guarded.
extern bool Variable_RollbackMode;
// Goes up whenever the script table or a script's code record changes: script call sites keep the
// code they last called with the version they saw.
extern uint32_t g_ScriptTableVersion;

// The game's string table (texts of push.s) and the debugger string table of the expression being
// evaluated (texts of push.ds; entries may be null).
extern const char** g_ppStrings;
extern int32_t g_StringCount;
extern const char** g_ppDebugStrings;
extern int32_t g_DebugStringCount;
