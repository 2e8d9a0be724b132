// Frames drawn through the batcher on the headless OpenGL device: the ring's records are refilled
// frame after frame (appended to within a frame, discarded in a later one), and every frame shows
// the vertices written for it, never an older frame's.

#include "GraphicsFixture.h"

namespace {

using StreamFrames = GlScreen<0xFF000000>;

TEST_F(StreamFrames, EachFrameDrawsItsOwnVertices)
{
    // Large enough batches that the ring's first record fills within a few frames and is reused.
    constexpr int kQuadsPerBatch = 2000;
    for (uint32_t frame = 0; frame < 12; frame++) {
        SCOPED_TRACE(frame);
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
        const uint32_t colour = 0xFF000000u | (frame * 20 + 10) | (255 - frame * 20) << 8;
        for (int q = 0; q < kQuadsPerBatch; q++)
            Quad(0, 0, 32, 32, colour);
        GR_D3D_Flush();
        // A second batch of another type in the same frame appends to the same record.
        Submit16(PR_TRIANGLESTRIP,
                 {{32, 32, 0, colour}, {64, 32, 0, colour}, {32, 64, 0, colour}, {64, 64, 0, colour}});
        GR_D3D_Flush();
        GR_D3D_BatchNewFrame();
        const uint32_t expected = colour;
        EXPECT_EQ(Pixel(5, 5), expected);
        EXPECT_EQ(Pixel(50, 50), expected);
        EXPECT_EQ(Pixel(50, 5), 0xFF000000u);
    }
    EXPECT_GE(g_BatchStatistics.ringRecords, 1u);
}

} // namespace
