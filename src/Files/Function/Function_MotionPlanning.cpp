/*
 * Connects the script functions for motion planning to the planner, the grids and the path store.
 * A call's arguments are read by position, converted to numbers or flags and passed on, and
 * success comes back to the script as 1 or 0. The plain and _object forms share the templates
 * Step, LinearPath and PotentialPath, which differ only in how they read the last argument.
 * Nothing is kept here between calls: grids and paths are named by ids that the script holds.
 * InitMotionPlanningFunctions has to run before scripts can use the names.
 */
#include "Files/Function/Function_MotionPlanning.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_FunctionPadded.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Game_Family.h"
#include "Files/Function/Function_Game_Targets.h"
#include "Files/Graphics/Graphics_MotionDraw.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Path/Path_Main.h"

namespace {
// The path named by the argument, or null after raising the error.
CPath* TargetPath(const RValue* args, int index)
{
    const int32_t id = KKGetInt32(args, index);
    // The id is checked before Path_Data is asked for it. Callers return at once on null and leave
    // result unwritten.
    if (!Path_Exists(id)) {
        KKError("Trying to assign to a non-existing path.");
        return nullptr;
    }
    return Path_Data(id);
}

// Answers with a plain number, 1 or 0, not with a value of the bool kind.
void SetResult(RValue* result, bool value)
{
    RValue_SetNumber(result, value ? 1.0 : 0.0);
}

using StepPlanner = bool (*)(CInstance*, float, float, float, int32_t, bool);

// The step forms: the last argument is the check-all flag, or the object for the _object forms.
template <StepPlanner Planner, bool ByObject> void Step(RValue* result, CInstance* self, RValue* args)
{
    const float xgoal = KKGetFloat(args, 0);
    const float ygoal = KKGetFloat(args, 1);
    const float stepsize = KKGetFloat(args, 2);
    // The fourth argument has two meanings. With ByObject it is the target to avoid and checkall
    // is forced on; otherwise the target is TARGET_ALL and the argument is the flag. Goal (100,
    // 50), step 4 and a last argument of true thus give TARGET_ALL with checkall true.
    const int32_t obj = ByObject ? KKGetInt32(args, 3) : TARGET_ALL;
    // The short circuit keeps an object id from being read as a flag.
    const bool checkall = ByObject || KKGetBool(args, 3);
    CInstance* instance = Instance_OfSelf(self);
    // When self is not an instance, the planner is not called and the answer is 0.
    SetResult(result, instance != nullptr && Planner(instance, xgoal, ygoal, stepsize, obj, checkall));
}

// Like Step, but the path comes first, which moves the flag or object to index 4. The path is
// checked before anything else, so a bad id raises its error even when there is no instance.
template <bool ByObject> void LinearPath(RValue* result, CInstance* self, RValue* args)
{
    CPath* path = TargetPath(args, 0);
    if (path == nullptr)
        return;
    const int32_t obj = ByObject ? KKGetInt32(args, 4) : TARGET_ALL;
    const bool checkall = ByObject || KKGetBool(args, 4);
    CInstance* instance = Instance_OfSelf(self);
    SetResult(result, instance != nullptr && Motion_LinearPath(instance, path, KKGetFloat(args, 1), KKGetFloat(args, 2),
                                                               KKGetFloat(args, 3), obj, checkall));
}

// Takes one more number than LinearPath, so the flag or object sits at index 5.
template <bool ByObject> void PotentialPath(RValue* result, CInstance* self, RValue* args)
{
    CPath* path = TargetPath(args, 0);
    if (path == nullptr)
        return;
    const int32_t obj = ByObject ? KKGetInt32(args, 5) : TARGET_ALL;
    const bool checkall = ByObject || KKGetBool(args, 5);
    CInstance* instance = Instance_OfSelf(self);
    SetResult(result,
              instance != nullptr && Motion_PotentialPath(instance, path, KKGetFloat(args, 1), KKGetFloat(args, 2),
                                                          KKGetFloat(args, 3), KKGetFloat(args, 4), obj, checkall));
}

// This and the similar functions below give the templates the signature that Function_Add takes;
// the other instance and the argument count are not needed.
void F_MpLinearStep(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Step<Motion_LinearStep, false>(result, self, args);
}

void F_MpLinearStepObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Step<Motion_LinearStep, true>(result, self, args);
}

void F_MpLinearPath(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    LinearPath<false>(result, self, args);
}

void F_MpLinearPathObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    LinearPath<true>(result, self, args);
}

// Takes no instance: the settings are handed to the planner as a whole and not tied to the caller.
void F_MpPotentialSettings(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Motion_PotentialSettings(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2), KKGetBool(args, 3));
}

void F_MpPotentialStep(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Step<Motion_PotentialStep, false>(result, self, args);
}

void F_MpPotentialStepObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Step<Motion_PotentialStep, true>(result, self, args);
}

void F_MpPotentialPath(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    PotentialPath<false>(result, self, args);
}

void F_MpPotentialPathObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    PotentialPath<true>(result, self, args);
}

