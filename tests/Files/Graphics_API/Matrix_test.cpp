#include "GraphicsFixture.h"

#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"

#include <cmath>

namespace {

using Matrices = RecordingGraphics;

void ExpectMatrix(const Matrix& actual, const Matrix& expected)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
}

// (x, y, z, 1) x slot 4, divided by w.
void Project(float x, float y, float z, float out[3])
{
    Matrix m;
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, m);
    float v[4];
    for (int c = 0; c < 4; c++)
        v[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c];
    for (int c = 0; c < 3; c++)
        out[c] = v[c] / v[3];
}

TEST_F(Matrices, ProductsFollowEverySet)
{
    Matrix translation, identity, projection;
    Matrix::SetIdentity(identity);
    translation = identity;
    translation.m[12] = 10;
    Matrix::SetOrtho(projection, 640, -480, 1, 32000);
    GR_D3D_SetMatrix(MATRIX_VIEW, identity);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    GR_D3D_SetMatrix(MATRIX_WORLD, translation);
    Matrix slot;
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW, slot);
    ExpectMatrix(slot, translation);
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, slot);
    ExpectMatrix(slot, translation * projection);
    GR_D3D_SetMatrix(MATRIX_WORLD_VIEW_PROJECTION, identity);
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, slot);
    ExpectMatrix(slot, translation * projection);
}

TEST_F(Matrices, SettingAMatrixDrawsThePendingBatchFirst)
{
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    Matrix identity;
    Matrix::SetIdentity(identity);
    identity.m[13] = 5;
    GR_D3D_SetMatrix(MATRIX_WORLD, identity);
    ASSERT_EQ(Device().draws.size(), 1u);
    float world[16];
    std::memcpy(world, Device().draws[0].vertexConstants[0].data(), 64);
    EXPECT_EQ(world[13], 0.0f) << "drawn with the old world matrix";
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    GR_D3D_Flush();
    std::memcpy(world, Device().draws[1].vertexConstants[0].data(), 64);
    EXPECT_EQ(world[13], 5.0f);
}

TEST_F(Matrices, OrthoViewMapsTheRoomRectangle)
{
    GR_SetOrthoView(0, 0, 640, 480, 0);
    const struct {
        float x, y, clipX, clipY;
    } cases[] = {{0, 0, -1, 1}, {640, 480, 1, -1}, {320, 240, 0, 0}, {640, 0, 1, 1}};
    for (const auto& c : cases) {
        float clip[3];
        Project(c.x, c.y, 0, clip);
        EXPECT_NEAR(clip[0], c.clipX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(clip[1], c.clipY, 1e-5f) << c.x << "," << c.y;
        EXPECT_GE(clip[2], 0.0f);
        EXPECT_LE(clip[2], 1.0f);
    }
    EXPECT_TRUE(g_OrthographicView);
    EXPECT_EQ(g_ProjectionInfo.kind, 1);
    EXPECT_TRUE(GR_TakeWorldViewBoundsStale());
    EXPECT_FALSE(GR_TakeWorldViewBoundsStale());
}

TEST_F(Matrices, DepthIsClamped)
{
    const struct {
        float in, out;
    } cases[] = {{20000, 16000}, {-20000, -16000}, {12.5f, 12.5f}};
    for (const auto& c : cases) {
        GR_SetDepth(c.in);
        EXPECT_EQ(GR_GetDepth(), c.out);
    }
    GR_SetDepth(0);
}

TEST(MatricesWithoutDevice, SettersDoNothing)
{
    Matrix m, before;
    GR_D3D_GetMatrix(MATRIX_WORLD, before);
    Matrix::SetIdentity(m);
    m.m[12] = before.m[12] + 3;
    GR_D3D_SetMatrix(MATRIX_WORLD, m);
    GR_D3D_GetMatrix(MATRIX_WORLD, m);
    EXPECT_EQ(m.m[12], before.m[12]);
}

} // namespace
