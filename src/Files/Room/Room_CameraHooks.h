#pragma once
// What rooms need of the cameras, which drawing keeps above them: a camera for each view of a
// loaded room, one of its own for each view of a copy, and the cameras of a room made by script kept
// past room end. Start-up fills the entries (Camera_InstallRoomHooks); without them views have no
// camera (id -1).

#include <cstdint>

struct RoomView;

struct RoomCameraHooks {
    // A new camera set from the view; its id.
    int32_t (*createFromView)(const RoomView& view) = nullptr;
    // A temporary copy of the camera, for a running copy of a room; its id, -1 without a camera.
    int32_t (*clone)(int32_t id) = nullptr;
    // The camera stays at room end; nothing without a camera.
    void (*keep)(int32_t id) = nullptr;
    // Cameras made from now on take slots after this one.
    void (*searchFrom)(int32_t id) = nullptr;

    bool operator==(const RoomCameraHooks&) const = default;
};
extern RoomCameraHooks g_RoomCameraHooks;

// The same, through the hooks.
int32_t Room_CameraFromView(const RoomView& view);
int32_t Room_CloneCamera(int32_t id);
void Room_KeepCamera(int32_t id);
void Room_CamerasSearchFrom(int32_t id);
