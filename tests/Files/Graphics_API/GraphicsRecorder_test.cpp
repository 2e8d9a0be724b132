/*
 * Checks how a recorder turns primitives into plain point, line and triangle lists, how it
 * retextures and grows them, and how a recording reaches the device. The first tests read the
 * lists directly and need no device. The later ones run on a recording device: AddPrimitive fills
 * the lists, GR_D3D_DrawRecording gives each non-empty list a vertex buffer and draws it, and the
 * tests count the creations, uploads and draws that were logged. They empty those logs between
 * steps, so each count covers one step. Draws are expected in the order triangles, lines, points.
 */
#include "GraphicsFixture.h"

#include "Files/Graphics_API/GraphicsRecorder.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {
// Vertices whose first field is their index.
std::vector<RecordedVertex> Numbered(int32_t n)
{
    // Nine 32-bit fields make the 36 bytes that the buffer tests use as their stride. The index in
    // the first one shows later which source vertex an entry came from.
    std::vector<RecordedVertex> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++)
        v[static_cast<size_t>(i)] = {{uint32_t(i), 100, 200, 300, 400, 500, 0, 700, 800}};
    return v;
}

std::vector<uint32_t> Indices(const RecordedVertexList& list)
{
    // Reads only up to count, because the storage can be larger than what has been recorded.
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < list.count; i++)
        out.push_back(list.storage[i].fields[0]);
    return out;
}
} // namespace

