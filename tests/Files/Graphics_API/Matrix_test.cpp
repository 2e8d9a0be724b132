/*
 * Sets the device matrices directly, through the view functions and through the world functions,
 * then checks the products read back, the constants a recorded draw carried or where a point ends
 * up. Project takes a point through the combined matrix to clip space, and ExpectMatrix compares
 * two matrices element by element. Matrices, depth, the world stack and the stale flag for the
 * view bounds are global, so tests clear the flag before the step they examine and several put the
 * view, world or depth back at the end. The last test runs without the fixture's device.
 */
#include "GraphicsFixture.h"

#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM_World.h"

#include <cmath>
#include <functional>

namespace {

using Matrices = RecordingGraphics;

// Products are built from rounded floats, so elements are compared within a tolerance and not
// exactly.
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
    // Under an orthographic view w is 1 and the division changes nothing; under a perspective it
    // brings distant points towards the middle.
    for (int c = 0; c < 3; c++)
        out[c] = v[c] / v[3];
}

TEST_F(Matrices, ProductsFollowEverySet)
{
    Matrix translation, identity, projection;
    Matrix::SetIdentity(identity);
    translation = identity;
    translation.m[12] = 10;
    // The negative height turns the y axis over, so y grows downwards on the screen as it does in
    // a room.
    Matrix::SetOrtho(projection, 640, -480, 1, 32000);
    GR_D3D_SetMatrix(MATRIX_VIEW, identity);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    GR_D3D_SetMatrix(MATRIX_WORLD, translation);
    Matrix slot;
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW, slot);
    // With an identity view the world and view product is the world matrix itself.
    ExpectMatrix(slot, translation);
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, slot);
    ExpectMatrix(slot, translation * projection);
    // The combined slot is derived: a value written to it directly is replaced by the product of
    // world, view and projection.
    GR_D3D_SetMatrix(MATRIX_WORLD_VIEW_PROJECTION, identity);
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, slot);
    ExpectMatrix(slot, translation * projection);
}

TEST_F(Matrices, AProjectionSetAloneAfterTheWorldFoldsBothIntoWhatTheNextDrawCarries)
{
    Matrix identity, translation, first, second;
    Matrix::SetIdentity(identity);
    translation = identity;
    translation.m[13] = 7;
    Matrix::SetOrtho(first, 640, -480, 1, 32000);
    Matrix::SetOrtho(second, 320, -240, 1, 32000);
    GR_D3D_SetMatrix(MATRIX_VIEW, identity);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, first);
    GR_D3D_SetMatrix(MATRIX_WORLD, translation);
    // A null pointer leaves that matrix as it is, so world and view stay and the projection alone
    // changes. The products must still be worked out anew from all three.
    GR_D3D_SetMatrices(nullptr, nullptr, &second);
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    GR_D3D_Flush();
    ASSERT_FALSE(Device().draws.empty());
    // A draw carries three matrices in a row in its first constant block: world, world by view,
    // and world by view by projection. The first two are equal here because the view is the
    // identity.
    Matrix sent[3];
    std::memcpy(sent, Device().draws.back().vertexConstants[0].data(), sizeof sent);
    ExpectMatrix(sent[0], translation);
    ExpectMatrix(sent[1], translation);
    ExpectMatrix(sent[2], translation * second);
    Matrix slot;
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, slot);
    ExpectMatrix(slot, translation * second);
}

// Vertices wait in a batch and take the matrices in force when it is drawn. The batch must go out
// before the matrix changes, or the first triangle would appear moved by 5.
TEST_F(Matrices, SettingAMatrixDrawsThePendingBatchFirst)
{
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    Matrix identity;
    Matrix::SetIdentity(identity);
    identity.m[13] = 5;
    GR_D3D_SetMatrix(MATRIX_WORLD, identity);
    // One draw before any explicit flush shows that GR_D3D_SetMatrix sent the batch itself.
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
    // The room's top left corner maps to (-1, 1) and its bottom right to (1, -1), since clip space
    // has y pointing up.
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
    // Taking the flag also clears it, so the second call answers false.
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
    // The depth is global and would otherwise carry over into later tests.
    GR_SetDepth(0);
}

