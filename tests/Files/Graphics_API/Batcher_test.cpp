/*
 * Submits small runs of vertices and checks how they are gathered into draws, and which programs,
 * layouts, textures and buffer maps reach a recording device. A test reserves room with
 * GR_D3D_AllocVerts, or through Submit16, fills it, and calls GR_D3D_Flush to draw what is still
 * pending before it looks at the recorded draws and calls. Those lists keep growing until a test
 * clears them, so an index or count covers everything drawn since then. Render states and the
 * staging and ring buffers also carry over from one submission to the next, which is why some
 * tests restart the device or clear the lists first.
 */
#include "GraphicsFixture.h"

#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Batcher = RecordingGraphics;

// The x value serves as a tag: XOf reads it back from a recorded draw, which shows which submitted
// vertex ended up in which place.
Vertex16 V(float x, uint32_t colour = 0xFF0000FF)
{
    return {x, 0, 0, colour};
}

// Works for the 16-byte format alone, since vertex i is taken to start at byte i * 16 with x in
// its first four bytes. The bytes are copied out because a byte buffer need not be aligned for a
// float. There is no bounds check, so i must be below the draw's vertex count.
float XOf(const host::RecordedDraw& draw, size_t i)
{
    float x;
    std::memcpy(&x, draw.vertices.data() + i * 16, 4);
    return x;
}

// Two runs with equal primitive type, texture, format and states end up as one draw of 3 + 3
// vertices, in the order they were submitted. A state change between two runs must end the first
// batch.
TEST_F(Batcher, SameKeyJoinsOneDrawAndStateChangesSplit)
{
    Submit16(PR_TRIANGLELIST, {V(0), V(1), V(2)});
    Submit16(PR_TRIANGLELIST, {V(3), V(4), V(5)});
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_EQ(Device().draws[0].count, 6u);
    EXPECT_EQ(XOf(Device().draws[0], 5), 5.0f);

    Submit16(PR_TRIANGLELIST, {V(0), V(1), V(2)});
    // The change comes while three vertices are still pending. They have to go out with blending
    // on, so this part adds two draws, at index 1 and 2 after the joined one at index 0.
    g_RenderStateManager.SetRenderState(12, 0);
    Submit16(PR_TRIANGLELIST, {V(3), V(4), V(5)});
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 3u);
    EXPECT_TRUE(Device().draws[1].blend.enable) << "the first batch is drawn under the states it was built with";
    EXPECT_FALSE(Device().draws[2].blend.enable);
}

