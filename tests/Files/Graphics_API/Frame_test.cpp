#include "GraphicsFixture.h"

#include "Files/Graphics_API/Graphics_Device.h"

namespace {

using DeviceFrame = RecordingGraphics;

TEST_F(DeviceFrame, EndDrawsWhatIsPendingAndPresentsWhenAsked)
{
    uint64_t frame = GR_D3D_BatchFrameNumber();
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    GR_EndFrame(true);
    EXPECT_EQ(Device().draws.size(), 1u);
    EXPECT_EQ(Device().presents, 1u);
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

} // namespace

namespace {

TEST(DeviceFailure, ReportNamesTheCallAndTheFileWithoutItsFolders)
{
    testing::internal::CaptureStdout();
    GR_D3D_ReportFailure("GR_D3D_Device->CreateBuffer", 425, "src/Files/Graphics_API/WinMetro/VertexBuilderM.cpp");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Win32 function failed: HRESULT: 0x80004005\n\nCall: GR_D3D_Device->CreateBuffer at line 425 in file "
              "/VertexBuilderM.cpp\n");
}

} // namespace
