// Cameras: the manager's table and lookups, the matrices built from a view rectangle and what
// applying them gives the device, the per-frame follow of a target, and the cameras block of
// saved games.

#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Run/Run_Main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {
// Fixture for tests that share the global camera table. It clears the table and g_DefaultCameraId
// both before and after each test, so ids start at 0 again and no camera reaches the next test.
class Cameras : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        g_CameraManager.Reset();
        g_DefaultCameraId = -1;
    }
    void TearDown() override
    {
        g_CameraManager.Reset();
        g_DefaultCameraId = -1;
        RecordingGraphics::TearDown();
    }
    // Writing the fields directly leaves the matrices as they were, hence the RebuildMatrices
    // call. The manager keeps the returned camera; tests never delete it.
    static CCamera* ViewCamera(float x, float y, float w, float h, float angle = 0)
    {
        CCamera* camera = g_CameraManager.CreateCamera();
        camera->m_viewX = x, camera->m_viewY = y, camera->m_viewWidth = w, camera->m_viewHeight = h;
        camera->m_angle = angle;
        camera->RebuildMatrices();
        return camera;
    }
    // A point through view x projection, after the divide.
    static void Project(const CCamera& camera, float x, float y, float* cx, float* cy)
    {
        // The point is a row vector with z = 0, so elements 8 to 11 drop out. The divide by w
        // matters only for perspective cameras; an orthographic projection gives w = 1.
        const float* m = camera.m_viewProjection.m;
        const float w = x * m[3] + y * m[7] + m[15];
        *cx = (x * m[0] + y * m[4] + m[12]) / w;
        *cy = (x * m[1] + y * m[5] + m[13]) / w;
    }
};

TEST_F(Cameras, TheTableGrowsByDoublingOrToTheIdPlus16)
{
    for (int32_t i = 0; i < 3; ++i)
        g_CameraManager.CreateCamera();
    // Ids 0 to 2 fit a table of 4. Id 40 lies past the doubled size of 8, so the table goes to 40
    // + 16 = 56 instead.
    EXPECT_EQ(g_CameraManager.GetCapacity(), 4);
    g_CameraManager.AddCamera(new CCamera(), 40);
    EXPECT_EQ(g_CameraManager.GetCapacity(), 56);
    ASSERT_NE(g_CameraManager.GetCamera(40), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(40)->m_id, 40);

    g_CameraManager.Reset();
    for (int32_t i = 0; i < 3; ++i)
        g_CameraManager.CreateCamera();
    // The capacity is read here rather than written as a number, so the check holds whatever size
    // Reset leaves. An id one past the end is within reach of a doubling.
    const int32_t before = g_CameraManager.GetCapacity();
    g_CameraManager.AddCamera(new CCamera(), before + 1);
    EXPECT_EQ(g_CameraManager.GetCapacity(), 2 * before);
    // A camera added at a taken id replaces the one there.
    CCamera* replacement = new CCamera();
    g_CameraManager.AddCamera(replacement, 1);
    EXPECT_EQ(g_CameraManager.GetCamera(1), replacement);
}

TEST_F(Cameras, LookupsAndTheActiveCamera)
{
    CCamera* first = g_CameraManager.CreateCamera();
    CCamera* second = g_CameraManager.CreateCamera();
    EXPECT_EQ(first->m_id, 0);
    EXPECT_EQ(second->m_id, 1);
    EXPECT_EQ(g_CameraManager.GetCamera(-1), nullptr) << "even with empty view slots";
    EXPECT_EQ(g_CameraManager.GetCamera(7), nullptr);
    EXPECT_EQ(g_CameraManager.FindCameraIndex(1), 1);
    g_CameraManager.SetActiveCamera(1);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), second);
    // Destroying the active camera must also leave no active one, or GetActiveCamera would hand
    // out a camera that is gone.
    g_CameraManager.DestroyCamera(1);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(1), nullptr);
    g_CameraManager.DestroyCamera(1); // no camera has the id any more: nothing
    // Cameras made after the room cameras go after them.
    g_CameraManager.SetSearchStart(1);
    // Id 1 was freed above, so a search starting at slot 1 takes it first; id 0 is still held by
    // the first camera, and the next free id is 2.
    EXPECT_EQ(g_CameraManager.CreateCamera()->m_id, 1);
    EXPECT_EQ(g_CameraManager.CreateCamera()->m_id, 2);
}