// Each type is submitted twice with nothing changed in between. Lists can be appended because
// their primitives share no vertices; joining two strips would add primitives linking the end of
// one to the start of the next. A fan is drawn as a triangle list, yet two fans still give two
// draws. The bare type 9 is expected to behave as a point list.
TEST_F(Batcher, ListsExtendStripsNever)
{
    const struct {
        int32_t type;
        size_t draws;
        host::GpuTopology topology;
    } cases[] = {
        {PR_POINTLIST, 1, host::GpuTopology::PointList},
        {PR_LINELIST, 1, host::GpuTopology::LineList},
        {PR_LINESTRIP, 2, host::GpuTopology::LineStrip},
        {PR_TRIANGLELIST, 1, host::GpuTopology::TriangleList},
        {PR_TRIANGLESTRIP, 2, host::GpuTopology::TriangleStrip},
        {PR_TRIANGLEFAN, 2, host::GpuTopology::TriangleList},
        {9, 1, host::GpuTopology::PointList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Without this, the draws of earlier types would be added to the count and index 0 would
        // show the first type's topology.
        Device().draws.clear();
        Submit16(c.type, {V(0), V(1), V(2), V(3)});
        Submit16(c.type, {V(0), V(1), V(2), V(3)});
        GR_D3D_Flush();
        ASSERT_EQ(Device().draws.size(), c.draws);
        EXPECT_EQ(Device().draws[0].topology, c.topology);
    }
}

// A fan of n vertices becomes n - 2 triangles that all start at vertex 0, so 5 vertices give 3
// triangles and 9 list vertices.
TEST_F(Batcher, FanBecomesTriangleList)
{
    Submit16(PR_TRIANGLEFAN, {V(0), V(1), V(2), V(3), V(4)});
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 1u);
    const host::RecordedDraw& draw = Device().draws[0];
    ASSERT_EQ(draw.count, 9u);
    const float expected[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (size_t i = 0; i < 9; i++)
        EXPECT_EQ(XOf(draw, i), expected[i]) << i;
}

// Below three vertices there is no triangle to expand, so the flush must neither draw nor map a
// buffer. The memory handed out still has to hold the count asked for, as a caller writes its
// vertices before it can know that nothing will be drawn.
TEST_F(Batcher, FanOfFewerThanThreeVerticesDrawsNothing)
{
    for (int32_t count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        uint8_t* out = GR_D3D_AllocVerts(PR_TRIANGLEFAN, nullptr, 16, count);
        std::memset(out, 0, static_cast<size_t>(count) * 16);
        GR_D3D_Flush();
    }
    EXPECT_TRUE(Device().draws.empty());
    EXPECT_EQ(Calls("MapDiscard") + Calls("MapNoOverwrite"), 0u);
}

TEST_F(Batcher, TextureOrFormatChangeFlushes)
{
    const uint32_t white = 0xFFFFFFFF;
    // Both pages hold the same single white pixel. The batch must therefore split on which page is
    // used, not on what the page contains.
    TexturePage* a = GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(&white), 1, 1, nullptr);
    TexturePage* b = GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(&white), 1, 1, nullptr);
    Vertex24 quad[3] = {};
    // The two runs on a join into 6 vertices; the change to b ends that batch, and the untextured
    // 16-byte run ends the next. That makes three draws from four submissions.
    std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, a, 24, 3), quad, sizeof(quad));
    std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, a, 24, 3), quad, sizeof(quad));
    std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, b, 24, 3), quad, sizeof(quad));
    Submit16(PR_TRIANGLELIST, {V(0), V(1), V(2)});
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 3u);
    EXPECT_EQ(Device().draws[0].count, 6u);
    ASSERT_NE(a->deviceTexture, nullptr) << "a page goes on the device when a batch binds it";
    ASSERT_NE(b->deviceTexture, nullptr);
    EXPECT_EQ(Device().draws[0].textures[0], a->deviceTexture->texture);
    EXPECT_EQ(Device().draws[1].textures[0], b->deviceTexture->texture);
    EXPECT_EQ(Device().draws[0].stride, 24u);
    EXPECT_EQ(Device().draws[2].stride, 16u);
    ASSERT_NE(GR_D3D_GetDefaultTexture()->deviceTexture, nullptr);
    EXPECT_EQ(Device().draws[2].textures[0], GR_D3D_GetDefaultTexture()->deviceTexture->texture)
        << "an untextured batch samples the default white texture";
    // The checks above read through both pages, so they are freed last, when no pending batch uses
    // them any more.
    GR_D3D_FreeTexture(a);
    GR_D3D_FreeTexture(b);
}

// Three draws: 16-byte vertices, 36-byte vertices unlit, then the same 36-byte vertices lit. The
// vertex program depends on both format and lighting, while the input layout depends on the format
// alone and stays the same for the last two.
TEST_F(Batcher, ProgramFollowsFormatAndLighting)
{
    Submit16(PR_TRIANGLELIST, {V(0), V(1), V(2)});
    GR_D3D_Flush();
    std::vector<uint8_t> full(36 * 3, 0);
    std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, nullptr, 36, 3), full.data(), full.size());
    GR_D3D_Flush();
    g_RenderStateManager.SetLighting(true);
    std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, nullptr, 36, 3), full.data(), full.size());
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 3u);
    EXPECT_NE(Device().draws[0].vertexProgram, Device().draws[1].vertexProgram);
    EXPECT_NE(Device().draws[1].vertexProgram, Device().draws[2].vertexProgram) << "lit and unlit programs";
    EXPECT_EQ(Device().draws[1].layout, Device().draws[2].layout);
}

// The pixel stage leaves out the alpha test and the fog while they are off; each pair of states has
// its own program, made on first use (the real device's golden images show what each one draws).
TEST_F(Batcher, PixelProgramFollowsAlphaTestAndFog)
{
    RenderStateManager& m = g_RenderStateManager;
    // The first four pairs are the combinations of the two states; the last two repeat the first
    // two pairs to show that an existing program is found again instead of being made anew.
    const std::pair<uint32_t, uint32_t> states[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (const auto& [alphaTest, fog] : states) {
        m.SetRenderState(5, alphaTest);
        m.SetRenderState(13, fog);
        Submit16(PR_TRIANGLELIST, {V(0), V(1), V(2)});
        GR_D3D_Flush();
    }
    // Every round has already flushed, so switching the states off leaves nothing to draw and the
    // count stays at six.
    m.SetRenderState(5, 0);
    m.SetRenderState(13, 0);
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 6u);
    std::vector<host::GpuHandle> programs;
    for (const host::RecordedDraw& draw : Device().draws)
        programs.push_back(draw.pixelProgram);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(programs[i], programs[j]) << i << " and " << j;
    EXPECT_EQ(programs[4], programs[0]);
    EXPECT_EQ(programs[5], programs[1]);
    EXPECT_EQ(std::count(Device().calls.begin(), Device().calls.end(), "CreatePixelProgram"), 4)
        << "each of the four variants once, at its first draw";
}

