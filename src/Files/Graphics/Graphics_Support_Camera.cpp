/*
 * Builds a camera's matrices from its view rectangle, moves that rectangle after a target, and
 * hands the result to the device. A changed rectangle reaches the matrices only through a rebuild,
 * which uses the two matrix setters so that products and inverses stay in step. Update runs the
 * update script or else the follow, and ApplyMatrices refreshes a dirty camera before sending it.
 * Methods held as scripts are marked through a proxy registered with the collector, which has to
 * be detached before the camera goes away.
 */
#include "Files/Graphics/Graphics_Support_Camera.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_Marks.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Call.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Script/Script_Perform.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float TWO_PI = 6.2831855f;
constexpr int32_t FIRST_INSTANCE_ID = 100000;

Matrix Identity()
{
    Matrix m;
    Matrix::SetIdentity(m);
    return m;
}

// Look-at view centred on (cx, cy) from eyeZ, the up vector turned by minus the angle.
Matrix CentredLookAt(float cx, float cy, float eyeZ, float angle)
{
    const float a = -angle * DEGREES_TO_RADIANS;
    const float eye[3] = {cx, cy, eyeZ}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix view;
    Matrix::LookAt(view, eye, target, up);
    return view;
}

// The first followable instance of the target: an instance id, or an object's first instance that
// is neither destroyed, deactivated nor at the end of its life.
CInstance* FindTarget(int32_t target)
{
    if (target >= FIRST_INSTANCE_ID) {
        auto* instance = static_cast<CInstance*>(Instance_FindByID(target));
        return instance != nullptr && (instance->m_instanceFlags & INSTANCE_SKIP_MASK) == 0 ? instance : nullptr;
    }
    const CObject* object = Object_Data(target);
    if (object == nullptr)
        return nullptr;
    for (auto* node = object->m_instances.Head(); node != nullptr; node = node->next)
        if ((node->value->m_instanceFlags & INSTANCE_SKIP_MASK) == 0)
            return node->value;
    return nullptr;
}

// One axis of the follow: the new view start for target t, view start s, size w, border b.
float FollowAxis(float t, float s, float w, float b)
{
    // Borders that meet or overlap leave no free zone, so the target is centred. Otherwise the
    // view moves just enough: t 500, s 0, w 320, b 32 gives 500 + 32 - 320 = 212.
    if (2 * b >= w)
        return t - w / 2;
    if (s > t - b)
        return t - b;
    if (t + b > s + w)
        return t + b - w;
    return s;
}

// The room's far edge is applied last and wins over 0: a view 320 wide in a room 200 wide starts
// at -120.
float ClampAxis(float n, float w, const int32_t* roomSize)
{
    n = std::max(0.0f, n);
    if (roomSize != nullptr && n + w > static_cast<float>(*roomSize))
        n = static_cast<float>(*roomSize) - w;
    return n;
}

// Moves from s towards n by at most speed: 100 to 130 at speed 8 gives 108. A negative speed jumps
// straight to n, and 0 holds the view still.
float LimitSpeed(float s, float n, float speed)
{
    if (speed < 0)
        return n;
    if (s > n && s - n > speed)
        return s - speed;
    if (n > s && n - s > speed)
        return s + speed;
    return n;
}

// The image of clip-space point (px, py, 0, 1) under m, as a 3-vector.
void ClipToRoom(const Matrix& m, float px, float py, float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = px * m.m[c] + py * m.m[4 + c] + m.m[12 + c];
}

// Also leaves a - b in d, which ApplyMatrices reads for the angle.
float Length(const float a[3], const float b[3], float d[3])
{
    for (int c = 0; c < 3; ++c)
        d[c] = a[c] - b[c];
    const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return squared > 0 ? std::sqrt(squared) : 0.0f;
}

// The number -1 means no script; RunScript tests for it.
void InitScript(RValue* script)
{
    script->val = -1.0;
    script->flags = 0;
    script->kind = KIND_NUMBER;
}
} // namespace

// Being a global reference makes the proxy a root, so it lives until Detach even though no script
// value refers to it.
Camera_GCProxy::Camera_GCProxy(CCamera* camera) : KKObjectBase(0, KIND_UNSET), m_pCamera(camera)
{
    m_objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    AddGlobalObjectReference(this);
}

// A false from the base ends the marking here. The camera pointer is null between Detach and the
// proxy's collection, when there is nothing left to mark.
bool Camera_GCProxy::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    if (m_pCamera != nullptr) {
        GC_MarkRValue(&m_pCamera->m_beginScript);
        GC_MarkRValue(&m_pCamera->m_endScript);
        GC_MarkRValue(&m_pCamera->m_updateScript);
    }
    return true;
}

void Camera_GCProxy::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void Camera_GCProxy::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

