/*
 * Gives scripts the path_* functions by turning a path id into a CPath and calling the matching
 * method on it. Queries and edits go through a few templates that do the lookup and the null
 * check, while small functions or member pointers supply the part that differs. A missing path is
 * treated in three ways: queries answer a fallback, edits do nothing, and duplicate, append and
 * delete raise an error. The paths themselves belong to the path module; no pointer is kept here
 * between calls.
 */
#include "Files/Function/Function_Path.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Path/Path_Main.h"

#include <cstdint>

namespace {
// Every function that uses this takes the path id as argument 0. The result may be null, so test
// it before use.
CPath* ArgPath(RValue* args)
{
    return Path_Data(KKGetInt32(args, 0));
}

void F_PathExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Path_Exists(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_PathGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The id is not checked here, so Path_GetName decides what name an unknown path has.
    KKSetString(result, Path_GetName(KKGetInt32(args, 0)));
}

// A query of the path's own state; fallback when the path is missing.
template <double (*Read)(const CPath&), int Fallback>
void F_PathQuery(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Fallback is an int because a double cannot be a template argument before C++20; it becomes a
    // double in the result. It is -1 for the numeric queries and 0 for path_get_closed, where a
    // missing path simply reads as not closed.
    const CPath* path = ArgPath(args);
    RValue_SetNumber(result, path != nullptr ? Read(*path) : Fallback);
}

// These readers all return double, even for integers and flags, because F_PathQuery accepts only
// functions of that exact signature.
double Length(const CPath& p)
{
    return p.GetLength();
}
double Kind(const CPath& p)
{
    return p.GetKind();
}
double Closed(const CPath& p)
{
    return p.GetClosed() ? 1.0 : 0.0;
}
double Precision(const CPath& p)
{
    return p.GetPrecision();
}
double Number(const CPath& p)
{
    return p.GetCount();
}

// A field of control point n; a point number out of range reads the default point.
template <float PathPoint::*Field> void F_PathGetPoint(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Field is a member pointer fixed at compile time, so x, y and speed share this one body. A
    // missing path gives -1, which a real coordinate can also be; path_exists tells the two apart.
    const CPath* path = ArgPath(args);
    RValue_SetNumber(result, path != nullptr ? Path_GetPoint(path, KKGetInt32(args, 1)).*Field : -1.0);
}

// x, y or speed at a relative position along the path.
template <float (CPath::*Position)(float) const>
void F_PathGetPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Position names the CPath method to call, so XPosition, YPosition and SpeedPosition need no
    // wrappers. Argument 1 is handed over without being clamped here.
    const CPath* path = ArgPath(args);
    RValue_SetNumber(result, path != nullptr ? (path->*Position)(KKGetFloat(args, 1)) : -1.0);
}

void F_PathAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Path_Add());
}

void F_PathDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    // The check comes before Path_Duplicate so that a bad id raises an error and answers 0, with
    // no new path made.
    if (!Path_Exists(index)) {
        KKError("Trying to duplicate non-existing path.");
        RValue_SetNumber(result, 0);
        return;
    }
    RValue_SetNumber(result, Path_Duplicate(index));
}

void F_PathAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // There is no separate existence check: a false from Path_Assign is the only sign of failure,
    // and one message covers every cause.
    if (!Path_Assign(KKGetInt32(args, 0), KKGetInt32(args, 1)))
        KKError("Error assigning a path.");
}

// Argument 0 is the path that grows and argument 1 the one it takes from. Each has its own
// message, and the target is checked first, so with both missing only the target is reported.
void F_PathAppend(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPath* target = ArgPath(args);
    if (target == nullptr) {
        KKError("Appending to non-existing path.");
        return;
    }
    const CPath* source = Path_Data(KKGetInt32(args, 1));
    if (source == nullptr) {
        KKError("Appending a non-existing path.");
        return;
    }
    target->Append(source);
}

void F_PathDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    if (!Path_Exists(index)) {
        KKError("Trying to delete non-existing path.");
        RValue_SetNumber(result, 0);
        return;
    }
    // A 0 can mean two things: the path did not exist, which also raised an error above, or
    // Path_Delete itself returned false, which raises none here.
    RValue_SetNumber(result, Path_Delete(index) ? 1.0 : 0.0);
}

// An edit of an existing path; a missing path is ignored.
template <void (*Edit)(CPath&, RValue*)> void F_PathEdit(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPath* path = ArgPath(args);
    if (path != nullptr)
        Edit(*path, args);
}