// A device starts with no built-in program or layout made: a software rasteriser compiles each one
// as it is made. A draw makes what it uses, once. The programs of game shaders that earlier tests of
// this process made are remade on every new device at its start: the counts are taken from there.
TEST_F(Batcher, ProgramsAndLayoutsAreMadeAtTheirFirstDraw)
{
    host::RecordingDevice fresh(64, 64);
    GR_D3D_StartOnDevice(&fresh);
    const auto vertexAtStart = std::count(fresh.calls.begin(), fresh.calls.end(), "CreateVertexProgram");
    const auto pixelAtStart = std::count(fresh.calls.begin(), fresh.calls.end(), "CreatePixelProgram");
    EXPECT_EQ(vertexAtStart, pixelAtStart) << "only whole game programs are remade at the start";
    // Counts the calls made since the start. Any name other than the two program calls has nothing
    // subtracted, which holds for layouts because the next check finds none made at the start.
    auto made = [&](const char* call) {
        const auto atStart = std::string(call) == "CreateVertexProgram"  ? vertexAtStart
                             : std::string(call) == "CreatePixelProgram" ? pixelAtStart
                                                                         : 0;
        return std::count(fresh.calls.begin(), fresh.calls.end(), call) - atStart;
    };
    EXPECT_EQ(made("CreateInputLayout"), 0);
    // The second round repeats the first exactly, so the counts of one below show that program and
    // layout were kept.
    for (int round = 0; round < 2; ++round) {
        Submit16(PR_TRIANGLELIST, {V(0), V(1), V(2)});
        GR_D3D_Flush();
    }
    // Copied now, before the 36-byte draw, so that it holds two draws; the later copy holds three.
    const std::vector<host::RecordedDraw> draws = fresh.draws;
    EXPECT_EQ(made("CreateVertexProgram"), 1) << "the colour program alone";
    EXPECT_EQ(made("CreatePixelProgram"), 1);
    EXPECT_EQ(made("CreateInputLayout"), 1);
    std::vector<uint8_t> full(36 * 3, 0);
    std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, nullptr, 36, 3), full.data(), full.size());
    GR_D3D_Flush();
    EXPECT_EQ(made("CreateVertexProgram"), 2);
    EXPECT_EQ(made("CreateInputLayout"), 2);
    const std::vector<host::RecordedDraw> after = fresh.draws;
    // The fixture's device is put back before the first ASSERT, which would leave the function on
    // failure while the graphics code still used the local device about to be destroyed.
    GR_D3D_StartOnDevice(&Device());
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].vertexProgram, 0u);
    EXPECT_NE(draws[0].pixelProgram, 0u);
    EXPECT_NE(draws[0].layout, 0u);
    EXPECT_EQ(draws[1].vertexProgram, draws[0].vertexProgram);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_NE(after[2].vertexProgram, draws[0].vertexProgram);
}

