/*
 * Implements the script built-ins that create, drive and query time sources, schedule delayed
 * calls and convert between tempo and beat length. A built-in checks its argument count, turns an
 * id into a source through the helpers at the top where it takes one, and leaves the timing itself
 * to the functions of Function_TimeSource. Wrong argument counts raise a script error, while the
 * commands print unknown ids and refused operations to the debug console and return.
 * TimeSource_RegisterFunctions must run before scripts can reach these functions by name.
 */
#include "Files/Function/Function_Time.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_TimeSource.h"

#include <limits>

namespace {
// Clears the slot first, then stores the truth value as 1.0 or 0.0 and tags it KIND_BOOL, so
// scripts receive a bool and not a plain number.
void SetBool(RValue* result, bool value)
{
    RValue_SetUndefined(result);
    result->val = value ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

// False, after "Illegal argument count", when fewer arguments came than the built-in reads.
bool HasArguments(int32_t argc, int32_t needed)
{
    // Must pass before args is indexed, because a short call has no entry behind the missing
    // index.
    if (argc >= needed)
        return true;
    KKError("Illegal argument count");
    return false;
}

// The source of argument 0, or null after the argument-count error or the missing-index text.
CTimeSource* SourceArgument(int32_t argc, RValue* args)
{
    if (!HasArguments(argc, 1))
        return nullptr;
    const int32_t id = KKGetInt32(args, 0);
    // The lookup leaves out the call_later root and sources marked for destruction, so a
    // call_later handle counts as missing here.
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr)
        DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
    return source;
}

// The stateful source (user source or the stateful built-in) of argument 0, or null after the
// refusal or the missing-index text.
CStatefulTimeSource* StatefulArgument(int32_t argc, RValue* args)
{
    CTimeSource* source = SourceArgument(argc, args);
    if (source == nullptr)
        return nullptr;
    // The cast below is valid only for a source that carries a state, so the kind is tested first.
    if (!source->IsStateful()) {
        DebugConsole.Output("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return static_cast<CStatefulTimeSource*>(source);
}

// The user source of argument 0, or null after the missing-index text or the given refusal.
CConfigurableTimeSource* UserArgument(int32_t argc, RValue* args, const char* refusal)
{
    CTimeSource* source = SourceArgument(argc, args);
    if (source == nullptr)
        return nullptr;
    // Keeps the built-ins out, since they have no period, callback or repetition counters to stop,
    // reset or replace.
    if (!source->IsConfigurable()) {
        DebugConsole.Output("%s", refusal);
        return nullptr;
    }
    return static_cast<CConfigurableTimeSource*>(source);
}

// The user source a getter asks about; null (the getter answers undefined) for anything else.
CConfigurableTimeSource* QueriedSource(int32_t argc, RValue* args)
{
    if (!HasArguments(argc, 1))
        return nullptr;
    // A miss prints nothing here, unlike in SourceArgument: the getter simply leaves its result
    // unset.
    CTimeSource* source = TimeSource_Find(KKGetInt32(args, 0));
    return source != nullptr && source->IsConfigurable() ? static_cast<CConfigurableTimeSource*>(source) : nullptr;
}

// A period or time in the source's units as scripts see them: seconds or frames.
double InScriptUnits(const CConfigurableTimeSource* source, int64_t value)
{
    // Second-based sources store microseconds: a stored 2500000 is shown as 2.5, while 30 frames
    // stay 30.
    return source->m_units == TIME_SOURCE_SECONDS ? static_cast<double>(value) / 1000000.0 : static_cast<double>(value);
}

// Arguments in order: parent id, period, units, callback, then optionally the callback's argument
// array, the repetitions and the expiry type.
void F_TimeSourceCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Set before the first check, so a call with a wrong argument count already answers -1.
    RValue_SetNumber(result, -1.0);
    if (argc < 4 || argc > 7) {
        KKError("time_source_create: 4-7 arguments are required");
        return;
    }
    const int32_t parent = KKGetInt32(args, 0);
    const double period = KKGetReal(args, 1);
    const int32_t units = KKGetInt32(args, 2);
    // Left out, the repetitions default to a single firing; -1 asks for endless ones.
    const int64_t repetitions = argc > 5 ? KKGetInt64(args, 5) : 1;
    const int32_t expiry = argc > 6 ? KKGetInt32(args, 6) : int32_t{TIME_SOURCE_EXPIRE_AFTER};
    const int32_t id =
        TimeSource_Create(parent, period, units, &args[3], argc > 4 ? &args[4] : nullptr, repetitions, expiry);
    // TimeSource_Create answers -1 for a missing parent or a refused configuration, and that
    // reaches the script unchanged.
    RValue_SetNumber(result, id);
}

// Without the tree flag this removes one childless user source; with it, everything below the
// source goes too, and a built-in id is accepted.
void F_TimeSourceDestroy(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || argc > 2) {
        KKError("time_source_destroy: 1-2 arguments are required");
        return;
    }
    const int32_t id = KKGetInt32(args, 0);
    const bool tree = argc > 1 && KKGetBool(args, 1);
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr) {
        DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
        return;
    }
    // Taken before the two refusals below, which apply only to removing a single source.
    if (tree) {
        TimeSource_DestroyTree(source);
        return;
    }
    if (!source->IsConfigurable()) {
        DebugConsole.Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    // A child reaches its parent through a pointer, so a parent may not go alone while children
    // still hang below it.
    if (source->m_children.Length() > 0) {
        DebugConsole.Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n",
                            id);
        return;
    }
    // If the source's own callback is running, it is only marked here and TimeSource_Update
    // deletes it afterwards.
    TimeSource_Destroy(static_cast<CConfigurableTimeSource*>(source));
}

