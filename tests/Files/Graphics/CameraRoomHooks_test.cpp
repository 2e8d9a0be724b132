// What rooms ask of the cameras: a camera per view of a loaded room, a temporary copy per view of a
// running copy, cameras kept past room end; and no camera at all while the hooks are not set.

#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Room/Room_CameraHooks.h"
#include "Files/Room/Room_Class.h"

#include <gtest/gtest.h>

namespace {
class CameraRoomHooks : public testing::Test {
protected:
    void SetUp() override { g_CameraManager.Reset(); }
    void TearDown() override
    {
        Camera_InstallRoomHooks();
        g_CameraManager.Reset();
    }

    static RoomView View()
    {
        RoomView view{};
        view.xview = 10, view.yview = 20, view.wview = 320, view.hview = 240;
        view.hborder = 32, view.vborder = 16, view.hspeed = 4, view.vspeed = -1;
        view.object = 5;
        return view;
    }
};

TEST_F(CameraRoomHooks, AViewMakesACameraThatACopyClonesAndAScriptRoomKeeps)
{
    ASSERT_TRUE(Camera_RoomHooksInstalled());
    const int32_t id = Room_CameraFromView(View());
    const CCamera* camera = g_CameraManager.GetCamera(id);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->m_viewX, 10);
    EXPECT_EQ(camera->m_viewHeight, 240);
    EXPECT_EQ(camera->m_borderX, 32);
    EXPECT_EQ(camera->m_speedY, -1);
    EXPECT_EQ(camera->m_target, 5);

    const int32_t cloneId = Room_CloneCamera(id);
    const CCamera* clone = g_CameraManager.GetCamera(cloneId);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(cloneId, id);
    EXPECT_EQ(clone->m_viewWidth, 320);
    EXPECT_TRUE(clone->m_temporary);
    Room_KeepCamera(cloneId);
    EXPECT_FALSE(clone->m_temporary);

    EXPECT_EQ(Room_CloneCamera(cloneId + 100), -1) << "no camera of that id";
    Room_KeepCamera(cloneId + 100);
}

TEST_F(CameraRoomHooks, WithoutHooksViewsHaveNoCamera)
{
    g_RoomCameraHooks = RoomCameraHooks{};
    EXPECT_FALSE(Camera_RoomHooksInstalled());
    EXPECT_EQ(Room_CameraFromView(View()), -1);
    EXPECT_EQ(Room_CloneCamera(0), -1);
    Room_KeepCamera(0);
    Room_CamerasSearchFrom(0);
    EXPECT_EQ(g_CameraManager.GetCamera(0), nullptr);
}
} // namespace