TEST(GraphicsRecorder, PrimitivesUnrollIntoPlainLists)
{
    // What one primitive of n vertices should leave in each list, as source indices. An empty list
    // means that nothing may be added there.
    struct Case {
        int32_t type, n;
        std::vector<uint32_t> points, lines, triangles;
    };
    // A strip's second triangle is 1, 2, 3 reversed into 3, 2, 1, so that it winds like its
    // neighbours; a fifth vertex adds 2, 3, 4 in plain order. A fan of five gives three triangles,
    // each starting at vertex 0. A strip or fan too short for one line or triangle records
    // nothing.
    const Case cases[] = {
        {PR_POINTLIST, 3, {0, 1, 2}, {}, {}},
        {0, 2, {0, 1}, {}, {}}, // an unknown type records points
        {7, 1, {0}, {}, {}},
        {PR_LINELIST, 4, {}, {0, 1, 2, 3}, {}},
        {PR_LINESTRIP, 4, {}, {0, 1, 1, 2, 2, 3}, {}},
        {PR_LINESTRIP, 1, {}, {}, {}},
        {PR_TRIANGLELIST, 3, {}, {}, {0, 1, 2}},
        {PR_TRIANGLESTRIP, 4, {}, {}, {0, 1, 2, 3, 2, 1}},
        {PR_TRIANGLESTRIP, 5, {}, {}, {0, 1, 2, 3, 2, 1, 2, 3, 4}},
        {PR_TRIANGLESTRIP, 2, {}, {}, {}},
        {PR_TRIANGLEFAN, 5, {}, {}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {PR_TRIANGLEFAN, 2, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " n " << c.n);
        // A new recorder for each case, so that its lists hold this primitive alone.
        GraphicsRecorder recorder;
        const std::vector<RecordedVertex> v = Numbered(c.n);
        recorder.AddPrimitive(c.type, c.n, v.data());
        EXPECT_EQ(Indices(recorder.m_points), c.points);
        EXPECT_EQ(Indices(recorder.m_lines), c.lines);
        EXPECT_EQ(Indices(recorder.m_triangles), c.triangles);
    }
}

TEST(GraphicsRecorder, VerticesKeepTheirFieldsAndTakeTheCurrentTexture)
{
    GraphicsRecorder recorder;
    recorder.SetTexture(40);
    const std::vector<RecordedVertex> v = Numbered(3);
    recorder.AddPrimitive(PR_TRIANGLELIST, 3, v.data());
    ASSERT_EQ(recorder.m_triangles.count, 3);
    const RecordedVertex& first = recorder.m_triangles.storage[0];
    // The recorder puts its own texture into this field, whatever the source vertex held there,
    // while the other fields are copied through.
    EXPECT_EQ(first.fields[RECORDED_VERTEX_TEXTURE], 40u);
    EXPECT_EQ(first.fields[5], 500u);
    EXPECT_EQ(first.fields[8], 800u);
}

// A texture change reaches back to the vertices already recorded, but only to those that still
// carry the texture being replaced. The steps go from 10 to 20 and then to 30, with one vertex set
// to 99 by hand to show that it is skipped.
TEST(GraphicsRecorder, SetTextureRetexturesWhatTheCurrentTextureRecorded)
{
    GraphicsRecorder recorder;
    recorder.SetTexture(10);
    const std::vector<RecordedVertex> v = Numbered(2);
    recorder.AddPrimitive(PR_LINELIST, 2, v.data());
    recorder.SetTexture(20);
    EXPECT_EQ(recorder.m_lines.storage[0].fields[RECORDED_VERTEX_TEXTURE], 20u);
    recorder.AddPrimitive(PR_POINTLIST, 2, v.data());
    recorder.m_lines.storage[1].fields[RECORDED_VERTEX_TEXTURE] = 99; // not the current texture: kept
    recorder.SetTexture(31);                                          // bit 0 is cleared on the way in
    EXPECT_EQ(recorder.m_texture, 30u);
    EXPECT_EQ(recorder.m_lines.storage[0].fields[RECORDED_VERTEX_TEXTURE], 30u);
    EXPECT_EQ(recorder.m_lines.storage[1].fields[RECORDED_VERTEX_TEXTURE], 99u);
    EXPECT_EQ(recorder.m_points.storage[1].fields[RECORDED_VERTEX_TEXTURE], 30u);

    // The lock is written straight into the field, because SetTexture clears bit 0 of what it is
    // given and so could not set an odd value.
    recorder.m_texture = 31; // locked: nothing changes
    recorder.SetTexture(50);
    EXPECT_EQ(recorder.m_texture, 31u);
    EXPECT_EQ(recorder.m_points.storage[1].fields[RECORDED_VERTEX_TEXTURE], 30u);
}

// Reserve adds the request to count and enlarges the storage when the new count does not fit. Here
// the counts go 5, 6, 21 and the capacities 5, 10, 40.
TEST(GraphicsRecorder, ReserveDoublesFromTheFirstRequestAndShrinksOnAsk)
{
    RecordedVertexList list;
    ASSERT_TRUE(GraphicsRecorder::Reserve(list, 5));
    EXPECT_EQ(list.capacity, 5);
    EXPECT_EQ(list.count, 5);
    ASSERT_TRUE(GraphicsRecorder::Reserve(list, 1));
    EXPECT_EQ(list.capacity, 10);
    EXPECT_EQ(list.count, 6);
    // The count becomes 6 + 15 = 21. Doubling 10 once gives 20, which is still too small, so it
    // doubles again to 40.
    ASSERT_TRUE(GraphicsRecorder::Reserve(list, 15));
    EXPECT_EQ(list.capacity, 40);
    // A request of zero succeeds and leaves the count as it was.
    ASSERT_TRUE(GraphicsRecorder::Reserve(list, 0));
    EXPECT_EQ(list.count, 21);
    // Numbers the entries so that the check after shrinking can tell whether the contents moved
    // along with the storage.
    for (int32_t i = 0; i < list.count; i++)
        list.storage[i].fields[0] = uint32_t(i);
    // SHRINK is a special request: it cuts the capacity to the count, from 40 to 21, and adds
    // nothing.
    ASSERT_TRUE(GraphicsRecorder::Reserve(list, GraphicsRecorder::SHRINK));
    EXPECT_EQ(list.capacity, 21);
    for (int32_t i = 0; i < list.count; i++)
        ASSERT_EQ(list.storage[i].fields[0], uint32_t(i));
    // A count past the largest i32 is refused and changes nothing.
    EXPECT_FALSE(GraphicsRecorder::Reserve(list, 0x7FFFFFF0u));
    // 21 + 0x7FFFFFF0 is 2147483653, six more than a signed 32-bit count can hold.
    EXPECT_EQ(list.count, 21);
    EXPECT_EQ(list.capacity, 21);
    // The list stands alone here, with no recorder to release its storage, so the test frees it.
    MemoryManager::Free(list.storage);
}

namespace {
using GraphicsRecorderOnDevice = RecordingGraphics;

// Gives the recorder's three lists device buffers, as drawing a recording does.
void MakeDeviceBuffers(GraphicsRecorder& recorder)
{
    // Room for one triangle, one line and one point, at 36 bytes a vertex. A failed assertion
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(GR_D3D_CreateVertexBuffer(&recorder.m_triangleBuffer, 36, 3, 0));
    ASSERT_TRUE(GR_D3D_CreateVertexBuffer(&recorder.m_lineBuffer, 36, 2, 0));
    ASSERT_TRUE(GR_D3D_CreateVertexBuffer(&recorder.m_pointBuffer, 36, 1, 0));
}
} // namespace

// Walks through the ways the three buffers can go: a texture change, an explicit free and the
// recorder's destructor. A locked recorder ignores the texture change and keeps them.
TEST_F(GraphicsRecorderOnDevice, TheDeviceBuffersGoWithARetextureAndWithTheRecorder)
{
    // Counts are compared with this starting value, since the device may already hold objects of
    // its own.
    const size_t before = Device().LiveObjects();
    {
        // The inner block ends the recorder's life before the last check, so the destructor's work
        // can be counted.
        GraphicsRecorder recorder;
        MakeDeviceBuffers(recorder);
        EXPECT_EQ(Device().LiveObjects(), before + 3);
        // The buffers hold vertices with the old texture, so a retexture releases them and sets
        // their handles to zero.
        recorder.SetTexture(8);
        EXPECT_EQ(Device().LiveObjects(), before);
        EXPECT_EQ(recorder.m_triangleBuffer.buffer, 0u);
        EXPECT_EQ(recorder.m_lineBuffer.buffer, 0u);
        EXPECT_EQ(recorder.m_pointBuffer.buffer, 0u);

        MakeDeviceBuffers(recorder);
        GR_D3D_FreeRecordingBuffers(&recorder);
        EXPECT_EQ(Device().LiveObjects(), before) << "the point list's buffer goes too";

        MakeDeviceBuffers(recorder);
        // An odd value locks the texture. The three buffers made just before therefore outlive
        // SetTexture and are left for the destructor.
        recorder.m_texture = 9; // locked: the buffers stay
        recorder.SetTexture(10);
        EXPECT_EQ(Device().LiveObjects(), before + 3);
    }
    EXPECT_EQ(Device().LiveObjects(), before) << "the destructor releases them";
}

// Each non-empty list is drawn from a buffer of its own, made and filled at the first draw; a list
// that grew since gets a larger one, and an empty list gets none.
TEST_F(GraphicsRecorderOnDevice, DrawingARecordingDrawsEachListFromItsBuffer)
{
    GraphicsRecorder recorder;
    const std::vector<RecordedVertex> v = Numbered(4);
    recorder.AddPrimitive(PR_TRIANGLELIST, 3, v.data());
    recorder.AddPrimitive(PR_POINTLIST, 2, v.data());
    GR_D3D_DrawRecording(&recorder, 5, 6, 7);
    EXPECT_EQ(Calls("CreateVertexBuffer"), 2u);
    EXPECT_EQ(recorder.m_lineBuffer.buffer, 0u) << "the empty line list has no buffer";
    ASSERT_EQ(Device().draws.size(), 2u);
    EXPECT_EQ(Device().draws[0].topology, host::GpuTopology::TriangleList);
    EXPECT_EQ(Device().draws[0].count, 3u);
    // The stride is one recorded vertex, and the bytes sent must equal the list's storage.
    EXPECT_EQ(Device().draws[0].stride, 36u);
    EXPECT_EQ(Device().draws[0].vertices.size(), 3 * sizeof(RecordedVertex));
    EXPECT_EQ(std::memcmp(Device().draws[0].vertices.data(), recorder.m_triangles.storage, 3 * 36), 0);
    EXPECT_EQ(Device().draws[1].topology, host::GpuTopology::PointList);
    EXPECT_EQ(Device().draws[1].count, 2u);

    Device().draws.clear();
    Device().calls.clear();
    recorder.AddPrimitive(PR_LINELIST, 2, v.data());
    // Source vertices 2 and 3 follow the 0 and 1 recorded before, so the point list now holds four
    // entries and no longer fits its buffer of two.
    recorder.AddPrimitive(PR_POINTLIST, 2, v.data() + 2);
    GR_D3D_DrawRecording(&recorder, 0, 0, 0);
    EXPECT_EQ(Calls("CreateVertexBuffer"), 2u) << "the new line list and the grown point list";
    // Only the outgrown point buffer is released; the triangle list did not change and keeps its
    // own.
    EXPECT_EQ(Calls("ReleaseBuffer"), 1u);
    ASSERT_EQ(Device().draws.size(), 3u);
    EXPECT_EQ(Device().draws[1].topology, host::GpuTopology::LineList);
    EXPECT_EQ(Device().draws[2].count, 4u);
    EXPECT_EQ(Device().draws[2].vertices.size(), 4 * sizeof(RecordedVertex)) << "all four points are in the buffer";
    // The new buffer fits exactly: four vertices of 36 bytes, 144 in all.
    EXPECT_EQ(recorder.m_pointBuffer.size, 4 * sizeof(RecordedVertex));
}

namespace {
// Updates of each of the recorder's three device buffers (triangles, lines, points) since the last call.
std::array<size_t, 3> Uploads(host::RecordingDevice& device, const GraphicsRecorder& recorder)
{
    // Counts logged updates by comparing handles with the recorder's present buffers, so updates
    // to a buffer released since then are not counted. A handle of zero means that no buffer
    // exists, and it is left out.
    std::array<size_t, 3> counts{};
    const uint32_t buffers[3] = {recorder.m_triangleBuffer.buffer, recorder.m_lineBuffer.buffer,
                                 recorder.m_pointBuffer.buffer};
    for (host::GpuHandle updated : device.bufferUpdates)
        for (size_t i = 0; i < 3; i++)
            counts[i] += buffers[i] != 0 && updated == buffers[i];
    // Emptied after reading, so the next call reports only what came later.
    device.bufferUpdates.clear();
    return counts;
}
} // namespace

// A list goes to the device once: drawing it again uploads nothing, a list that grows is uploaded
// again alone, a retexture uploads all again, and after a free the next draw makes and fills new
// buffers, drawing the recorded vertices as they now are.
TEST_F(GraphicsRecorderOnDevice, EachListIsUploadedOnceUntilItGrowsOrItsBuffersAreFreed)
{
    GraphicsRecorder recorder;
    const std::vector<RecordedVertex> v = Numbered(4);
    recorder.AddPrimitive(PR_TRIANGLELIST, 3, v.data());
    recorder.AddPrimitive(PR_LINELIST, 2, v.data());
    recorder.AddPrimitive(PR_POINTLIST, 2, v.data());
    // Drops updates logged before the first draw, which are not part of the count.
    Device().bufferUpdates.clear();
    GR_D3D_DrawRecording(&recorder, 0, 0, 0);
    EXPECT_EQ(Uploads(Device(), recorder), (std::array<size_t, 3>{1, 1, 1})) << "the first draw";

    // Another position needs no upload, because the offset goes through the world matrix and the
    // vertices stay the same.
    GR_D3D_DrawRecording(&recorder, 4, 4, 0);
    EXPECT_EQ(Uploads(Device(), recorder), (std::array<size_t, 3>{0, 0, 0})) << "drawn again";

    recorder.AddPrimitive(PR_POINTLIST, 1, v.data() + 2);
    // The handle is kept to show that the line list still uses the same buffer, and was not merely
    // left out of the uploads.
    const uint32_t lines = recorder.m_lineBuffer.buffer;
    GR_D3D_DrawRecording(&recorder, 0, 0, 0);
    EXPECT_EQ(Uploads(Device(), recorder), (std::array<size_t, 3>{0, 0, 1})) << "only the grown point list";
    EXPECT_EQ(recorder.m_lineBuffer.buffer, lines);

    // Changing the texture rewrites the recorded vertices and drops the buffers, so the next draw
    // has to make and fill them again.
    recorder.SetTexture(8);
    GR_D3D_DrawRecording(&recorder, 0, 0, 0);
    EXPECT_EQ(Uploads(Device(), recorder), (std::array<size_t, 3>{1, 1, 1})) << "retextured in place";

    GR_D3D_FreeRecordingBuffers(&recorder);
    // Sends whatever is still waiting before the logs are emptied, so the three draws counted
    // below come from the next call alone.
    GR_D3D_Flush();
    Device().draws.clear();
    Device().calls.clear();
    GR_D3D_DrawRecording(&recorder, 0, 0, 0);
    EXPECT_EQ(Calls("CreateVertexBuffer"), 3u) << "new buffers after the free";
    EXPECT_EQ(Uploads(Device(), recorder), (std::array<size_t, 3>{1, 1, 1})) << "filled again";
    ASSERT_EQ(Device().draws.size(), 3u);
    // In the order in which the lists are drawn, so that index i matches both arrays.
    const RecordedVertexList* lists[3] = {&recorder.m_triangles, &recorder.m_lines, &recorder.m_points};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& drawn = Device().draws[i].vertices;
        ASSERT_EQ(drawn.size(), size_t(lists[i]->count) * sizeof(RecordedVertex));
        EXPECT_EQ(std::memcmp(drawn.data(), lists[i]->storage, drawn.size()), 0);
        // The texture set before the free is still in the list, and the bytes drawn match it.
        EXPECT_EQ(lists[i]->storage[0].fields[RECORDED_VERTEX_TEXTURE], 8u);
    }
}