void Camera_GCProxy::Detach()
{
    m_pCamera = nullptr;
    RemoveGlobalObjectReference(this);
}

CCamera::CCamera()
    : m_projection(Identity()), m_view(Identity()), m_viewProjection(Identity()), m_invProjection(Identity()),
      m_invView(Identity()), m_invViewProjection(Identity())
{
    InitScript(&m_beginScript);
    InitScript(&m_endScript);
    InitScript(&m_updateScript);
}

CCamera::~CCamera()
{
    ReleaseScripts();
}

// Points are row vectors, so the view comes first in the product. A product without an inverse,
// such as one from a view of zero width, leaves the identity as its inverse.
void CCamera::RecomputeProducts()
{
    Matrix::Multiply(m_viewProjection, m_view, m_projection);
    if (!Matrix::Invert(m_invViewProjection, m_viewProjection))
        Matrix::SetIdentity(m_invViewProjection);
    UpdateIs2D();
}

void CCamera::SetViewMat(const Matrix& view)
{
    m_view = view;
    if (!Matrix::Invert(m_invView, view))
        Matrix::SetIdentity(m_invView);
    RecomputeProducts();
}

void CCamera::SetProjMat(const Matrix& projection)
{
    m_projection = projection;
    if (!Matrix::Invert(m_invProjection, projection))
        Matrix::SetIdentity(m_invProjection);
    RecomputeProducts();
}

void CCamera::UpdateIs2D()
{
    const float* p = m_projection.m;
    const float* v = m_view.m;
    m_is2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 &&
             v[6] == 0;
}