TEST_F(Cameras, ClonesAreTemporaryAndGoAtRoomEndUnlessKept)
{
    CCamera* source = ViewCamera(10, 20, 300, 200, 15);
    source->m_target = 3;
    source->m_speedX = 4;
    g_CameraManager.SetSearchStart(1);
    CCamera* dropped = g_CameraManager.CloneCamera(source->m_id);
    CCamera* kept = g_CameraManager.CloneCamera(source->m_id);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(dropped->m_temporary);
    EXPECT_EQ(dropped->m_target, 3);
    EXPECT_EQ(dropped->m_speedX, 4);
    EXPECT_EQ(dropped->m_angle, 15);
    // The clone must carry usable matrices at once, with no rebuild by the caller, so they are
    // compared exactly.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dropped->m_viewProjection.m[i], source->m_viewProjection.m[i]);
    EXPECT_EQ(g_CameraManager.CloneCamera(99), nullptr);
    kept->m_keep = true;
    // The ids are copied out first because RoomEnd removes the dropped clone, after which its
    // pointer must not be read.
    const int32_t droppedId = dropped->m_id, keptId = kept->m_id;
    g_CameraManager.RoomEnd();
    EXPECT_EQ(g_CameraManager.GetCamera(droppedId), nullptr);
    EXPECT_NE(g_CameraManager.GetCamera(keptId), nullptr);
    EXPECT_NE(g_CameraManager.GetCamera(source->m_id), nullptr) << "not temporary";
}

TEST_F(Cameras, OrthographicMatricesOfAViewRectangle)
{
    const CCamera* camera = ViewCamera(100, 50, 320, 240);
    const Matrix& p = camera->m_projection;
    // A width of 320 must span the clip range of 2, hence 2 / 320. Depth covers 32000 units from
    // the eye, hence 1 / 32000 with no offset: the plane z = 0, 16000 from the eye, lands at depth
    // 0.5.
    EXPECT_FLOAT_EQ(p.m[0], 2.0f / 320);
    EXPECT_FLOAT_EQ(p.m[5], 2.0f / 240);
    EXPECT_FLOAT_EQ(p.m[10], 1.0f / 32000);
    EXPECT_FLOAT_EQ(p.m[14], 0.0f);
    // The stored projection keeps a positive height; the one handed to the device has its y scale
    // negated.
    EXPECT_FLOAT_EQ(camera->DeviceProjection().m[5], -2.0f / 240);
    EXPECT_TRUE(camera->IsOrthographic());
    EXPECT_TRUE(camera->m_is2D);
    EXPECT_FALSE(camera->m_dirty);
    // The eye: the rectangle's centre, 16000 in front of the room.
    EXPECT_FLOAT_EQ(camera->m_invView.m[12], 260);
    // The last row of the inverse view holds the eye's position: 100 + 320 / 2 = 260 and 50 + 240
    // / 2 = 170.
    EXPECT_FLOAT_EQ(camera->m_invView.m[13], 170);
    EXPECT_FLOAT_EQ(camera->m_invView.m[14], -16000);
    // Room depths -16000 .. 16000 become device depths 0 .. 1.
    float cx, cy;
    // The top left corner is 160 left of and 120 above the centre: -160 * 2 / 320 = -1 and -120 *
    // 2 / 240 = -1. The room's top is therefore at -1 in the stored projection, before the
    // device's flip.
    Project(*camera, 100, 50, &cx, &cy);
    EXPECT_NEAR(cx, -1, 1e-6);
    EXPECT_NEAR(cy, -1, 1e-6);
    Project(*camera, 420, 290, &cx, &cy);
    EXPECT_NEAR(cx, 1, 1e-6);
    EXPECT_NEAR(cy, 1, 1e-6);
}