TEST_F(Matrices, WorldFunctionsAppendAfterOrReplaceTheWorld)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        float point[3];
        float expected[3];
    };
    // The world starts as a translation by (1, 0, 0); a single-axis turn by 90 takes x to -y,
    // y to -z and z to -x.
    const Case cases[] = {
        {"Translate", [] { GR_World_Translate(0, 2, 0); }, {1, 0, 0}, {2, 2, 0}},
        {"SetTranslation", [] { GR_World_SetTranslation(0, 2, 0); }, {1, 0, 0}, {1, 2, 0}},
        {"Scale", [] { GR_World_Scale(2, 3, 4); }, {1, 1, 1}, {4, 3, 4}},
        {"SetScale", [] { GR_World_SetScale(2, 3, 4); }, {1, 1, 1}, {2, 3, 4}},
        {"RotateX", [] { GR_World_RotateX(90); }, {0, 1, 0}, {1, 0, -1}},
        {"SetRotationX", [] { GR_World_SetRotationX(90); }, {0, 1, 0}, {0, 0, -1}},
        {"RotateY", [] { GR_World_RotateY(90); }, {1, 0, 0}, {0, 0, 2}},
        {"SetRotationY", [] { GR_World_SetRotationY(90); }, {1, 0, 0}, {0, 0, 1}},
        {"RotateZ", [] { GR_World_RotateZ(90); }, {1, 0, 0}, {0, -2, 0}},
        {"SetRotationZ", [] { GR_World_SetRotationZ(90); }, {1, 0, 0}, {0, -1, 0}},
        {"Rotate about z", [] { GR_World_Rotate(0, 0, 2, 90); }, {1, 0, 0}, {0, -2, 0}},
        {"SetRotation about x", [] { GR_World_SetRotation(1, 0, 0, 90); }, {0, 1, 0}, {0, 0, -1}},
        {"SetRotation about y", [] { GR_World_SetRotation(0, 3, 0, 90); }, {1, 0, 0}, {0, 0, 1}},
        {"SetRotation about no axis", [] { GR_World_SetRotation(0, 0, 0, 90); }, {1, 0, 0}, {1, 0, 0}},
        {"Identity", [] { GR_World_Identity(); }, {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_World_SetTranslation(1, 0, 0);
        // Setting the start raises the flag too, so it is cleared here for the next check to see
        // the tested change alone.
        GR_TakeWorldViewBoundsStale();
        c.change();
        EXPECT_TRUE(GR_TakeWorldViewBoundsStale()) << "the view bounds follow the world";
        float x = c.point[0], y = c.point[1], z = c.point[2];
        // The point is passed by reference and overwritten with its transformed position.
        GR_TransformPoint(x, y, z);
        EXPECT_NEAR(x, c.expected[0], 1e-5f);
        EXPECT_NEAR(y, c.expected[1], 1e-5f);
        EXPECT_NEAR(z, c.expected[2], 1e-5f);
        Matrix world, view, worldView;
        GR_D3D_GetMatrix(MATRIX_WORLD, world);
        GR_D3D_GetMatrix(MATRIX_VIEW, view);
        GR_D3D_GetMatrix(MATRIX_WORLD_VIEW, worldView);
        ExpectMatrix(worldView, world * view);
    }
    GR_World_Identity();
}

TEST_F(Matrices, WorldStackHoldsFiftyOneEntries)
{
    const auto worldX = [] {
        Matrix world;
        GR_D3D_GetMatrix(MATRIX_WORLD, world);
        return world.m[12];
    };
    GR_WorldStack_Clear();
    EXPECT_TRUE(GR_WorldStack_IsEmpty());
    // An offset of 7 makes it visible if a failed restore wrote anything to the world matrix.
    GR_World_SetTranslation(7, 0, 0);
    EXPECT_FALSE(GR_WorldStack_Pop());
    EXPECT_FALSE(GR_WorldStack_Top());
    EXPECT_FALSE(GR_WorldStack_Discard());
    EXPECT_EQ(worldX(), 7.0f) << "nothing to restore leaves the world matrix";

    // Entry i holds offset i, so the value read back later tells which entry was used.
    for (int i = 0; i < 51; i++) {
        GR_World_SetTranslation(float(i), 0, 0);
        EXPECT_TRUE(GR_WorldStack_Push()) << i;
    }
    EXPECT_FALSE(GR_WorldStack_IsEmpty());
    // 99 is stored in no entry, so it shows both that the refused push left the world alone and
    // that Top really replaces it.
    GR_World_SetTranslation(99, 0, 0);
    EXPECT_FALSE(GR_WorldStack_Push()) << "the 52nd push";
    EXPECT_EQ(worldX(), 99.0f);

    GR_TakeWorldViewBoundsStale();
    EXPECT_TRUE(GR_WorldStack_Top());
    EXPECT_EQ(worldX(), 50.0f) << "the full stack's top is still the 51st push";
    EXPECT_FALSE(GR_TakeWorldViewBoundsStale()) << "Top leaves the bounds";
    GR_World_Identity();
    // The stack now ends with 50. Discard drops it, Pop restores and removes 49, and the last Top
    // finds 48.
    EXPECT_TRUE(GR_WorldStack_Discard());
    EXPECT_EQ(worldX(), 0.0f) << "Discard leaves the world matrix";
    GR_TakeWorldViewBoundsStale();
    EXPECT_TRUE(GR_WorldStack_Pop());
    EXPECT_EQ(worldX(), 49.0f);
    EXPECT_TRUE(GR_TakeWorldViewBoundsStale()) << "Pop marks the bounds";
    EXPECT_TRUE(GR_WorldStack_Top());
    EXPECT_EQ(worldX(), 48.0f);

    GR_WorldStack_Clear();
    EXPECT_TRUE(GR_WorldStack_IsEmpty());
    EXPECT_FALSE(GR_WorldStack_Pop());
    GR_World_Identity();
}

TEST_F(Matrices, LookAtViewsAndPerspective)
{
    const float from[3] = {0, 0, -10}, to[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    GR_World_Identity();
    GR_SetOrthoView(0, 0, 640, 480, 0);
    Matrix projectionBefore;
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projectionBefore);
    // GR_SetOrthoView raised the flag, so it is cleared before the look-at view is tested on its
    // own.
    GR_TakeWorldViewBoundsStale();
    GR_SetLookAtView(from, to, up);
    EXPECT_TRUE(GR_TakeWorldViewBoundsStale());
    Matrix view, projection;
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
    ExpectMatrix(projection, projectionBefore);
    EXPECT_TRUE(g_OrthographicView) << "the view alone keeps the projection and its kind";
    EXPECT_NEAR(view.m[14], 10.0f, 1e-5f) << "the target lies 10 ahead";

    // 90 degrees high, twice as wide: the edges of the field at distance 10 are y = 10 and x = 20.
    GR_SetLookAtPerspective(from, to, up, 90, 2, 1, 100);
    EXPECT_FALSE(g_OrthographicView);
    EXPECT_EQ(g_ProjectionInfo.kind, 0);
    EXPECT_EQ(g_ProjectionInfo.nearPlane, 1.0f);
    EXPECT_EQ(g_ProjectionInfo.farPlane, 100.0f);
    // The camera stands at z = -10, so z = -9 lies on the near plane at distance 1 and z = 90 on
    // the far plane at distance 100, giving depths 0 and 1. A clipZ of -1 marks rows whose depth
    // is not checked.
    const struct {
        float x, y, z, clipX, clipY, clipZ;
    } cases[] = {
        {0, 0, 0, 0, 0, -1}, {0, 10, 0, 0, 1, -1}, {20, 0, 0, 1, 0, -1}, {0, 0, -9, 0, 0, 0}, {0, 0, 90, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        float clip[3];
        Project(c.x, c.y, c.z, clip);
        EXPECT_NEAR(clip[0], c.clipX, 1e-5f);
        EXPECT_NEAR(clip[1], c.clipY, 1e-5f);
        if (c.clipZ >= 0) {
            EXPECT_NEAR(clip[2], c.clipZ, 1e-5f);
        }
    }
    // Puts back an orthographic view so the perspective does not stay behind in the global state.
    GR_SetOrthoView(0, 0, 640, 480, 0);
}

TEST(MatricesWithoutDevice, SettersDoNothing)
{
    Matrix m, before;
    GR_D3D_GetMatrix(MATRIX_WORLD, before);
    Matrix::SetIdentity(m);
    // The offset is taken from the present value plus 3, so it differs from what is stored
    // whatever an earlier test left there.
    m.m[12] = before.m[12] + 3;
    GR_D3D_SetMatrix(MATRIX_WORLD, m);
    // m is reused for reading back, so the value it tried to set is overwritten by what the slot
    // really holds.
    GR_D3D_GetMatrix(MATRIX_WORLD, m);
    EXPECT_EQ(m.m[12], before.m[12]);
    GR_World_Translate(3, 0, 0);
    GR_World_SetTranslation(before.m[12] + 3, 0, 0);
    GR_D3D_GetMatrix(MATRIX_WORLD, m);
    EXPECT_EQ(m.m[12], before.m[12]);
}

} // namespace