// The eye sits 16000 in front of the room plane and the range is 32000 deep, so depth 0 falls in
// the middle. SetViewMat still multiplies with the old projection; the products are right only
// after SetProjMat.
void CCamera::BuildOrthoMatrices(float cx, float cy)
{
    Matrix projection;
    Matrix::SetOrtho(projection, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
    SetViewMat(CentredLookAt(cx, cy, -16000.0f, m_angle));
    SetProjMat(projection);
    m_dirty = false;
}

// The eye is one view width from the room plane, so a frustum 1 wide at distance 1 spans exactly
// the view width there. A 640 x 480 view gives a height of -0.75; the test avoids dividing by a
// zero width.
void CCamera::BuildPerspectiveMatrices(float cx, float cy)
{
    Matrix projection;
    Matrix::SetPerspective(projection, 1.0f, m_viewWidth != 0.0f ? -m_viewHeight / m_viewWidth : 0.0f, 1.0f, 32000.0f);
    SetViewMat(CentredLookAt(cx, cy, -m_viewWidth, m_angle));
    SetProjMat(projection);
    m_dirty = false;
}

// The kind of projection is kept, being read from the current matrix, but matrices set by hand are
// replaced by ones made from the rectangle.
void CCamera::RebuildMatrices()
{
    const float cx = m_viewX + m_viewWidth * 0.5f, cy = m_viewY + m_viewHeight * 0.5f;
    if (IsOrthographic())
        BuildOrthoMatrices(cx, cy);
    else
        BuildPerspectiveMatrices(cx, cy);
}

void CCamera::Update()
{
    // RunScript returns true when a script is set, so an update script replaces the follow
    // altogether.
    if (!RunScript(&m_updateScript) && m_target >= 0) {
        if (CInstance* instance = FindTarget(m_target)) {
            if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
                instance->Compute_BoundingBox(true);
            const float tx = std::floor(instance->m_x), ty = std::floor(instance->m_y);
            const CRoom* room = Run_CurrentRoom;
            float nx = FollowAxis(tx, m_viewX, m_viewWidth, m_borderX);
            float ny = FollowAxis(ty, m_viewY, m_viewHeight, m_borderY);
            // The clamp comes before the speed limit, so a view outside the room returns at its
            // set speed instead of jumping back.
            nx = ClampAxis(nx, m_viewWidth, room != nullptr ? &room->m_width : nullptr);
            ny = ClampAxis(ny, m_viewHeight, room != nullptr ? &room->m_height : nullptr);
            m_viewX = LimitSpeed(m_viewX, nx, m_speedX);
            m_viewY = LimitSpeed(m_viewY, ny, m_speedY);
            RebuildMatrices();
        }
    }
    // Covers the paths without a follow, such as an update script that moved the view; after a
    // follow the flag is already clear.
    UpdateIfDirty();
}

// Multiplying by the flip on the right negates the y output only; m_projection itself stays
// unflipped.
Matrix CCamera::DeviceProjection() const
{
    Matrix flip = Identity();
    flip.m[5] = -1.0f;
    return m_projection * flip;
}

void CCamera::ApplyMatrices()
{
    UpdateIfDirty();
    // The area is recovered from the matrices and not from the rectangle, so matrices set by a
    // script count too. The middles of the four clip edges are taken back to the room, and their
    // distances give width and height.
    if (IsOrthographic()) {
        float left[3], right[3], top[3], bottom[3], d[3];
        ClipToRoom(m_invViewProjection, -1.0f, 0.0f, left);
        ClipToRoom(m_invViewProjection, 1.0f, 0.0f, right);
        ClipToRoom(m_invViewProjection, 0.0f, -1.0f, bottom);
        ClipToRoom(m_invViewProjection, 0.0f, 1.0f, top);
        const float width = Length(right, left, d);
        const float height = Length(top, bottom, d);
        float angle = 0.0f;
        if (height > 0) {
            // Here d runs from bottom to top, as the second Length call overwrote the first.
            // Rounding could push the ratio past 1, where acos gives NaN, hence the clamp. acos
            // covers only half a turn, so the sign of x picks the other half: d / height of (-1,
            // 0) gives 270 degrees.
            angle = std::acos(std::min(1.0f, std::max(-1.0f, d[1] / height)));
            if (d[0] / height < 0)
                angle = TWO_PI - angle;
        }
        GR_SetViewArea(m_invView.m[12] - width * 0.5f, m_invView.m[13] - height * 0.5f, width, height,
                       angle / TWO_PI * 360.0f);
    } else if (const CRoom* room = Run_CurrentRoom) {
        GR_SetViewArea(0, 0, static_cast<float>(room->m_width), static_cast<float>(room->m_height), 0);
    } else {
        GR_SetViewArea(0, 0, 1, 1, 0);
    }
    const Matrix projection = DeviceProjection();
    GR_D3D_SetMatrices(nullptr, &m_view, &projection);
    g_OrthographicView = IsOrthographic();
}

bool CCamera::RunScript(RValue* script)
{
    // The current camera is this one while the script runs, and the caller's again after it, also
    // when the script raises an error.
    struct CurrentCamera {
        int32_t saved = g_CurrentCameraId;
        ~CurrentCamera() { g_CurrentCameraId = saved; }
    } current;
    // Methods are tested by kind first, so that only other values are converted to a number.
    if (RValue_Kind(*script) != KIND_OBJECT && RValue_ToInt32(script) == -1)
        return false;
    g_CurrentCameraId = m_id;
    KKObjectBase* self = g_CameraManager.m_pScriptInstance;
    RValue result{};
    result.kind = KIND_UNDEFINED;
    if (RValue_Kind(*script) == KIND_OBJECT) {
        RValue method = *script;
        KKCallMethod(self, self, &result, 0, &method, nullptr);
    } else if (self != nullptr) {
        Script_Perform(RValue_ToInt32(script), self, self, 0, &result, nullptr);
    }
    RValue_Free(&result);
    return true;
}

// Returns false, with the slot unchanged, when the reference check fails. The proxy is made for
// methods only, so cameras with numbered scripts have none.
bool CCamera::SetScript(RValue* slot, const RValue* value, const char* functionName)
{
    if (!Script_CheckReference(value, functionName))
        return false;
    if (RValue_Kind(*value) == KIND_OBJECT && m_pProxy == nullptr)
        m_pProxy = new Camera_GCProxy(this);
    RValue copy{};
    copy.kind = KIND_UNDEFINED;
    // The new value is copied before the old one is released, so a slot can be set to the value it
    // already holds.
    RValue_Copy(&copy, value);
    RValue_Free(slot);
    *slot = copy;
    // The proxy stands as the holder of the method, since the camera itself is not a collector
    // object.
    if (RValue_Kind(copy) == KIND_OBJECT)
        GCWriteBarrier(m_pProxy, copy.pObj);
    return true;
}

// The proxy is left to the collector and not deleted here; storing a method later makes a new one.
void CCamera::ReleaseScripts()
{
    if (m_pProxy != nullptr) {
        m_pProxy->Detach();
        m_pProxy = nullptr;
    }
    RValue_SetUndefined(&m_beginScript);
    RValue_SetUndefined(&m_endScript);
    RValue_SetUndefined(&m_updateScript);
}

void CCamera::CopyView(const CCamera& source)
{
    m_projection = source.m_projection;
    m_view = source.m_view;
    m_viewProjection = source.m_viewProjection;
    m_invProjection = source.m_invProjection;
    m_invView = source.m_invView;
    m_invViewProjection = source.m_invViewProjection;
    m_viewX = source.m_viewX, m_viewY = source.m_viewY;
    m_viewWidth = source.m_viewWidth, m_viewHeight = source.m_viewHeight;
    m_speedX = source.m_speedX, m_speedY = source.m_speedY;
    m_borderX = source.m_borderX, m_borderY = source.m_borderY;
    m_angle = source.m_angle;
}