void F_TimeSourceStart(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CStatefulTimeSource* source = StatefulArgument(argc, args))
        source->Start();
}

// Acts on the whole tree below the source, but only active sources become paused; initial and
// stopped ones keep their state.
void F_TimeSourcePause(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CStatefulTimeSource* source = StatefulArgument(argc, args))
        TimeSource_Pause(source);
}

// The counterpart of pausing: only paused sources in the tree become active again, so it does not
// start a source that was never started.
void F_TimeSourceResume(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CStatefulTimeSource* source = StatefulArgument(argc, args))
        TimeSource_Resume(source);
}

void F_TimeSourceStop(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CConfigurableTimeSource* source = UserArgument(argc, args, "Error: Cannot stop a built-in time source\n"))
        TimeSource_Stop(source);
}

// Puts the source back to its initial state with full repetitions; it stays idle until it is
// started again.
void F_TimeSourceReset(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CConfigurableTimeSource* source = UserArgument(argc, args, "Error: Cannot reset a built-in time source\n"))
        TimeSource_Reset(source);
}

// Takes the same arguments as time_source_create, except that the first names the source itself.
// Left-out options return to their defaults and do not keep the earlier settings.
void F_TimeSourceReconfigure(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 4 || argc > 7) {
        KKError("time_source_reconfigure: 4-7 arguments are required");
        return;
    }
    CConfigurableTimeSource* source = UserArgument(argc, args, "Error: Cannot reset a built-in time source\n");
    if (source == nullptr)
        return;
    const double period = KKGetReal(args, 1);
    const int32_t units = KKGetInt32(args, 2);
    const int64_t repetitions = argc > 5 ? KKGetInt64(args, 5) : 1;
    const int32_t expiry = argc > 6 ? KKGetInt32(args, 6) : int32_t{TIME_SOURCE_EXPIRE_AFTER};
    TimeSource_Configure(source, period, units, &args[3], argc > 4 ? &args[4] : nullptr, repetitions, expiry);
}

void F_TimeSourceGetPeriod(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CConfigurableTimeSource* source = QueriedSource(argc, args))
        RValue_SetNumber(result, InScriptUnits(source, source->m_period));
}

void F_TimeSourceGetRepsCompleted(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CConfigurableTimeSource* source = QueriedSource(argc, args))
        RValue_SetNumber(result, static_cast<double>(source->m_repetitionsCompleted));
}

void F_TimeSourceGetRepsRemaining(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CConfigurableTimeSource* source = QueriedSource(argc, args);
    // A count of -1 means endless repetitions, for which there is no number to give, so the result
    // is left as it came.
    if (source != nullptr && source->m_repetitionsRemaining != -1)
        RValue_SetNumber(result, static_cast<double>(source->m_repetitionsRemaining));
}

void F_TimeSourceGetUnits(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CConfigurableTimeSource* source = QueriedSource(argc, args))
        RValue_SetNumber(result, source->m_units);
}

void F_TimeSourceGetTimeRemaining(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CConfigurableTimeSource* source = QueriedSource(argc, args)) {
        // Time already past the period counts as 0. After an early firing m_elapsed is negative,
        // so the answer can exceed the period: with a period of 1000000 and -5000 elapsed it is
        // 1.005 seconds.
        const int64_t remaining = source->m_period - source->m_elapsed;
        RValue_SetNumber(result, InScriptUnits(source, remaining > 0 ? remaining : 0));
    }
}

