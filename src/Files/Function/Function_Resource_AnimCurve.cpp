// The animation-curve built-ins: making, finding, destroying and evaluating curves, and making
// channels and points to build curves with.

#include "Files/Function/Function_Resource_AnimCurve.h"
#include "Files/Function/Function_Resource_Family.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Queries.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"

#include <cstring>

namespace {
// The shared signature for built-ins that read their arguments; it names argc and args, so bodies
// can use them without declaring them. Built-ins that take none spell the signature out with those
// parameters unnamed.
#define CURVE_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// The kind is tested first because pObj is meaningful only when the value holds an object.
bool HasObject(const RValue* value)
{
    return RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr;
}

// A struct given where a curve is wanted that is no curve.
bool IsOtherStruct(const RValue* value)
{
    // A null object counts as a wrong struct too. A plain number gives false, so the caller goes
    // on to look it up as a curve index.
    return RValue_Kind(*value) == KIND_OBJECT &&
           (value->pObj == nullptr || value->pObj->m_objectKind != OBJECT_KIND_ANIMCURVE);
}

void F_AnimCurveCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The failure answer is set before anything can go wrong, so every early return leaves it in
    // place. The other built-ins here that can fail follow the same pattern.
    RValue_SetNumber(result, -1.0);
    CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    if (curve == nullptr) {
        KKErrorText("animcurve_create() - could not create new curve");
        return;
    }
    ScriptAccess_SetObject(result, curve);
}

