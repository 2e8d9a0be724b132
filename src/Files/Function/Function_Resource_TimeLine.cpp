// The timeline built-ins: timelines made, read and edited at run time.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

#include <cstdint>

namespace {
CTimeLine* ArgTimeLine(RValue* args)
{
    return TimeLine_Data(KKGetInt32(args, 0));
}

// The result is the number 1 or 0. It asks TimeLine_Exists and does not fetch the timeline, so an
// unknown index is an ordinary 0 here.
void F_TimeLineExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, TimeLine_Exists(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_TimeLineGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    KKSetString(result, TimeLine_GetName(KKGetInt32(args, 0)));
}

void F_TimeLineAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, TimeLine_Add());
}

// The index is read once and checked before TimeLine_Delete is reached. An unknown index goes to
// KKError, and the result is then set to 0 so that a script can tell it from the 1 of a deletion.
void F_TimeLineDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    if (!TimeLine_Exists(index)) {
        KKError("Trying to delete non-existing timeline.");
        RValue_SetNumber(result, 0.0);
        return;
    }
    TimeLine_Delete(index);
    RValue_SetNumber(result, 1.0);
}

// An index with no timeline is passed over silently, and the result is left as the caller set it.
void F_TimeLineClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CTimeLine* timeline = ArgTimeLine(args))
        timeline->Clear();
}

void F_TimeLineSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CTimeLine* timeline = ArgTimeLine(args);
    RValue_SetNumber(result, timeline != nullptr ? timeline->GetMomentCount() : -1.0);
}

// Reads the time of the last moment by position: with 3 moments it asks for GetTime(2). That is
// the largest time only while the timeline keeps its moments in ascending order. An unknown
// timeline gives -1.
void F_TimeLineMaxMoment(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CTimeLine* timeline = ArgTimeLine(args);
    RValue_SetNumber(result, timeline != nullptr ? timeline->GetTime(timeline->GetMomentCount() - 1) : -1.0);
}

void F_TimeLineMomentClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CTimeLine* timeline = ArgTimeLine(args))
        timeline->ClearMoment(KKGetInt32(args, 1));
}

// A moment at a time holds one script: a second call for the same time replaces the first.
void F_TimeLineMomentAddScript(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CTimeLine* timeline = ArgTimeLine(args);
    if (timeline == nullptr)
        return;
    const int32_t time = KKGetInt32(args, 1);
    // The script may come as a callable object or as a plain number. The kind is tested first so
    // that JS_IsCallable is asked only about objects; anything else is converted by KKGetInt32.
    const int32_t script = RValue_Kind(args[2]) == KIND_OBJECT && JS_IsCallable(&args[2])
                               ? static_cast<int32_t>(Method_GetScriptIndex(&args[2]))
                               : KKGetInt32(args, 2);
    // A negative position means that no moment exists at this time yet, so one is added; otherwise
    // the script of the moment found is replaced, which keeps one entry per time.
    if (timeline->FindMoment(time) < 0)
        timeline->AddMomentScript(time, script);
    else
        timeline->SetMomentScript(time, script);
}

// Reads no argument and changes no timeline, but the name stays registered, so a call to it prints
// the notice.
void F_TimeLineMomentAdd(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    DebugConsole.Output("timeline_moment_add :: deprecated function\n");
}
} // namespace

// The last value is the argument count. It has to cover the highest index a function reads:
// F_TimeLineMomentAddScript reads args[2], so it is registered with 3.
void InitTimeLineFunctions()
{
    Function_Add("timeline_exists", F_TimeLineExists, 1);
    Function_Add("timeline_get_name", F_TimeLineGetName, 1);
    Function_Add("timeline_add", F_TimeLineAdd, 0);
    Function_Add("timeline_delete", F_TimeLineDelete, 1);
    Function_Add("timeline_clear", F_TimeLineClear, 1);
    Function_Add("timeline_size", F_TimeLineSize, 1);
    Function_Add("timeline_max_moment", F_TimeLineMaxMoment, 1);
    Function_Add("timeline_moment_clear", F_TimeLineMomentClear, 2);
    Function_Add("timeline_moment_add_script", F_TimeLineMomentAddScript, 3);
    Function_Add("timeline_moment_add", F_TimeLineMomentAdd, 3);
}
