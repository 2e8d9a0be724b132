/*
 * Script built-ins that create, change, read and apply cameras, and that read and write the view
 * variables. A camera function sets its result to -1, checks the argument count and looks the
 * camera up by id; an unknown id ends the call quietly with -1. Setters of the rectangle or angle
 * only mark the camera dirty, and the matrix functions refresh it before they touch a matrix. The
 * templates hold the shared bodies, with the field or setter as a template argument. View
 * functions go through the built-in variable table instead.
 */
#include "Files/Graphics/Graphics_Support_CameraFunctions.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_InstanceRef.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {
// Result -1, then the exact count; the error names the function.
bool Start(RValue* result, const char* name, int32_t argc, int32_t expected)
{
    // Setters never write the result again, so they return -1 on success as well.
    RValue_SetNumber(result, -1.0);
    if (argc != expected) {
        KKError("%s() - wrong number of arguments", name);
        return false;
    }
    return true;
}

// The camera named by the first argument after the common checks; null when none has the id.
CCamera* Camera(RValue* result, const char* name, int32_t argc, RValue* args, int32_t expected)
{
    if (!Start(result, name, argc, expected))
        return nullptr;
    return g_CameraManager.GetCamera(KKGetInt32(args, 0));
}

// The entries go out in storage order, so an array read from one camera can be passed to a matrix
// setter without transposing.
void ReturnMatrix(RValue* result, const Matrix& m)
{
    RValue_SetUndefined(result);
    CreateArrayOfReals(result, 16, double{m.m[0]}, double{m.m[1]}, double{m.m[2]}, double{m.m[3]}, double{m.m[4]},
                       double{m.m[5]}, double{m.m[6]}, double{m.m[7]}, double{m.m[8]}, double{m.m[9]}, double{m.m[10]},
                       double{m.m[11]}, double{m.m[12]}, double{m.m[13]}, double{m.m[14]}, double{m.m[15]});
}

// The 16 entries of an array argument; raises the function's messages for a bad array.
bool ReadMatrix(const char* name, const RValue* value, Matrix* out)
{
    RefDynamicArrayOfRValue* array = RValue_Kind(*value) == KIND_ARRAY ? value->pArray : nullptr;
    if (array == nullptr) {
        KKError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    // The length is checked before any entry is read, so a short array leaves the matrix
    // untouched.
    if (array->GetLength() != 16) {
        KKError("%s() - must be 16 entries in array", name);
        return false;
    }
    for (int32_t i = 0; i < 16; ++i)
        out->m[i] = static_cast<float>(RValue_ToReal(array->GetItem(i)));
    return true;
}

// With an unknown camera the array is not looked at, so a bad array raises its error only for a
// camera that exists.
template <bool View> void SetMat(RValue* result, int32_t argc, RValue* args)
{
    const char* name = View ? "camera_set_view_mat" : "camera_set_proj_mat";
    CCamera* camera = Camera(result, name, argc, args, 2);
    Matrix m;
    if (camera == nullptr || !ReadMatrix(name, &args[1], &m))
        return;
    // Clears a pending rebuild first. Otherwise the next refresh would rebuild both matrices from
    // the rectangle and discard the one set here.
    camera->UpdateIfDirty();
    if (View)
        camera->SetViewMat(m);
    else
        camera->SetProjMat(m);
}

// The setter's success flag is dropped; a refused script shows only through the error check inside
// the setter.
template <bool (CCamera::*Setter)(const RValue*)>
void SetScript(RValue* result, int32_t argc, RValue* args, const char* name)
{
    if (CCamera* camera = Camera(result, name, argc, args, 2))
        (camera->*Setter)(&args[1]);
}

// A setter of two fields from arguments 1 and 2 (or one field from argument 1); dirty when it moves,
// sizes or turns the view.
template <float CCamera::*A, float CCamera::*B, bool Dirty>
void SetPair(RValue* result, int32_t argc, RValue* args, const char* name)
{
    CCamera* camera = Camera(result, name, argc, args, 3);
    if (camera == nullptr)
        return;
    camera->*A = KKGetFloat(args, 1);
    camera->*B = KKGetFloat(args, 2);
    // Speeds and borders steer the follow but do not enter the matrices, so they need no rebuild.
    if (Dirty)
        camera->MarkDirty();
}

// The projection is returned with y flipped, as the device gets it, and so differs from
// m_projection in the sign of its second column.
template <bool View> void GetMat(RValue* result, int32_t argc, RValue* args)
{
    CCamera* camera = Camera(result, View ? "camera_get_view_mat" : "camera_get_proj_mat", argc, args, 1);
    if (camera == nullptr)
        return;
    camera->UpdateIfDirty();
    ReturnMatrix(result, View ? camera->m_view : camera->DeviceProjection());
}

// A camera that never had this script returns the number -1, the value its constructor stores.
template <RValue CCamera::*Script> void GetScript(RValue* result, int32_t argc, RValue* args, const char* name)
{
    if (CCamera* camera = Camera(result, name, argc, args, 1))
        RValue_Copy(result, &(camera->*Script));
}

// Reads the field as it stands, with no refresh, since the matrices are derived from the fields
// and not the reverse. Values are floats widened to double, so 0.1 reads back as about
// 0.1000000015.
template <float CCamera::*Field> void GetField(RValue* result, int32_t argc, RValue* args, const char* name)
{
    if (const CCamera* camera = Camera(result, name, argc, args, 1))
        RValue_SetNumber(result, camera->*Field);
}

// The view functions: the first argument is the view index handed to the variable's accessor.
void ViewGet(const char* variable, RValue* result, CInstance* self, RValue* args)
{
    // The table is searched by name on each call. A name it lacks leaves the result as the caller
    // had it.
    const int32_t index = Variable_BuiltIn_Find(variable);
    if (index >= 0)
        g_BuiltInVariables[index].getter(self, KKGetInt32(args, 0), result);
}

void ViewSet(const char* variable, CInstance* self, RValue* args)
{
    const int32_t index = Variable_BuiltIn_Find(variable);
    // A variable without a setter is read-only, and writing to it does nothing.
    if (index < 0 || g_BuiltInVariables[index].setter == nullptr)
        return;
    RValue value{};
    // The value is converted to a number before the accessor sees it, so the temporary holds
    // nothing that needs releasing.
    RValue_SetNumber(&value, KKGetReal(args, 1));
    g_BuiltInVariables[index].setter(self, KKGetInt32(args, 0), &value);
}

} // namespace