TEST_F(GraphicsRecorderOnDevice, TheWorldMovesForTheRecordingAndComesBack)
{
    // Scales x and y by two, so that the order of scaling and moving shows in the result.
    Matrix world = Matrix::Scaling(2, 2, 1), during, after;
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
    GraphicsRecorder recorder;
    const std::vector<RecordedVertex> v = Numbered(3);
    recorder.AddPrimitive(PR_TRIANGLELIST, 3, v.data());
    GR_D3D_DrawRecording(&recorder, 5, 6, 7);
    ASSERT_EQ(Device().draws.size(), 1u);
    // worldmat is the first matrix of the vertex constants: scaled, then moved.
    ASSERT_GE(Device().draws[0].vertexConstants[0].size(), 64u);
    // The first 64 bytes are the sixteen floats of the matrix in force during the draw.
    std::memcpy(during.m, Device().draws[0].vertexConstants[0].data(), 64);
    // The offset is applied after the scale and is not scaled itself: x = 1 ends up at 1 * 2 + 5 =
    // 7, not at (1 + 5) * 2 = 12.
    const Matrix expected = world * Matrix::Translation(5, 6, 7);
    for (int32_t i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(during.m[i], expected.m[i]) << i;
    GR_D3D_GetMatrix(MATRIX_WORLD, after);
    // Compared byte for byte: the saved matrix has to come back itself, not one computed by
    // undoing the move.
    EXPECT_EQ(std::memcmp(after.m, world.m, sizeof world.m), 0);
}

// Of these six types only the fan is reported as not native; the other five are.
TEST(VertexBuilder, OnlyTheFanIsNotANativePrimitive)
{
    for (int32_t type : {PR_POINTLIST, PR_LINELIST, PR_LINESTRIP, PR_TRIANGLELIST, PR_TRIANGLESTRIP})
        EXPECT_TRUE(GR_D3D_IsNativePrimitive(type)) << type;
    EXPECT_FALSE(GR_D3D_IsNativePrimitive(PR_TRIANGLEFAN));
}