// Asks for a stateful source rather than a user source, so the built-in with id 1 answers as well.
void F_TimeSourceGetState(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!HasArguments(argc, 1))
        return;
    CTimeSource* source = TimeSource_Find(KKGetInt32(args, 0));
    if (source != nullptr && source->IsStateful())
        RValue_SetNumber(result, static_cast<CStatefulTimeSource*>(source)->m_state);
}

void F_TimeSourceGetParent(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CConfigurableTimeSource* source = QueriedSource(argc, args))
        RValue_SetNumber(result, source->GetParent()->m_id);
}

// Lists direct children only; a script has to ask each child in turn to see the whole tree.
// Built-in sources can be asked too.
void F_TimeSourceGetChildren(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!HasArguments(argc, 1))
        return;
    CTimeSource* source = TimeSource_Find(KKGetInt32(args, 0));
    if (source == nullptr)
        return;
    // The array is created even when there are no children, so an existing source always answers
    // with an array.
    RValue_SetUndefined(result);
    CreateArrayOfReals(result, 0);
    for (uint64_t i = 0; i < source->m_children.Length(); ++i) {
        RValue id{};
        id.val = source->m_children[i]->m_id;
        Array_Append(result->pArray, &id);
    }
}

void F_TimeSourceExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The argument is read only after the count check has passed; a short call raises the error
    // and still answers false.
    SetBool(result, HasArguments(argc, 1) && TimeSource_Find(KKGetInt32(args, 0)) != nullptr);
}

// 60 / x for x above 0, else infinity: seconds per beat and beats per minute convert alike.
void F_TimeSixtyOver(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!HasArguments(argc, 1))
        return;
    const double x = KKGetReal(args, 0);
    // 120 beats per minute give 0.5 seconds, and 0.5 gives 120 back. Zero, negative numbers and
    // NaN all fail the comparison and answer infinity.
    RValue_SetNumber(result, x > 0.0 ? 60.0 / x : std::numeric_limits<double>::infinity());
}

// Arguments in order: period, units, callback and an optional loop flag. The id returned is a
// handle for call_cancel, not for the time_source built-ins.
void F_CallLater(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc < 3 || argc > 4) {
        KKError("call_later: 3-4 arguments are required");
        return;
    }
    const double period = KKGetReal(args, 0);
    const int32_t units = KKGetInt32(args, 1);
    const bool loop = argc > 3 && KKGetBool(args, 3);
    RValue_SetNumber(result, TimeSource_CallLater(period, units, &args[2], loop));
}

void F_CallCancel(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!HasArguments(argc, 1))
        return;
    const int32_t id = KKGetInt32(args, 0);
    // Searches only below the call_later root, so user time sources cannot be cancelled here.
    // Marked calls are still found, so a one-shot call may cancel itself from its own callback
    // without an error.
    CTimeSource* source = TimeSource_FindCallLater(id);
    if (source == nullptr) {
        DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
        return;
    }
    TimeSource_Destroy(static_cast<CConfigurableTimeSource*>(source));
}
} // namespace

// An argument count of -1 goes with the built-ins that take optional arguments and check the range
// themselves. Both tempo conversions share one function because 60 / x is its own inverse.
void TimeSource_RegisterFunctions()
{
    Function_Add("time_source_create", F_TimeSourceCreate, -1);
    Function_Add("time_source_destroy", F_TimeSourceDestroy, -1);
    Function_Add("time_source_start", F_TimeSourceStart, 1);
    Function_Add("time_source_stop", F_TimeSourceStop, 1);
    Function_Add("time_source_pause", F_TimeSourcePause, 1);
    Function_Add("time_source_resume", F_TimeSourceResume, 1);
    Function_Add("time_source_reset", F_TimeSourceReset, 1);
    Function_Add("time_source_reconfigure", F_TimeSourceReconfigure, -1);
    Function_Add("time_source_get_period", F_TimeSourceGetPeriod, 1);
    Function_Add("time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1);
    Function_Add("time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1);
    Function_Add("time_source_get_units", F_TimeSourceGetUnits, 1);
    Function_Add("time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1);
    Function_Add("time_source_get_state", F_TimeSourceGetState, 1);
    Function_Add("time_source_get_parent", F_TimeSourceGetParent, 1);
    Function_Add("time_source_get_children", F_TimeSourceGetChildren, 1);
    Function_Add("time_source_exists", F_TimeSourceExists, 1);
    Function_Add("time_seconds_to_bpm", F_TimeSixtyOver, 1);
    Function_Add("time_bpm_to_seconds", F_TimeSixtyOver, 1);
    Function_Add("call_later", F_CallLater, -1);
    Function_Add("call_cancel", F_CallCancel, 1);
}
