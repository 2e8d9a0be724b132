/*
 * Owns the cameras in a growable table and finds them by id, with raw pointers into that table for
 * the room's views and the active camera. Creation and lookup share one cached index, so repeated
 * requests for the same camera skip the scan. The view slots and the active pointer own nothing,
 * so a camera's destruction clears them before its memory goes. RoomStart makes the script
 * instance and fills the view slots; RoomEnd undoes both and drops the temporary cameras not
 * marked to be kept.
 */
#include "Files/Graphics/Graphics_Support_CameraManager.h"

#include "Files/Code/GC_Collector.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"

#include <algorithm>

CCameraManager g_CameraManager;
int32_t g_DefaultCameraId = -1;
int32_t g_CurrentCameraId = -1;

CCameraManager::CCameraManager() : m_cameras(1) {}

CCameraManager::~CCameraManager()
{
    // The process ends: the script instance goes with the collector's tables.
    m_pScriptInstance = nullptr;
}

// Takes the first empty slot from the search start up. With none left the table doubles and the
// first new slot is returned: a full table of 4 becomes 8 and yields 4.
int32_t CCameraManager::FreeSlot()
{
    for (size_t slot = static_cast<size_t>(std::max(m_searchStart, 0)); slot < m_cameras.size(); ++slot)
        if (m_cameras[slot] == nullptr)
            return static_cast<int32_t>(slot);
    const size_t first = m_cameras.size();
    // The first + 1 matters only for an empty table, where doubling would leave the size at 0.
    m_cameras.resize(std::max<size_t>(first * 2, first + 1));
    return static_cast<int32_t>(first);
}

CCamera* CCameraManager::CreateCamera()
{
    const int32_t slot = FreeSlot();
    // Taken after FreeSlot, whose resize would leave an earlier reference dangling.
    auto& entry = m_cameras[static_cast<size_t>(slot)];
    entry = std::make_unique<CCamera>();
    entry->m_id = slot;
    m_cachedIndex = slot;
    return entry.get();
}

void CCameraManager::AddCamera(CCamera* camera, int32_t id)
{
    if (camera == nullptr)
        return;
    if (id < 0) {
        id = FreeSlot();
    } else {
        const size_t capacity = m_cameras.size();
        // With a capacity of 8, id 10 is below 16 and grows the table to 16, while id 40 grows it
        // to 56.
        if (static_cast<size_t>(id) >= capacity)
            m_cameras.resize(static_cast<size_t>(id) < 2 * capacity ? 2 * capacity : static_cast<size_t>(id) + 16);
        if (m_cameras[static_cast<size_t>(id)] != nullptr)
            DestroyCamera(id);
    }
    // The lookups compare m_id, so it must agree with the slot the camera goes into.
    camera->m_id = id;
    // The view slots are not refreshed here: when a room view names this id, UpdateViewSlots has
    // to follow, as it does after a load.
    m_cameras[static_cast<size_t>(id)].reset(camera);
}

// Tries the cached index, then the view slots, then the whole table. A hit in the view slots
// leaves the cached index as it was; the scan moves it.
CCamera* CCameraManager::GetCamera(int32_t id)
{
    if (m_cachedIndex >= 0 && static_cast<size_t>(m_cachedIndex) < m_cameras.size()) {
        CCamera* cached = m_cameras[static_cast<size_t>(m_cachedIndex)].get();
        if (cached != nullptr && cached->m_id == id)
            return cached;
    }
    for (CCamera* slot : m_viewSlots)
        if (slot != nullptr && slot->m_id == id)
            return slot;
    const int32_t index = FindCameraIndex(id);
    return index >= 0 ? m_cameras[static_cast<size_t>(index)].get() : nullptr;
}

int32_t CCameraManager::FindCameraIndex(int32_t id)
{
    if (id == -1)
        return -1;
    if (m_cachedIndex >= 0 && static_cast<size_t>(m_cachedIndex) < m_cameras.size()) {
        const CCamera* cached = m_cameras[static_cast<size_t>(m_cachedIndex)].get();
        if (cached != nullptr && cached->m_id == id)
            return m_cachedIndex;
    }
    for (size_t slot = 0; slot < m_cameras.size(); ++slot)
        if (m_cameras[slot] != nullptr && m_cameras[slot]->m_id == id) {
            m_cachedIndex = static_cast<int32_t>(slot);
            return m_cachedIndex;
        }
    return -1;
}

