// The pool of temporary surfaces behind layer filters on the headless device: reuse by size, the
// warning of a second release, and freeing after more than a frame of idleness, counted by the
// effects' step.

#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Shader/EffectsManager_Layers.h"
#include "Files/Shader/EffectsManager_TempSurfaces.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class EffectTempSurfaces : public GlGraphics {
protected:
    void TearDown() override
    {
        FX_FreeTempSurfaces();
        GR_Surface_FreeAll();
        GlGraphics::TearDown();
    }
    // One frame of the effects: prunes the pool, then advances the frame counter.
    static void Step() { FX_StepLayerEffects(nullptr); }
};
} // namespace

TEST_F(EffectTempSurfaces, SurfacesAreReusedBySizeOnceReleased)
{
    const int32_t first = FX_AcquireTempSurface(8, 4);
    const int32_t second = FX_AcquireTempSurface(8, 4);
    const int32_t other = FX_AcquireTempSurface(4, 8);
    ASSERT_GE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_NE(other, first);
    EXPECT_NE(other, second);
    EXPECT_EQ(GR_Surface_GetWidth(first), 8);
    EXPECT_EQ(GR_Surface_GetHeight(first), 4);
    EXPECT_EQ(FX_TempSurfaceCount(), 3);

    // A free surface of another size is not handed out; one of the same size is.
    FX_ReleaseTempSurface(second);
    const int32_t taller = FX_AcquireTempSurface(4, 8);
    EXPECT_NE(taller, second);
    EXPECT_EQ(FX_AcquireTempSurface(8, 4), second);
    EXPECT_EQ(FX_TempSurfaceCount(), 4);
}

TEST_F(EffectTempSurfaces, ASecondReleaseOnlyWarns)
{
    const int32_t surface = FX_AcquireTempSurface(8, 8);
    FX_ReleaseTempSurface(surface);
    const std::vector<std::string> lines = ConsoleOf([&] { FX_ReleaseTempSurface(surface); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Mentions(lines, std::to_string(surface)));
    EXPECT_TRUE(GR_Surface_Exists(surface));
    // Still free once: the next acquire takes it, and a release after that is silent again.
    EXPECT_EQ(FX_AcquireTempSurface(8, 8), surface);
    EXPECT_TRUE(ConsoleOf([&] { FX_ReleaseTempSurface(surface); }).empty());
}

TEST_F(EffectTempSurfaces, AnIdleSurfaceIsFreedByTheThirdStepAfterItsRelease)
{
    const int32_t idle = FX_AcquireTempSurface(8, 8);
    const int32_t busy = FX_AcquireTempSurface(8, 8);
    FX_ReleaseTempSurface(idle);
    Step();
    Step();
    EXPECT_TRUE(GR_Surface_Exists(idle));
    EXPECT_EQ(FX_TempSurfaceCount(), 2);
    Step();
    EXPECT_FALSE(GR_Surface_Exists(idle));
    EXPECT_TRUE(GR_Surface_Exists(busy));
    EXPECT_EQ(FX_TempSurfaceCount(), 1);

    // Acquired again before then, it stays with no new surface made.
    FX_ReleaseTempSurface(busy);
    Step();
    EXPECT_EQ(FX_AcquireTempSurface(8, 8), busy);
    Step();
    Step();
    Step();
    EXPECT_TRUE(GR_Surface_Exists(busy));
    EXPECT_EQ(FX_TempSurfaceCount(), 1);
}

TEST_F(EffectTempSurfaces, ASurfaceFreedElsewhereLeavesThePool)
{
    const int32_t surface = FX_AcquireTempSurface(8, 8);
    FX_ReleaseTempSurface(surface);
    GR_Surface_Free(surface, false);
    const int32_t fresh = FX_AcquireTempSurface(8, 8);
    EXPECT_NE(fresh, surface);
    EXPECT_TRUE(GR_Surface_Exists(fresh));
    Step();
    EXPECT_EQ(FX_TempSurfaceCount(), 1);

    FX_FreeTempSurfaces();
    EXPECT_FALSE(GR_Surface_Exists(fresh));
    EXPECT_EQ(FX_TempSurfaceCount(), 0);
}