CURVE_BUILTIN(F_AnimCurveDestroy)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText("animcurve_destroy() - requires a curve ID or object");
        return;
    }
    CAnimCurve* curve = AnimCurve_FromValue(&args[0]);
    // AnimCurve_FromValue accepts a struct on its kind alone, so the manager is asked as well
    // whether it still holds this curve before it is destroyed.
    if (curve == nullptr || !AnimCurveManager_Contains(curve)) {
        KKErrorText("animcurve_destroy() - specified curve not valid");
        return;
    }
    // Curves flagged as made in the IDE are refused, which leaves only those without the flag open
    // to destruction.
    if (curve->createdInIDE) {
        KKErrorText("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    // The result is not touched after this, so a successful destroy also answers -1.
    AnimCurveManager_Destroy(&g_AnimCurveManager, curve);
}

CURVE_BUILTIN(F_AnimCurveExists)
{
    RValue_SetNumber(result, 0.0);
    if (argc != 1) {
        KKErrorText("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    bool exists = false;
    // A non-null struct must have the curve kind before the cast and must also be held by the
    // manager. A number needs only a filled slot in the manager. A null object matches neither
    // branch and stays false, without an error.
    if (HasObject(&args[0]))
        exists = args[0].pObj->m_objectKind == OBJECT_KIND_ANIMCURVE &&
                 AnimCurveManager_Contains(static_cast<CAnimCurve*>(args[0].pObj));
    else if (RValue_Kind(args[0]) != KIND_OBJECT)
        exists = AnimCurveManager_Get(&g_AnimCurveManager, KKGetInt32(args, 0)) != nullptr;
    RValue_SetNumber(result, exists ? 1.0 : 0.0);
}

CURVE_BUILTIN(F_AnimCurveGet)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText("animcurve_get() - requires a curve ID");
        return;
    }
    // A number becomes the curve struct in that slot, and a curve struct comes back as itself.
    // Unlike in animcurve_exists, membership in the manager is not tested for a struct.
    CAnimCurve* curve = AnimCurve_FromValue(&args[0]);
    if (curve == nullptr) {
        KKErrorText("animcurve_get() - specified curve not valid");
        return;
    }
    ScriptAccess_SetObject(result, curve);
}

// The first channel whose name is the text, byte for byte; -1 when none.
int32_t FindChannel(const CAnimCurve& curve, const char* name)
{
    // Empty slots and unnamed channels are skipped but still counted, so the answer is a true
    // position in the channel array. With channels "x", null, "y", "y", a search for "y" gives 2.
    for (int32_t i = 0; i < curve.channelCount; ++i) {
        const CAnimCurveChannel* channel = curve.channels[i];
        if (channel != nullptr && channel->name != nullptr && std::strcmp(channel->name, name) == 0)
            return i;
    }
    return -1;
}

CURVE_BUILTIN(F_AnimCurveGetChannel)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 2) {
        KKErrorText("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    // A struct of the wrong kind is an error, while a number that matches no curve returns quietly
    // below with -1.
    if (IsOtherStruct(&args[0])) {
        KKErrorText("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
        return;
    }
    const CAnimCurve* curve = AnimCurve_FromValue(&args[0]);
    if (curve == nullptr)
        return;
    // The kind of the second argument picks the search: a string goes by name, anything else is
    // read as an index. A name that is not found leaves -1 without an error, but a bad index
    // raises one.
    if (RValue_Kind(args[1]) == KIND_STRING) {
        const int32_t found = FindChannel(*curve, KKGetString(args, 1));
        if (found >= 0)
            ScriptAccess_SetObject(result, curve->channels[found]);
        return;
    }
    const int32_t at = KKGetInt32(args, 1);
    // With 3 channels, 0 to 2 pass, and both -1 and 3 are errors. This must come before the array
    // is read.
    if (at < 0 || at >= curve->channelCount) {
        KKErrorText("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    // A slot within range can still be empty, which has its own message.
    if (curve->channels[at] == nullptr) {
        KKErrorText("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    ScriptAccess_SetObject(result, curve->channels[at]);
}

CURVE_BUILTIN(F_AnimCurveGetChannelIndex)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 2) {
        KKErrorText("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    // A wrong struct and a number without a curve both end up as null here, so they share one
    // error.
    const CAnimCurve* curve = IsOtherStruct(&args[0]) ? nullptr : AnimCurve_FromValue(&args[0]);
    if (curve == nullptr) {
        KKErrorText("animcurve_get_channel_index() - specified curve not valid");
        return;
    }
    if (RValue_Kind(args[1]) != KIND_STRING) {
        KKErrorText("animcurve_get_channel_index() - channel name must be a string");
        return;
    }
    // FindChannel's -1 for an unknown name is passed on as the answer, with no error.
    RValue_SetNumber(result, FindChannel(*curve, KKGetString(args, 1)));
}

CURVE_BUILTIN(F_AnimCurveChannelEvaluate)
{
    // Failure answers 0 here, not the -1 used by the lookups.
    RValue_SetNumber(result, 0.0);
    if (argc != 2) {
        KKErrorText("animcurvechannel_evaluate() - wrong number of arguments");
        return;
    }
    // HasObject rules out a null pointer before the object's kind is read, and the kind test is
    // what makes the cast below valid.
    if (!HasObject(&args[0]) || args[0].pObj->m_objectKind != OBJECT_KIND_ANIMCURVE_CHANNEL) {
        KKErrorText("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    auto* channel = static_cast<CAnimCurveChannel*>(args[0].pObj);
    RValue_SetNumber(result, channel->Evaluate(KKGetFloat(args, 1)));
}

void F_AnimCurveChannelNew(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The new channel is attached to no curve and no pointer to it is kept here; the result is
    // where it is handed over. animcurve_point_new does the same with a point.
    ScriptAccess_SetObject(result, new CAnimCurveChannel());
}

void F_AnimCurvePointNew(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    ScriptAccess_SetObject(result, new CCurvePoint());
}
#undef CURVE_BUILTIN
} // namespace

CAnimCurve* AnimCurve_FromValue(const RValue* value)
{
    if (RValue_Kind(*value) == KIND_OBJECT)
        return value->pObj != nullptr && value->pObj->m_objectKind == OBJECT_KIND_ANIMCURVE
                   ? static_cast<CAnimCurve*>(value->pObj)
                   : nullptr;
    // The getter takes an argument array and a position, so the single value is passed as an array
    // of one and read at position 0.
    return AnimCurveManager_Get(&g_AnimCurveManager, KKGetInt32(value, 0));
}

void InitAnimCurveFunctions()
{
    // In other games none of these names is registered.
    if (!Runner_IsNewerGame())
        return;
    Function_Add("animcurve_create", F_AnimCurveCreate, 0);
    Function_Add("animcurve_destroy", F_AnimCurveDestroy, 1);
    Function_Add("animcurve_exists", F_AnimCurveExists, 1);
    Function_Add("animcurve_get", F_AnimCurveGet, 1);
    Function_Add("animcurve_get_channel", F_AnimCurveGetChannel, 2);
    Function_Add("animcurve_get_channel_index", F_AnimCurveGetChannelIndex, 2);
    Function_Add("animcurve_channel_evaluate", F_AnimCurveChannelEvaluate, 2);
    Function_Add("animcurve_channel_new", F_AnimCurveChannelNew, 0);
    Function_Add("animcurve_point_new", F_AnimCurvePointNew, 0);
}