void F_MpGridCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t left = KKGetInt32(args, 0), top = KKGetInt32(args, 1);
    const int32_t columns = KKGetInt32(args, 2), rows = KKGetInt32(args, 3);
    const int32_t width = KKGetInt32(args, 4), height = KKGetInt32(args, 5);
    const int32_t id = Motion_Grid_Create(left, top, columns, rows, width, height);
    // A negative id means the grid was refused. The message repeats the sizes as the script gave
    // them, and the limit is cast because %lld needs a long long whatever the constant's type.
    if (id < 0)
        KKError(
            "mp_grid_create: a grid of %d x %d cells of %d x %d pixels is invalid or too large (at most %lld cells)",
            columns, rows, width, height, static_cast<long long>(MOTION_GRID_MAX_CELLS));
    RValue_SetNumber(result, id);
}

void F_MpGridDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Motion_Grid_Destroy(KKGetInt32(args, 0));
}

void F_MpGridClearAll(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Motion_Grid_ClearAll(KKGetInt32(args, 0));
}

void F_MpGridClearCell(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Motion_Grid_ClearCell(KKGetInt32(args, 0), KKGetInt32(args, 1), KKGetInt32(args, 2));
}

void F_MpGridClearRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Motion_Grid_ClearRectangle(KKGetInt32(args, 0), KKGetInt32(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3),
                               KKGetInt32(args, 4));
}

void F_MpGridAddCell(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Motion_Grid_AddCell(KKGetInt32(args, 0), KKGetInt32(args, 1), KKGetInt32(args, 2));
}

void F_MpGridGetCell(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The cell's value is passed back as the grid reports it, not reduced to 1 or 0.
    RValue_SetNumber(result, Motion_Grid_GetCell(KKGetInt32(args, 0), KKGetInt32(args, 1), KKGetInt32(args, 2)));
}

void F_MpGridAddRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Motion_Grid_AddRectangle(KKGetInt32(args, 0), KKGetInt32(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3),
                             KKGetInt32(args, 4));
}

void F_MpGridAddInstances(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    const int32_t target = KKGetInt32(args, 1);
    const bool precise = KKGetBool(args, 2);
    // An unknown grid is ruled out once here, so the targets are not walked for nothing.
    if (Motion_Grid_Get(id) == nullptr)
        return;
    // self and other go along because the target may be relative to the caller. The lambda
    // captures the grid's id and not its pointer, so each instance is added through the id.
    Game_ForEachTargetInstance(target, self, other,
                               [id, precise](CInstance* instance) { Motion_Grid_AddInstance(id, instance, precise); });
}

void F_MpGridPath(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The grid id comes first here, so the path is argument 1. A bad path raises an error and
    // leaves result alone, while a failed search answers 0.
    CPath* path = TargetPath(args, 1);
    if (path == nullptr)
        return;
    SetResult(result, Motion_Grid_Path(KKGetInt32(args, 0), path, KKGetInt32(args, 2), KKGetInt32(args, 3),
                                       KKGetInt32(args, 4), KKGetInt32(args, 5), KKGetBool(args, 6)));
}

void F_MpGridDraw(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Draw_MotionGrid(KKGetInt32(args, 0));
}

void F_MpGridToDsGrid(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Motion_Grid_ToDsGrid(KKGetInt32(args, 0), KKGetInt32(args, 1));
}
} // namespace

// Each count must cover the highest index its function reads. The _object forms have the same
// counts as the plain ones, because the object takes the place of the flag.
void InitMotionPlanningFunctions()
{
    Function_Add("mp_linear_step", F_MpLinearStep, 4);
    Function_Add("mp_linear_step_object", F_MpLinearStepObject, 4);
    Function_Add("mp_linear_path", F_MpLinearPath, 5);
    Function_Add("mp_linear_path_object", F_MpLinearPathObject, 5);
    Function_Add("mp_potential_settings", F_MpPotentialSettings, 4);
    Function_Add("mp_potential_step", F_MpPotentialStep, 4);
    Function_Add("mp_potential_step_object", F_MpPotentialStepObject, 4);
    Function_Add("mp_potential_path", F_MpPotentialPath, 6);
    Function_Add("mp_potential_path_object", F_MpPotentialPathObject, 6);
    Function_Add("mp_grid_create", F_MpGridCreate, 6);
    Function_Add("mp_grid_destroy", F_MpGridDestroy, 1);
    Function_Add("mp_grid_clear_all", F_MpGridClearAll, 1);
    Function_Add("mp_grid_clear_cell", F_MpGridClearCell, 3);
    Function_Add("mp_grid_clear_rectangle", F_MpGridClearRectangle, 5);
    Function_Add("mp_grid_add_cell", F_MpGridAddCell, 3);
    Function_Add("mp_grid_get_cell", F_MpGridGetCell, 3);
    Function_Add("mp_grid_add_rectangle", F_MpGridAddRectangle, 5);
    Function_Add("mp_grid_add_instances", F_MpGridAddInstances, 3);
    Function_Add("mp_grid_path", F_MpGridPath, 7);
    Function_Add("mp_grid_draw", F_MpGridDraw, 1);
    // F_MpGridToDsGrid reads two arguments but is registered with one, so it is wrapped to have
    // its arguments padded to 2. Registered directly, it could read past the end of a call with
    // one argument.
    Function_Add("mp_grid_to_ds_grid", Function_PaddedTo<F_MpGridToDsGrid, 2>, 1);
}
