// The cameras block of the saved-game stream: the table's capacity, then per slot a presence flag
// and the camera record (id, six matrices, the rectangle, speeds, borders and angle, target, three
// scripts as numbers, the 2D and dirty flags). A load reads the whole block before it replaces the
// cameras; method scripts come back as -1.

#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Object/Object_Instance.h"

#include <memory>
#include <vector>

namespace {
// The smallest camera record: id, 96 matrix values, 9 reals, target, 3 scripts, 2 flags.
constexpr int32_t CAMERA_RECORD_BYTES = 4 * (1 + 6 * 16 + 9 + 1 + 3 + 2);

// WriteNumber returns 0 on success, which the write helpers turn into true.
bool WriteInt(IBuffer* stream, int32_t value)
{
    return stream->WriteNumber(BUFFER_S32, value) == 0;
}

bool WriteReal(IBuffer* stream, float value)
{
    return stream->WriteNumber(BUFFER_F32, value) == 0;
}

bool WriteMatrix(IBuffer* stream, const Matrix& m)
{
    for (float value : m.m)
        if (!WriteReal(stream, value))
            return false;
    return true;
}

// The record has room for a number only, so a script held as an object is written as -1 and its
// link is not saved.
int32_t SavedScript(const RValue& script)
{
    return RValue_Kind(script) == KIND_OBJECT ? -1 : RValue_ToInt32(&script);
}

bool ReadMatrix(IBuffer* stream, Matrix* m, SavedError* error)
{
    for (float& value : m->m)
        if (!Saved_ReadFloat(stream, &value, error))
            return false;
    return true;
}

// Reads through a local, so a failed read leaves the script value as it was.
bool ReadScript(IBuffer* stream, RValue* script, SavedError* error)
{
    int32_t value = 0;
    if (!Saved_ReadInt32(stream, &value, error))
        return false;
    RValue_SetNumber(script, value);
    return true;
}

bool ReadFlag(IBuffer* stream, bool* flag, SavedError* error)
{
    int32_t value = 0;
    if (!Saved_ReadInt32(stream, &value, error))
        return false;
    *flag = value != 0;
    return true;
}

// Owns the cameras read from the stream until Commit hands them to the manager. A block dropped
// without a commit frees them and leaves the live cameras untouched.
class CameraBlock final : public SavedBlock {
public:
    explicit CameraBlock(std::vector<std::unique_ptr<CCamera>> cameras) : m_cameras(std::move(cameras)) {}
    void Commit() override
    {
        // Empties the table first, so that no camera from before the load remains beside the
        // loaded ones.
        g_CameraManager.DestroyAll();
        for (auto& camera : m_cameras) {
            // Read before the call: the order in which arguments are evaluated is not fixed, and
            // release() leaves camera null.
            const int32_t id = camera->m_id;
            g_CameraManager.AddCamera(camera.release(), id);
        }
        // DestroyAll emptied the view slots and AddCamera does not fill them, so they are looked
        // up again once the whole table is in place.
        g_CameraManager.UpdateViewSlots();
    }

private:
    std::vector<std::unique_ptr<CCamera>> m_cameras;
};

bool WriteCameras(IBuffer* stream)
{
    return g_CameraManager.Serialise(stream);
}

// Builds the cameras apart from the manager's table. Each failure returns null, and the cameras
// read so far are freed with the local vector.
SavedBlockPtr ReadCameras(IBuffer* stream, SavedError* error)
{
    int32_t capacity = 0;
    // Even an empty slot has its four-byte presence flag, hence the 4.
    if (!Saved_ReadCount(stream, 4, INT32_MAX, "camera slots", &capacity, error))
        return nullptr;
    std::vector<std::unique_ptr<CCamera>> cameras;
    std::vector<bool> taken(static_cast<size_t>(capacity), false);
    for (int32_t slot = 0; slot < capacity; ++slot) {
        int32_t present = 0;
        if (!Saved_ReadInt32(stream, &present, error))
            return nullptr;
        if (present == 0)
            continue;
        // The constant comes to 4 * 112 = 448 bytes, so a record cut short is refused, with its
        // slot number, before a camera is made.
        if (Saved_BytesLeft(stream) < CAMERA_RECORD_BYTES) {
            error->Fail("the saved data ends early in camera slot %d", slot);
            return nullptr;
        }
        auto camera = std::make_unique<CCamera>();
        if (!camera->Deserialise(stream, error))
            return nullptr;
        // Ids are slots of the saved table: one outside it, or given twice, is a damaged block.
        const int32_t id = camera->m_id;
        // The range tests come first because they guard the index into taken. With a capacity of
        // 4, id 4 is refused, and so is a second camera with id 2. An id may differ from the slot
        // it was read from, as Commit places cameras by id.
        if (id < 0 || id >= capacity || taken[static_cast<size_t>(id)]) {
            error->Fail("camera slot %d holds the id %d of no free slot among %d", slot, id, capacity);
            return nullptr;
        }
        taken[static_cast<size_t>(id)] = true;
        cameras.push_back(std::move(camera));
    }
    return std::make_unique<CameraBlock>(std::move(cameras));
}

// Fetches the pointer on each call, so the collector gets the present instance, or null after
// RoomEnd has let it go.
KKObjectBase* CameraScriptSelf()
{
    return g_CameraManager.m_pScriptInstance;
}
} // namespace

