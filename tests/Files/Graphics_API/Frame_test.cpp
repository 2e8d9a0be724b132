/*
 * Runs whole frames and device restarts on the recording device and checks what reaches it.
 * Submitted vertices wait in a batch until a flush or the end of the frame draws them, and the
 * frame's end presents only when asked. Stopping or losing the device must release everything made
 * on it, after which drawing has to work again on a started or newly made device. The last test
 * needs no device and checks the text of a failure report.
 */
#include "GraphicsFixture.h"

#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"

namespace {

using DeviceFrame = RecordingGraphics;

TEST_F(DeviceFrame, EndDrawsWhatIsPendingAndPresentsWhenAsked)
{
    uint64_t frame = GR_D3D_BatchFrameNumber();
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    GR_EndFrame(true);
    EXPECT_EQ(Device().draws.size(), 1u);
    EXPECT_EQ(Device().presents, 1u);
    // The batch frame number goes up by one at each frame end, whether or not the frame is
    // presented.
    EXPECT_EQ(GR_D3D_BatchFrameNumber(), frame + 1);
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    GR_EndFrame(false);
    EXPECT_EQ(Device().draws.size(), 2u);
    EXPECT_EQ(Device().presents, 1u) << "a frame that is not shown is not presented";
    EXPECT_EQ(GR_D3D_BatchFrameNumber(), frame + 2);
}

TEST_F(DeviceFrame, StoppingTheDeviceReleasesWhatWasMadeOnIt)
{
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    GR_D3D_Flush();
    // Something must exist before the stop, or the zero after it would prove nothing.
    EXPECT_GT(Device().LiveObjects(), 0u);
    GR_D3D_StopDevice();
    EXPECT_EQ(Device().LiveObjects(), 0u);
    EXPECT_EQ(GR_D3D_GetDevice(), nullptr);
    // Starting again (as after losing the device) makes everything anew and draws as before.
    GR_D3D_StartOnDevice(&Device());
    Device().draws.clear();
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_NE(Device().draws[0].layout, 0u);
    EXPECT_EQ(Device().draws[0].vertexConstants[0].size(), 192u);
}

TEST_F(DeviceFrame, ADeviceLostAtPresentIsMadeAgainWithEverythingOnIt)
{
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    GR_D3D_Flush();
    ASSERT_GT(Device().LiveObjects(), 0u);
    // The loss is noticed when the frame end presents: that present is still counted, and the
    // replacement is made within the same call.
    Device().lost = true;
    GR_EndFrame(true);
    EXPECT_EQ(Device().presents, 1u);
    EXPECT_EQ(Device().LiveObjects(), 0u) << "everything made on the lost device is released";
    host::GpuDevice* fresh = GR_D3D_GetDevice();
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, &Device());
    EXPECT_EQ(fresh->BackBufferWidth(), 64u);
    EXPECT_EQ(fresh->BackBufferHeight(), 64u);
    // The new device draws: a white triangle over the whole of a target cleared to black.
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    // These corners reach past the -1 to 1 range on purpose: the long edge, where x + y = 2,
    // passes through (1, 1), so one triangle covers the whole target.
    Submit16(PR_TRIANGLELIST, {{-1, -1, 0, 0xFFFFFFFFu}, {3, -1, 0, 0xFFFFFFFFu}, {-1, 3, 0, 0xFFFFFFFFu}});
    GR_D3D_Flush();
    uint8_t corner[4] = {};
    ASSERT_TRUE(fresh->ReadBackBuffer(0, 0, 1, 1, corner));
    // The clear left red at 0, so 255 here can only come from the triangle. Alpha would be 255
    // from the clear alone.
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[3], 255);
    // The replacement is not the fixture's own device, so the test releases it itself.
    GR_ReleaseDevice();
}

} // namespace

namespace {

TEST(DeviceFailure, ReportNamesTheCallAndTheFileWithoutItsFolders)
{
    testing::internal::CaptureStdout();
    GR_D3D_ReportFailure("GpuDevice::CreateBuffer", 425, "src/Files/Graphics_API/WinMetro/VertexBuilderM.cpp");
    // Everything before the last slash of the path is dropped, but the slash itself stays in the
    // report.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "OpenGL device call failed: 0x80004005\n\nCall: GpuDevice::CreateBuffer at line 425 in file "
              "/VertexBuilderM.cpp\n");
}

} // namespace
