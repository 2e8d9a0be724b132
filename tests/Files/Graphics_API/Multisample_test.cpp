// The multisample mask: a sample count counts only when colour and depth-stencil targets both
// support it, and only 2, 4, 8 and 16 are asked for.

#include "GraphicsFixture.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "support/RecordingDevice.h"

#include <gtest/gtest.h>

TEST(MultisampleProbe, CountsTheSampleNumbersBothTargetKindsSupport)
{
    struct Case {
        uint32_t colour, depthStencil;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {2 | 4 | 8 | 16, 2 | 4 | 8 | 16, 30},
        {4 | 8, 4, 4},              // 8 samples of colour without depth-stencil do not count
        {2 | 4 | 8, 8 | 16, 8},     // 16 samples of depth-stencil alone do not count
        {1 | 32 | 4, 1 | 32 | 4, 4} // 1 and 32 are not asked for
    };
    for (const Case& c : cases) {
        host::RecordingDevice device(16, 16);
        device.colourSamples = c.colour;
        device.depthStencilSamples = c.depthStencil;
        EXPECT_EQ(GR_Display_ProbeMultisample(device), c.expected) << c.colour << " / " << c.depthStencil;
    }
}

using MultisampleOnOpenGl = GlGraphics;

// Every OpenGL 4.5 device supports at least 4 samples on both kinds of target.
TEST_F(MultisampleOnOpenGl, FourSamplesAreUsable)
{
    const int32_t mask = GR_Display_ProbeMultisample(Device());
    EXPECT_NE(mask & 4, 0) << mask;
    EXPECT_EQ(mask & ~30, 0) << mask;
}