TEST_F(Batcher, CustomFormats)
{
    // The format's id goes where other tests pass a plain stride such as 16 or 24, so it must be
    // registered before vertices are reserved with it. The strides checked here, 16 and later 28,
    // come from 12 bytes for an element of type 3 and 4 bytes for one of type 5.
    auto* format = new VertexFormat();
    VertexFormat_AddElement(format, 3, VU_POSITION, 1);
    VertexFormat_AddElement(format, 5, VU_COLOR, 2);
    VertexFormat_Register(format);
    VertexFormat_BuildInputElements(format);
    ASSERT_EQ(format->stride, 16u);
    uint8_t* out = GR_D3D_AllocVerts(PR_POINTLIST, nullptr, format->id, 2);
    std::memset(out, 0, 32);
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_EQ(Device().draws[0].stride, 16u);
    EXPECT_NE(Device().draws[0].layout, 0u);

    // A format with no elements has stride 0: nothing is batched or drawn, and nothing divides by it.
    auto* empty = new VertexFormat();
    VertexFormat_Register(empty);
    GR_D3D_AllocVerts(PR_TRIANGLELIST, nullptr, empty->id, 3);
    GR_D3D_Flush();
    EXPECT_EQ(Device().draws.size(), 1u);

    // An id that names no format is batched with stride 1, but no layout reads it: the device would
    // fetch 36 bytes per vertex from a buffer of 1 byte per vertex.
    testing::internal::CaptureStdout();
    // The complaint about the id is printed when the vertices are reserved, the one about the
    // layout when they are flushed. Each needs its own capture, because googletest allows one
    // stdout capture at a time.
    out = GR_D3D_AllocVerts(PR_POINTLIST, nullptr, 0x1FFFFFF, 4);
    std::memset(out, 0, 4);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Invalid vertex format: 0x1ffffff\n");
    testing::internal::CaptureStdout();
    GR_D3D_Flush();
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Draw failed due to invalid input layout\n"), std::string::npos) << printed;
    EXPECT_EQ(Device().draws.size(), 1u);

    // A custom format with position and colour beside other elements is drawn by the colour program
    // through a layout of its own stride.
    auto* extra = new VertexFormat();
    VertexFormat_AddElement(extra, 3, VU_POSITION, 1);
    VertexFormat_AddElement(extra, 3, VU_NORMAL, 2);
    VertexFormat_AddElement(extra, 5, VU_COLOR, 4);
    VertexFormat_Register(extra);
    VertexFormat_BuildInputElements(extra);
    std::memset(GR_D3D_AllocVerts(PR_POINTLIST, nullptr, extra->id, 1), 0, 28);
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 2u);
    EXPECT_EQ(Device().draws[1].stride, 28u);
    EXPECT_NE(Device().draws[1].layout, 0u);
    VertexFormat_Free(extra);
    VertexFormat_Free(format);
    VertexFormat_Free(empty);
}

// A buffer that the current frame has drawn from must keep its contents, so a second large batch
// needs a second record. Starting a new frame makes the earlier records available again.
TEST_F(Batcher, RingReusesEarlierFrameRecordsOnly)
{
    // Each batch of 16384 vertices of 24 bytes fills a whole 589824-byte record.
    std::vector<uint8_t> bytes(16384 * 24, 0);
    // Each call sends 16384 * 24 = 393216 bytes and flushes them as a batch of their own.
    auto big = [&] {
        std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 16384), bytes.data(), bytes.size());
        GR_D3D_Flush();
    };
    big();
    big();
    EXPECT_EQ(g_BatchStatistics.ringRecords, 2u) << "a record used in this frame is never discarded";
    GR_D3D_BatchNewFrame();
    // Forgets the maps of the first frame, so the counts below cover the new frame alone.
    Device().calls.clear();
    big();
    EXPECT_EQ(g_BatchStatistics.ringRecords, 2u) << "an earlier frame's record is reused";
    EXPECT_EQ(Calls("MapDiscard"), 1u);
    Submit16(PR_POINTLIST, {V(0)});
    GR_D3D_Flush();
    // The sum leaves open whether the single point is appended to the current record or goes into
    // a discarded one; what matters is one map per batch and no new record.
    EXPECT_EQ(Calls("MapNoOverwrite") + Calls("MapDiscard"), 2u);
    EXPECT_EQ(g_BatchStatistics.ringRecords, 2u);

    // A batch larger than a record gets a record of its own size.
    std::vector<uint8_t> huge(700000, 0);
    // 43750 vertices of 16 bytes are exactly the 700000 bytes prepared above.
    std::memcpy(GR_D3D_AllocVerts(PR_POINTLIST, nullptr, 16, 43750), huge.data(), huge.size());
    GR_D3D_Flush();
    EXPECT_EQ(g_BatchStatistics.ringRecords, 3u);
    EXPECT_EQ(Device().draws.back().count, 43750u);
}

// Vertices can be handed back while their batch is still pending: of 4 reserved, 3 are returned
// and the flush draws the remaining one.
TEST_F(Batcher, UnallocGivesVerticesBack)
{
    uint8_t* out = GR_D3D_AllocVerts(PR_POINTLIST, nullptr, 16, 4);
    std::memset(out, 0, 64);
    GR_D3D_UnallocVerts(3);
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_EQ(Device().draws[0].count, 1u);
}

} // namespace