// Checks the count itself because its message differs from the one Start raises.
void F_CameraCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 0) {
        KKError("camera_create() - doesn't take any arguments");
        return;
    }
    RValue_SetNumber(result, g_CameraManager.CreateCamera()->m_id);
}

// Takes 4 to 10 arguments in the order x, y, width, height, angle, target, x and y speed, x and y
// border; further ones are ignored.
void F_CameraCreateView(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc < 4) {
        KKError("camera_create_view() - must have at least 4 arguments");
        return;
    }
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewX = KKGetFloat(args, 0);
    camera->m_viewY = KKGetFloat(args, 1);
    camera->m_viewWidth = KKGetFloat(args, 2);
    camera->m_viewHeight = KKGetFloat(args, 3);
    camera->m_angle = argc > 4 ? KKGetFloat(args, 4) : 0.0f;
    camera->m_target = argc > 5 ? KKGetInt32(args, 5) : -1;
    // Left out, the speed is unlimited (-1). The field's own default of 0 would stop the follow
    // from moving the view.
    camera->m_speedX = argc > 6 ? KKGetFloat(args, 6) : -1.0f;
    camera->m_speedY = argc > 7 ? KKGetFloat(args, 7) : -1.0f;
    camera->m_borderX = argc > 8 ? KKGetFloat(args, 8) : 0.0f;
    camera->m_borderY = argc > 9 ? KKGetFloat(args, 9) : 0.0f;
    // Rebuilt at once, after all fields are in, so the matrices match the rectangle from the
    // start: 0, 0, 640, 480 looks at the centre (320, 240).
    camera->RebuildMatrices();
    RValue_SetNumber(result, camera->m_id);
}

void F_CameraDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (Start(result, "camera_destroy", argc, 1))
        g_CameraManager.DestroyCamera(KKGetInt32(args, 0));
}

// Takes effect at once: later drawing uses this camera's matrices, including any change still
// pending from the setters.
void F_CameraApply(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CCamera* camera = Camera(result, "camera_apply", argc, args, 1))
        camera->ApplyMatrices();
}

void F_CameraGetActive(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    RValue_SetNumber(result, camera != nullptr ? camera->m_id : -1);
}

// The stored id is looked up and not returned directly, so a default that no longer exists gives
// -1.
void F_CameraGetDefault(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    const CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraId);
    RValue_SetNumber(result, camera != nullptr ? camera->m_id : -1);
}

// An id that no camera has leaves the old default in place. The result is not written at all.
void F_CameraSetDefault(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1)
        return;
    if (const CCamera* camera = g_CameraManager.GetCamera(KKGetInt32(args, 0)))
        g_DefaultCameraId = camera->m_id;
}

// The matrix stays until the next rebuild: changing the position, size or angle, or following a
// target, replaces it.
void F_CameraSetViewMat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetMat<true>(result, argc, args);
}

// Also decides the projection kind for later rebuilds: entry 11 at zero means orthographic,
// anything else perspective.
void F_CameraSetProjMat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetMat<false>(result, argc, args);
}

// While an update script is set, the camera no longer follows its target by itself.
void F_CameraSetUpdateScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetScript<&CCamera::SetUpdateScript>(result, argc, args, "camera_set_update_script");
}

void F_CameraSetBeginScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetScript<&CCamera::SetBeginScript>(result, argc, args, "camera_set_begin_script");
}

void F_CameraSetEndScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetScript<&CCamera::SetEndScript>(result, argc, args, "camera_set_end_script");
}

// Several setters in a row cost one rebuild, done when the matrices are next needed.
void F_CameraSetViewPos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetPair<&CCamera::m_viewX, &CCamera::m_viewY, true>(result, argc, args, "camera_set_view_pos");
}