// In the editors argument 0 is the path, already resolved by F_PathEdit, so their own values start
// at index 1. AddPoint reads 1 to 3 and is registered with 4 arguments.
void AddPoint(CPath& p, RValue* a)
{
    p.AddPoint(KKGetFloat(a, 1), KKGetFloat(a, 2), KKGetFloat(a, 3));
}
// The point number comes first, as an integer, which moves the three reals up by one compared with
// AddPoint. ChangePoint uses the same layout.
void InsertPoint(CPath& p, RValue* a)
{
    p.InsertPoint(KKGetInt32(a, 1), KKGetFloat(a, 2), KKGetFloat(a, 3), KKGetFloat(a, 4));
}
void ChangePoint(CPath& p, RValue* a)
{
    p.ChangePoint(KKGetInt32(a, 1), KKGetFloat(a, 2), KKGetFloat(a, 3), KKGetFloat(a, 4));
}
void DeletePoint(CPath& p, RValue* a)
{
    p.DeletePoint(KKGetInt32(a, 1));
}
void ClearPoints(CPath& p, RValue*)
{
    p.Clear();
}
void Reverse(CPath& p, RValue*)
{
    p.Reverse();
}
void Mirror(CPath& p, RValue*)
{
    p.Mirror();
}
void Flip(CPath& p, RValue*)
{
    p.Flip();
}
void Rotate(CPath& p, RValue* a)
{
    p.Rotate(KKGetFloat(a, 1));
}
void Rescale(CPath& p, RValue* a)
{
    p.Scale(KKGetFloat(a, 1), KKGetFloat(a, 2));
}
void Shift(CPath& p, RValue* a)
{
    p.Shift(KKGetFloat(a, 1), KKGetFloat(a, 2));
}
void SetKind(CPath& p, RValue* a)
{
    p.SetKind(KKGetInt32(a, 1));
}
void SetClosed(CPath& p, RValue* a)
{
    p.SetClosed(KKGetBool(a, 1));
}
void SetPrecision(CPath& p, RValue* a)
{
    p.SetPrecision(KKGetInt32(a, 1));
}
} // namespace

// Each template instance is a separate plain function, so the choice of reader, field or editor is
// made at compile time. The registered number counts the path id too: path_rescale has two factors
// and is registered with 3.
void InitPathFunctions()
{
    Function_Add("path_exists", F_PathExists, 1);
    Function_Add("path_get_name", F_PathGetName, 1);
    Function_Add("path_get_length", F_PathQuery<Length, -1>, 1);
    Function_Add("path_get_kind", F_PathQuery<Kind, -1>, 1);
    Function_Add("path_get_closed", F_PathQuery<Closed, 0>, 1);
    Function_Add("path_get_precision", F_PathQuery<Precision, -1>, 1);
    Function_Add("path_get_number", F_PathQuery<Number, -1>, 1);
    Function_Add("path_get_point_x", F_PathGetPoint<&PathPoint::x>, 2);
    Function_Add("path_get_point_y", F_PathGetPoint<&PathPoint::y>, 2);
    Function_Add("path_get_point_speed", F_PathGetPoint<&PathPoint::speed>, 2);
    Function_Add("path_get_x", F_PathGetPosition<&CPath::XPosition>, 2);
    Function_Add("path_get_y", F_PathGetPosition<&CPath::YPosition>, 2);
    Function_Add("path_get_speed", F_PathGetPosition<&CPath::SpeedPosition>, 2);
    Function_Add("path_add", F_PathAdd, 0);
    Function_Add("path_duplicate", F_PathDuplicate, 1);
    Function_Add("path_assign", F_PathAssign, 2);
    Function_Add("path_append", F_PathAppend, 2);
    Function_Add("path_delete", F_PathDelete, 1);
    Function_Add("path_add_point", F_PathEdit<AddPoint>, 4);
    Function_Add("path_insert_point", F_PathEdit<InsertPoint>, 5);
    Function_Add("path_change_point", F_PathEdit<ChangePoint>, 5);
    Function_Add("path_delete_point", F_PathEdit<DeletePoint>, 2);
    Function_Add("path_clear_points", F_PathEdit<ClearPoints>, 1);
    Function_Add("path_reverse", F_PathEdit<Reverse>, 1);
    Function_Add("path_mirror", F_PathEdit<Mirror>, 1);
    Function_Add("path_flip", F_PathEdit<Flip>, 1);
    Function_Add("path_rotate", F_PathEdit<Rotate>, 2);
    Function_Add("path_rescale", F_PathEdit<Rescale>, 3);
    Function_Add("path_shift", F_PathEdit<Shift>, 3);
    Function_Add("path_set_kind", F_PathEdit<SetKind>, 2);
    Function_Add("path_set_closed", F_PathEdit<SetClosed>, 2);
    Function_Add("path_set_precision", F_PathEdit<SetPrecision>, 2);
}