namespace {

// The staging array starts empty with each device start and grows by powers of two.
TEST_F(Batcher, StagingGrowsToHoldThePendingVerticesToo)
{
    // The restart drops whatever staging size earlier work had reached; the byte counts below hold
    // only from an empty array.
    GR_D3D_StopDevice();
    GR_D3D_StartOnDevice(&Device());
    Device().draws.clear();
    Submit16(PR_TRIANGLELIST, {V(0), V(1), V(2)}); // 48 bytes: 64 bytes of staging, room for 4
    Submit16(PR_TRIANGLELIST, {V(3), V(4), V(5)}); // no room: drawn apart, staging grows for 3 + 3
    Submit16(PR_TRIANGLELIST, {V(6), V(7), V(8)}); // 128 bytes hold 8: joins
    GR_D3D_Flush();
    // The second run needs (3 + 3) * 16 = 96 bytes, which rounds up to 128. The third then brings
    // the pending vertices to 6, within the 8 that fit.
    ASSERT_EQ(Device().draws.size(), 2u);
    EXPECT_EQ(Device().draws[0].count, 3u);
    EXPECT_EQ(Device().draws[1].count, 6u);
    // The second draw holds V(3) to V(8), so index 3 is the first vertex of the run that joined.
    EXPECT_EQ(XOf(Device().draws[1], 3), 6.0f);

    // A request far beyond the capacity is taken whole.
    std::vector<uint8_t> bytes(5000 * 16, 0);
    // 5000 * 16 is 80000 bytes against 128 of staging, so growing must reach the requested size at
    // once; a single doubling would leave the copy running past the end.
    std::memcpy(GR_D3D_AllocVerts(PR_POINTLIST, nullptr, 16, 5000), bytes.data(), bytes.size());
    GR_D3D_Flush();
    EXPECT_EQ(Device().draws.back().count, 5000u);
}

} // namespace

namespace {

// Draws what lies in the current ring record after the last batch: before any batch there is no
// record and nothing is drawn.
TEST_F(Batcher, CurrentDynamicBufferDrawsFromItsFillOffset)
{
    GR_D3D_StopDevice();
    GR_D3D_StartOnDevice(&Device());
    Device().draws.clear();
    GR_D3D_DrawCurrentDynamicBuffer(PR_TRIANGLELIST, 3, 16);
    EXPECT_TRUE(Device().draws.empty());

    // These vertices have nonzero bytes, so a draw that wrongly began at the start of the record
    // would fail the all-zero check below.
    Submit16(PR_TRIANGLELIST, {V(1), V(2), V(3)});
    GR_D3D_Flush();
    // The batch took the first 48 bytes of the record, so 2 vertices of 16 bytes are read from
    // bytes 48 to 79.
    GR_D3D_DrawCurrentDynamicBuffer(PR_LINELIST, 2, 16);
    ASSERT_EQ(Device().draws.size(), 2u);
    const host::RecordedDraw& draw = Device().draws[1];
    EXPECT_EQ(draw.topology, host::GpuTopology::LineList);
    EXPECT_EQ(draw.count, 2u);
    ASSERT_EQ(draw.vertices.size(), 32u);
    EXPECT_TRUE(std::all_of(draw.vertices.begin(), draw.vertices.end(), [](uint8_t b) { return b == 0; }))
        << "the bytes after the batch, not the batch's";
}

// The reserved word is zeroed only if bit 0 was set: flags 3 become 2 and 77 becomes 0, while
// flags 2 leave both fields as they were. The return value is the flags after the change.
TEST_F(Batcher, ClearPendingFlagClearsBitZeroAndTheReservedWord)
{
    const struct {
        uint32_t flags;
        uint32_t after;
        uint64_t reservedAfter;
    } cases[] = {{1, 0, 0}, {3, 2, 0}, {2, 2, 77}, {0, 0, 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        DeviceVertexBuffer record;
        record.flags = c.flags;
        record.reserved = 77;
        EXPECT_EQ(DeviceVertexBuffer_ClearPendingFlag(&record), c.after);
        EXPECT_EQ(record.flags, c.after);
        EXPECT_EQ(record.reserved, c.reservedAfter);
    }
}

// A record in which no buffer was ever created passes just like a created one, so a true result
// does not tell a caller that there is a device buffer behind the record.
TEST_F(Batcher, EveryVertexBufferRecordIsValid)
{
    DeviceVertexBuffer empty;
    DeviceVertexBuffer made;
    ASSERT_TRUE(GR_D3D_CreateVertexBuffer(&made, 16, 4, 0));
    EXPECT_TRUE(GR_D3D_IsVertexBufferValid(&empty));
    EXPECT_TRUE(GR_D3D_IsVertexBufferValid(&made));
    GR_D3D_ReleaseVertexBuffer(&made);
}

} // namespace