// The record carries no field tags: order and types must match Deserialise exactly, and a field
// added here also changes CAMERA_RECORD_BYTES.
bool CCamera::Serialise(IBuffer* stream) const
{
    if (!WriteInt(stream, m_id))
        return false;
    for (const Matrix* m :
         {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView, &m_invViewProjection})
        if (!WriteMatrix(stream, *m))
            return false;
    for (float value : {m_viewX, m_viewY, m_viewWidth, m_viewHeight, m_speedX, m_speedY, m_borderX, m_borderY, m_angle})
        if (!WriteReal(stream, value))
            return false;
    return WriteInt(stream, m_target) && WriteInt(stream, SavedScript(m_beginScript)) &&
           WriteInt(stream, SavedScript(m_endScript)) && WriteInt(stream, SavedScript(m_updateScript)) &&
           WriteInt(stream, m_is2D ? 1 : 0) && WriteInt(stream, m_dirty ? 1 : 0);
}

// Reads straight into the members, so a failure leaves the camera half filled; ReadCameras then
// discards it.
bool CCamera::Deserialise(IBuffer* stream, SavedError* error)
{
    if (!Saved_ReadInt32(stream, &m_id, error))
        return false;
    for (Matrix* m : {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView, &m_invViewProjection})
        if (!ReadMatrix(stream, m, error))
            return false;
    for (float* value :
         {&m_viewX, &m_viewY, &m_viewWidth, &m_viewHeight, &m_speedX, &m_speedY, &m_borderX, &m_borderY, &m_angle})
        if (!Saved_ReadFloat(stream, value, error))
            return false;
    // The && chain reads from left to right and stops at the first failure, which keeps the stream
    // order.
    return Saved_ReadInt32(stream, &m_target, error) && ReadScript(stream, &m_beginScript, error) &&
           ReadScript(stream, &m_endScript, error) && ReadScript(stream, &m_updateScript, error) &&
           ReadFlag(stream, &m_is2D, error) && ReadFlag(stream, &m_dirty, error);
}

// Empty slots are written too, as a flag of 0. A table of 4 with two cameras takes 4 + 4 * 4 + 2 *
// 448 = 916 bytes.
bool CCameraManager::Serialise(IBuffer* stream) const
{
    if (!WriteInt(stream, GetCapacity()))
        return false;
    for (const auto& camera : m_cameras) {
        if (!WriteInt(stream, camera != nullptr ? 1 : 0))
            return false;
        if (camera != nullptr && !camera->Serialise(stream))
            return false;
    }
    return true;
}

void Camera_InstallHooks()
{
    g_SaveGameHooks.writeCameras = WriteCameras;
    g_SaveGameHooks.readCameras = ReadCameras;
    g_GCEngineHooks.cameraScriptSelf = CameraScriptSelf;
}
