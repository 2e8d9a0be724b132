#pragma once
// The camera manager: the table of cameras (slot index = camera id), the nine view slots (the
// default camera and the cameras of the current room's eight views), the active camera that
// drawing goes through, and the hidden instance that camera scripts run with.

#include <cstdint>
#include <memory>
#include <vector>

class CCamera;
class CInstance;
class IBuffer;
struct RoomView;
struct SavedError;

class CCameraManager {
public:
    CCameraManager();
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    CCamera* CreateCamera();
    // Places a camera the caller made; the manager owns it from here. Id -1 places it as
    // CreateCamera does; an id at or above the capacity grows the table; a camera already at the id
    // is destroyed first.
    void AddCamera(CCamera* camera, int32_t id);
    CCamera* GetCamera(int32_t id);
    int32_t FindCameraIndex(int32_t id);
    void DestroyCamera(int32_t id);
    CCamera* CloneCamera(int32_t id);
    CCamera* CreateCameraFromView(const RoomView* view);
    CCamera* GetActiveCamera() const { return m_pActiveCamera; }
    void SetActiveCamera(int32_t id);
    void UpdateViewSlots();
    void RoomStart();
    void RoomEnd();
    // Destroys every camera; the active camera and the view slots are emptied.
    void DestroyAll();
    // DestroyAll, and the script instance released; placement starts again from slot 0.
    void Reset();
    // Cameras are placed from here on (the room cameras of the game file lie below).
    void SetSearchStart(int32_t slot) { m_searchStart = slot; }
    int32_t GetCapacity() const { return static_cast<int32_t>(m_cameras.size()); }
    CCamera* GetSlot(int32_t slot) const { return m_cameras[static_cast<size_t>(slot)].get(); }
    CCamera* GetViewSlot(int32_t slot) const { return m_viewSlots[slot]; }

    // The cameras block of the saved-game stream.
    bool Serialise(IBuffer* stream) const;

    CCamera* m_pActiveCamera = nullptr;
    CInstance* m_pScriptInstance = nullptr;

private:
    int32_t FreeSlot();
    void ReleaseScriptInstance();

    std::vector<std::unique_ptr<CCamera>> m_cameras;
    CCamera* m_viewSlots[9] = {};
    int32_t m_searchStart = 0;
    int32_t m_cachedIndex = -1;
};

extern CCameraManager g_CameraManager;
// The camera that views-off drawing and view-rectangle set-ups use; -1 for none.
extern int32_t g_DefaultCameraId;
// The camera whose script is running; -1 outside camera scripts.
extern int32_t g_CurrentCameraId;

// The game-file loader of a layer-format game: a fresh manager and its default camera.
void Room_CreateDefaultViewCamera();
// The cameras' entries of the saved-game stream and their script instance as a collector root.
void Camera_InstallHooks();
// What rooms ask of the cameras (start-up); true when those entries are the cameras' own.
void Camera_InstallRoomHooks();
bool Camera_RoomHooksInstalled();