// The position is the top-left corner and stays put, so the centre moves: going from 640 x 480 to
// 320 x 240 at (0, 0) shifts it from (320, 240) to (160, 120).
void F_CameraSetViewSize(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetPair<&CCamera::m_viewWidth, &CCamera::m_viewHeight, true>(result, argc, args, "camera_set_view_size");
}

// Limits apply per axis and per update: negative is unlimited, 0 stops the follow on that axis.
void F_CameraSetViewSpeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetPair<&CCamera::m_speedX, &CCamera::m_speedY, false>(result, argc, args, "camera_set_view_speed");
}

// A border of half the view size or more keeps the target centred on that axis.
void F_CameraSetViewBorder(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetPair<&CCamera::m_borderX, &CCamera::m_borderY, false>(result, argc, args, "camera_set_view_border");
}

// Degrees are stored unreduced, so 370 reads back as 370.
void F_CameraSetViewAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CCamera* camera = Camera(result, "camera_set_view_angle", argc, args, 2)) {
        camera->m_angle = KKGetFloat(args, 1);
        camera->MarkDirty();
    }
}

// The target is not checked here; it is looked up at each update, so it may name an instance that
// does not exist yet. A negative value ends the follow.
void F_CameraSetViewTarget(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CCamera* camera = Camera(result, "camera_set_view_target", argc, args, 2))
        camera->m_target = KKGetInt32(args, 1);
}

void F_CameraGetViewMat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GetMat<true>(result, argc, args);
}

void F_CameraGetProjMat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GetMat<false>(result, argc, args);
}

void F_CameraGetUpdateScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GetScript<&CCamera::m_updateScript>(result, argc, args, "camera_get_update_script");
}

void F_CameraGetBeginScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GetScript<&CCamera::m_beginScript>(result, argc, args, "camera_get_begin_script");
}

void F_CameraGetEndScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GetScript<&CCamera::m_endScript>(result, argc, args, "camera_get_end_script");
}

// Each use makes one built-in around GetField; the field is a template argument, so a misspelt
// name fails to compile.
#define CAMERA_FIELD_GETTER(function, field, name)                                                                     \
    void function(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)                                  \
    {                                                                                                                  \
        GetField<&CCamera::field>(result, argc, args, name);                                                           \
    }
// These return the last values set or reached by the follow, even while the camera is still dirty.
CAMERA_FIELD_GETTER(F_CameraGetViewX, m_viewX, "camera_get_view_x")
CAMERA_FIELD_GETTER(F_CameraGetViewY, m_viewY, "camera_get_view_y")
CAMERA_FIELD_GETTER(F_CameraGetViewWidth, m_viewWidth, "camera_get_view_width")
CAMERA_FIELD_GETTER(F_CameraGetViewHeight, m_viewHeight, "camera_get_view_height")
CAMERA_FIELD_GETTER(F_CameraGetViewSpeedX, m_speedX, "camera_get_view_speed_x")
CAMERA_FIELD_GETTER(F_CameraGetViewSpeedY, m_speedY, "camera_get_view_speed_y")
CAMERA_FIELD_GETTER(F_CameraGetViewBorderX, m_borderX, "camera_get_view_border_x")
CAMERA_FIELD_GETTER(F_CameraGetViewBorderY, m_borderY, "camera_get_view_border_y")
CAMERA_FIELD_GETTER(F_CameraGetViewAngle, m_angle, "camera_get_view_angle")
#undef CAMERA_FIELD_GETTER

void F_CameraGetViewTarget(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CCamera* camera = Camera(result, "camera_get_view_target", argc, args, 1);
    if (camera == nullptr)
        return;
    // A negative target means none and is returned as a plain number; 0 and above become a
    // reference.
    if (camera->m_target < 0)
        RValue_SetNumber(result, camera->m_target);
    else
        Instance_MakeReference(result, camera->m_target);
}

// Makes a getter and a setter for one view variable. Neither counts its arguments: the getter
// reads the view index, the setter the index and then the value.
#define VIEW_ACCESSORS(suffix, variable)                                                                               \
    void F_ViewGet##suffix(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)                         \
    {                                                                                                                  \
        ViewGet(variable, result, self, args);                                                                         \
    }                                                                                                                  \
    void F_ViewSet##suffix(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)                                \
    {                                                                                                                  \
        ViewSet(variable, self, args);                                                                                 \
    }
// The strings have to match the names in the built-in variable table; a mismatch compiles but
// turns both functions into no-ops.
VIEW_ACCESSORS(Camera, "view_camera")
VIEW_ACCESSORS(Visible, "view_visible")
VIEW_ACCESSORS(Xport, "view_xport")
VIEW_ACCESSORS(Yport, "view_yport")
VIEW_ACCESSORS(Wport, "view_wport")
VIEW_ACCESSORS(Hport, "view_hport")
VIEW_ACCESSORS(SurfaceId, "view_surface_id")
#undef VIEW_ACCESSORS