void CCameraManager::DestroyCamera(int32_t id)
{
    const int32_t index = FindCameraIndex(id);
    if (index < 0)
        return;
    auto& entry = m_cameras[static_cast<size_t>(index)];
    // These comparisons need the old pointer, so they come before the reset that frees the camera
    // and nulls the entry.
    if (m_pActiveCamera == entry.get())
        m_pActiveCamera = nullptr;
    for (CCamera*& slot : m_viewSlots)
        if (slot == entry.get())
            slot = nullptr;
    entry.reset();
    if (m_cachedIndex == index)
        m_cachedIndex = -1;
    UpdateViewSlots();
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    CCamera* source = GetCamera(id);
    if (source == nullptr)
        return nullptr;
    // This may resize the table, but source stays valid: the vector moves the owning pointers, not
    // the cameras themselves.
    CCamera* clone = CreateCamera();
    clone->m_viewX = source->m_viewX, clone->m_viewY = source->m_viewY;
    clone->m_viewWidth = source->m_viewWidth, clone->m_viewHeight = source->m_viewHeight;
    clone->m_speedX = source->m_speedX, clone->m_speedY = source->m_speedY;
    clone->m_borderX = source->m_borderX, clone->m_borderY = source->m_borderY;
    clone->m_angle = source->m_angle;
    clone->m_target = source->m_target;
    clone->SetBeginScript(&source->m_beginScript);
    clone->SetEndScript(&source->m_endScript);
    clone->SetUpdateScript(&source->m_updateScript);
    clone->SetViewMat(source->m_view);
    clone->SetProjMat(source->m_projection);
    // The copy is temporary whatever the source was, so RoomEnd destroys it unless the keep flag
    // copied below is set.
    clone->m_temporary = true;
    clone->m_keep = source->m_keep;
    return clone;
}

CCamera* CCameraManager::CreateCameraFromView(const RoomView* view)
{
    if (view == nullptr)
        return nullptr;
    CCamera* camera = CreateCamera();
    camera->m_viewX = view->xview, camera->m_viewY = view->yview;
    camera->m_viewWidth = view->wview, camera->m_viewHeight = view->hview;
    camera->m_borderX = static_cast<float>(view->hborder), camera->m_borderY = static_cast<float>(view->vborder);
    camera->m_speedX = static_cast<float>(view->hspeed), camera->m_speedY = static_cast<float>(view->vspeed);
    camera->m_angle = 0.0f;
    camera->m_target = view->object;
    // The view gives its top-left corner and the matrices take the centre: xview 100 with wview
    // 640 gives 420.
    camera->BuildOrthoMatrices(view->xview + view->wview * 0.5f, view->yview + view->hview * 0.5f);
    return camera;
}

void CCameraManager::SetActiveCamera(int32_t id)
{
    // An id that no camera has leaves no camera active.
    m_pActiveCamera = GetCamera(id);
}

void CCameraManager::UpdateViewSlots()
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    // The slots themselves are searched by GetCamera: empty them first so a lookup goes to the table.
    for (CCamera*& slot : m_viewSlots)
        slot = nullptr;
    m_viewSlots[0] = g_DefaultCameraId != -1 ? GetCamera(g_DefaultCameraId) : nullptr;
    for (size_t v = 0; v < room->m_views.size(); ++v) {
        const int32_t id = room->m_views[v].cameraId;
        // View v goes to slot v + 1, since slot 0 is the default camera's; nine slots hold at most
        // eight views.
        m_viewSlots[v + 1] = id != -1 ? GetCamera(id) : nullptr;
    }
}

void CCameraManager::RoomStart()
{
    if (m_pScriptInstance == nullptr)
        m_pScriptInstance = new CInstance(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    UpdateViewSlots();
}

// While the collector runs, the instance is one of its objects (an incremental mark may still hold
// it): it is only let go here, and the collector frees it once nothing reaches it.
void CCameraManager::ReleaseScriptInstance()
{
    if (m_pScriptInstance != nullptr && !GC_IsEnabled())
        delete m_pScriptInstance;
    m_pScriptInstance = nullptr;
}

void CCameraManager::RoomEnd()
{
    ReleaseScriptInstance();
    // Cameras below the search start outlive the room. DestroyCamera empties an entry without
    // shrinking the table, so the loop may go on after it.
    for (size_t slot = static_cast<size_t>(std::max(m_searchStart, 0)); slot < m_cameras.size(); ++slot) {
        const CCamera* camera = m_cameras[slot].get();
        if (camera != nullptr && camera->m_temporary && !camera->m_keep)
            DestroyCamera(camera->m_id);
    }
    // Cleared after the loop, because each DestroyCamera above refills the slots from the current
    // room.
    for (CCamera*& slot : m_viewSlots)
        slot = nullptr;
}

void CCameraManager::DestroyAll()
{
    m_pActiveCamera = nullptr;
    for (CCamera*& slot : m_viewSlots)
        slot = nullptr;
    // The entries are emptied but the capacity stays, as do the search start and the script
    // instance.
    for (auto& entry : m_cameras)
        entry.reset();
    m_cachedIndex = -1;
}

void CCameraManager::Reset()
{
    DestroyAll();
    ReleaseScriptInstance();
    m_searchStart = 0;
}

void Room_CreateDefaultViewCamera()
{
    g_DefaultCameraId = g_CameraManager.CreateCamera()->m_id;
}
