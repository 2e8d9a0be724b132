#include "GraphicsFixture.h"

using WorldViewBounds = RecordingGraphics;

TEST_F(WorldViewBounds, TheViewAreaThroughTheInverseWorldMatrix)
{
    GR_SetOrthoView(10, 20, 100, 50, 0);
    GR_UpdateWorldViewBounds();
    ViewAreaBounds b = GR_GetWorldViewBounds();
    // The view area grown by 0.999 on each side, truncated toward zero.
    EXPECT_EQ(b.left, 9.0f);
    EXPECT_EQ(b.top, 19.0f);
    EXPECT_EQ(b.right, 110.0f);
    EXPECT_EQ(b.bottom, 70.0f);

    // A world moved by (100, 0) and doubled: room points (x - 100) / 2 are what the view shows.
    Matrix world;
    Matrix::SetIdentity(world);
    world.m[0] = 2;
    world.m[5] = 2;
    world.m[12] = 100;
    GR_D3D_SetMatrixAndInvalidate(MATRIX_WORLD, world);
    GR_UpdateWorldViewBounds();
    b = GR_GetWorldViewBounds();
    EXPECT_EQ(b.left, -45.0f); // (9.001 - 100) / 2 = -45.4995, truncated
    EXPECT_EQ(b.top, 9.0f);
    EXPECT_EQ(b.right, 5.0f);
    EXPECT_EQ(b.bottom, 35.0f);
}

TEST_F(WorldViewBounds, OnlyRecomputedWhenStaleAndASingularWorldIsUsedAsItIs)
{
    GR_SetOrthoView(0, 0, 10, 10, 0);
    GR_UpdateWorldViewBounds();
    const ViewAreaBounds before = GR_GetWorldViewBounds();
    GR_SetViewArea(500, 500, 10, 10, 0);
    GR_TakeWorldViewBoundsStale(); // someone else took the mark: the bounds stay
    GR_UpdateWorldViewBounds();
    EXPECT_EQ(GR_GetWorldViewBounds().left, before.left);

    Matrix flat;
    Matrix::SetIdentity(flat);
    flat.m[5] = 0; // no inverse: taken unchanged, so y collapses to 0
    GR_D3D_SetMatrixAndInvalidate(MATRIX_WORLD, flat);
    GR_UpdateWorldViewBounds();
    const ViewAreaBounds b = GR_GetWorldViewBounds();
    EXPECT_EQ(b.left, 499.0f);
    EXPECT_EQ(b.top, 0.0f);
    EXPECT_EQ(b.bottom, 0.0f);
}