TEST_F(Cameras, APerspectiveCameraShowsExactlyItsRectangleOnThePlaneZ0)
{
    CCamera* camera = ViewCamera(0, 0, 200, 100);
    // (100, 50) is the centre of the 200 x 100 rectangle. The corners then reach the same x as
    // with an orthographic camera, but the opposite y.
    camera->BuildPerspectiveMatrices(100, 50);
    EXPECT_FALSE(camera->IsOrthographic());
    EXPECT_FALSE(camera->m_is2D);
    float cx, cy;
    Project(*camera, 200, 100, &cx, &cy);
    EXPECT_NEAR(cx, 1, 1e-5);
    EXPECT_NEAR(cy, -1, 1e-5) << "the stored projection's height is negative";
    Project(*camera, 0, 0, &cx, &cy);
    EXPECT_NEAR(cx, -1, 1e-5);
    EXPECT_NEAR(cy, 1, 1e-5);
    // A rebuild after a move keeps it perspective.
    camera->m_viewX = 50;
    // A plain write to m_viewX sets no flag, so the camera has to be marked by hand before
    // UpdateIfDirty.
    camera->MarkDirty();
    camera->UpdateIfDirty();
    EXPECT_FALSE(camera->IsOrthographic());
}

TEST_F(Cameras, ApplyingGivesTheDeviceTheMatricesAndTheViewArea)
{
    struct Case {
        float angle;
        float areaAngle; // the angle the matrices give back
    };
    // The angle read back from the matrices runs the other way, modulo 360: 30 gives 360 - 30 =
    // 330, and -45 gives 45.
    const Case cases[] = {{0, 0}, {90, 270}, {30, 330}, {-45, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        CCamera* camera = ViewCamera(40, 60, 200, 100, c.angle);
        camera->ApplyMatrices();
        Matrix view, projection;
        GR_D3D_GetMatrix(MATRIX_VIEW, view);
        GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(view.m[i], camera->m_view.m[i]);
            // The device gets the flipped DeviceProjection, not m_projection.
            EXPECT_EQ(projection.m[i], camera->DeviceProjection().m[i]);
        }
        // The bounds must be copied before GR_SetViewArea, which overwrites them with the ones
        // expected for the same rectangle. The tolerance below allows for float rounding in the
        // recovered angle.
        const ViewAreaBounds applied = GR_GetViewAreaBounds();
        GR_SetViewArea(40, 60, 200, 100, c.areaAngle);
        const ViewAreaBounds expected = GR_GetViewAreaBounds();
        EXPECT_NEAR(applied.left, expected.left, 1e-3);
        EXPECT_NEAR(applied.top, expected.top, 1e-3);
        EXPECT_NEAR(applied.right, expected.right, 1e-3);
        EXPECT_NEAR(applied.bottom, expected.bottom, 1e-3);
    }
}

// The per-frame follow of an instance in a room of 1000 x 800.
class Follow : public Cameras {
protected:
    void SetUp() override
    {
        Cameras::SetUp();
        // The room and the instance are globals' business: the old room is kept for TearDown, and
        // the instance goes into the id map because a camera names its target by id.
        m_savedRoom = Run_CurrentRoom;
        m_room.m_width = 1000;
        m_room.m_height = 800;
        Run_CurrentRoom = &m_room;
        m_target = new CInstance(0, 0, 100777, -1, false);
        InstanceIdMap_Add(m_target);
    }
    void TearDown() override
    {
        // The map entry goes before the instance is deleted, so the map never holds a dangling
        // pointer. The old room must come back too, as m_room dies with the fixture.
        InstanceIdMap_Remove(m_target);
        delete m_target;
        Run_CurrentRoom = m_savedRoom;
        Cameras::TearDown();
    }
    CRoom m_room;
    CRoom* m_savedRoom = nullptr;
    CInstance* m_target = nullptr;
};

TEST_F(Follow, BordersSpeedsAndTheRoomEdges)
{
    // A speed of -1 sets no limit, 0 freezes that axis, and a positive speed caps the move of one
    // Update.
    struct Case {
        const char* name;
        float targetX, targetY;
        float x, y, w, h, borderX, borderY, speedX, speedY;
        float wantX, wantY;
    };
    // Past the right border, x = 400 - (300 - 50) = 150; past the left one, x = 120 - 50 = 70.
    // Room edges then limit the result: 10 - 50 = -40 becomes 0, and 990 - 250 = 740 becomes 1000
    // - 300 = 700. For the view of 1200 the right edge wins over the left one: 1000 - 1200 = -200.
    const Case cases[] = {
        {"inside the borders", 150, 120, 0, 0, 300, 200, 50, 40, -1, -1, 0, 0},
        {"past the right and bottom borders", 400, 300, 0, 0, 300, 200, 50, 40, -1, -1, 150, 140},
        {"past the left and top borders", 120, 90, 100, 100, 300, 200, 50, 40, -1, -1, 70, 50},
        {"a border of half the view centres", 500, 400, 0, 0, 300, 200, 150, 100, -1, -1, 350, 300},
        {"the room's left and top edges hold", 10, 10, 100, 100, 300, 200, 50, 40, -1, -1, 0, 0},
        {"the room's right and bottom edges hold", 990, 790, 0, 0, 300, 200, 50, 40, -1, -1, 700, 600},
        {"a view wider than the room ends at a negative x", 500, 400, 0, 0, 1200, 200, 50, 40, -1, -1, -200, 240},
        {"speeds limit the step", 400, 300, 0, 0, 300, 200, 50, 40, 20, 5, 20, 5},
        {"speeds of 0 never move", 400, 300, 0, 0, 300, 200, 50, 40, 0, 0, 0, 0},
        {"positions are floored", 400.9f, 300.9f, 0, 0, 300, 200, 50, 40, -1, -1, 150, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_target->m_x = c.targetX, m_target->m_y = c.targetY;
        CCamera* camera = ViewCamera(c.x, c.y, c.w, c.h);
        camera->m_borderX = c.borderX, camera->m_borderY = c.borderY;
        camera->m_speedX = c.speedX, camera->m_speedY = c.speedY;
        camera->m_target = m_target->m_id;
        camera->Update();
        EXPECT_EQ(camera->m_viewX, c.wantX);
        EXPECT_EQ(camera->m_viewY, c.wantY);
        EXPECT_FLOAT_EQ(camera->m_invView.m[12], c.wantX + c.w / 2) << "rebuilt about the new centre";
        g_CameraManager.DestroyCamera(camera->m_id);
    }
}

TEST_F(Follow, NoTargetOrAnUnfollowableOneLeavesTheView)
{
    m_target->m_x = 900, m_target->m_y = 700;
    CCamera* camera = ViewCamera(0, 0, 300, 200);
    camera->m_speedX = camera->m_speedY = -1;
    // Three reasons not to follow: no target, an id with no instance in the map, and an instance
    // that exists but is deactivated. The flag is set only in the last round.
    for (int32_t target : {-1, 100778, 100777}) {
        SCOPED_TRACE(target);
        camera->m_target = target;
        m_target->m_instanceFlags |= target == 100777 ? INSTANCE_DEACTIVATED : 0;
        camera->Update();
        EXPECT_EQ(camera->m_viewX, 0);
    }
    // Control case: once active again, the same target moves the view to 900 - 300 = 600, so the
    // zeros above came from the target and not from the speeds or the room.
    m_target->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
    camera->Update();
    EXPECT_EQ(camera->m_viewX, 600);
}

// The cameras block through the saved-game hooks.
class CameraSaves : public Cameras {
protected:
    void SetUp() override
    {
        Cameras::SetUp();
        // The hooks are saved before Camera_InstallHooks replaces them, so TearDown can put them
        // back for other tests.
        m_hooks = g_SaveGameHooks;
        Camera_InstallHooks();
        m_buffer = std::make_unique<IBuffer>(256, BUFFER_GROW, 1);
    }
    void TearDown() override
    {
        g_SaveGameHooks = m_hooks;
        Cameras::TearDown();
    }
    // Rewinds the shared buffer, writes the block and copies only the bytes up to the write
    // position, since the buffer may be larger than the block.
    std::vector<uint8_t> Saved()
    {
        m_buffer->Seek(0, 0);
        EXPECT_TRUE(g_SaveGameHooks.writeCameras(m_buffer.get()));
        const uint8_t* data = static_cast<const uint8_t*>(m_buffer->m_pData);
        return {data, data + m_buffer->m_Position};
    }
    // The bytes move into a member because the local IBuffer is built over their memory, which
    // thus stays valid after the call. A refused block gives null and a reason in the error.
    SavedBlockPtr Read(std::vector<uint8_t> bytes, SavedError* error)
    {
        m_stream = std::move(bytes);
        IBuffer stream(m_stream.data(), static_cast<int32_t>(m_stream.size()), BUFFER_FIXED, 1, false);
        return g_SaveGameHooks.readCameras(&stream, error);
    }
    std::unique_ptr<IBuffer> m_buffer;
    std::vector<uint8_t> m_stream;

private:
    SaveGameHooks m_hooks{};
};

TEST_F(CameraSaves, IdsRectanglesMatricesAndNumericScriptsComeBack)
{
    // This camera takes id 0 and is destroyed before saving, so the block has a gap and the real
    // camera must come back at id 1, not at the first free slot.
    g_CameraManager.CreateCamera();
    CCamera* camera = ViewCamera(12, 34, 320, 200, 30);
    camera->m_target = 100005;
    camera->m_speedX = 7;
    camera->m_borderY = 9;
    RValue script{};
    RValue_SetNumber(&script, 100002);
    camera->SetEndScript(&script);
    g_CameraManager.DestroyCamera(0);
    const Matrix saved = camera->m_invViewProjection;
    const std::vector<uint8_t> bytes = Saved();

    g_CameraManager.Reset();
    g_CameraManager.CreateCamera();
    SavedError error;
    SavedBlockPtr block = Read(bytes, &error);
    ASSERT_NE(block, nullptr) << error.text;
    EXPECT_NE(g_CameraManager.GetCamera(0), nullptr) << "nothing changes before the commit";
    block->Commit();
    EXPECT_EQ(g_CameraManager.GetCamera(0), nullptr);
    const CCamera* back = g_CameraManager.GetCamera(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_viewX, 12);
    EXPECT_EQ(back->m_viewHeight, 200);
    EXPECT_EQ(back->m_angle, 30);
    EXPECT_EQ(back->m_target, 100005);
    EXPECT_EQ(back->m_speedX, 7);
    EXPECT_EQ(back->m_borderY, 9);
    EXPECT_EQ(back->m_endScript.val, 100002);
    // The begin script was never set, and -1 stands for none.
    EXPECT_EQ(back->m_beginScript.val, -1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back->m_invViewProjection.m[i], saved.m[i]);
}

TEST_F(CameraSaves, DamagedBlocksAreRefusedWhole)
{
    ViewCamera(0, 0, 100, 100);
    const std::vector<uint8_t> good = Saved();
    const int32_t capacity = g_CameraManager.GetCapacity();
    // Kept in a named string because the case table holds its c_str() pointer. The capacity itself
    // is the first id outside, as valid ids end at capacity - 1.
    const std::string outside = "id " + std::to_string(capacity);
    // Overwrites four bytes in little-endian order. The tests use offset 0 for the capacity and
    // offset 8 for the first record's id. Going through uint32_t makes the shifts of -1 plain bit
    // moves.
    const auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"capacity past the data", patched(0, 1 << 30), "camera slots"},
        {"negative capacity", patched(0, -1), "camera slots"},
        {"an id outside the table", patched(8, capacity), outside.c_str()},
        {"a negative id", patched(8, -1), "id -1"},
        {"cut inside the record", std::vector<uint8_t>(good.begin(), good.end() - 8), "ends early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedError error;
        EXPECT_EQ(Read(c.bytes, &error), nullptr);
        EXPECT_NE(error.text.find(c.reason), std::string::npos) << error.text;
        // A refused block must leave the live cameras alone.
        EXPECT_NE(g_CameraManager.GetCamera(0), nullptr);
    }
}
} // namespace
