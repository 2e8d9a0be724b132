// Vertex-buffer records and the buffer built-ins that read them and surfaces.
#include "BufferFixture.h"
#include "Files/Buffer/Buffer_Functions.h"
#include "Files/Buffer/Buffer_GraphicsHooks.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_BufferHooks.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Texts = std::vector<std::string>;

// The hooks go in after the base class is set up, and the vertex buffers are freed before it is
// torn down. Freeing them after each test lets the next one count on the slots 0 and 1 being free.
class BufferVertex : public BufferFamilyTest {
protected:
    void SetUp() override
    {
        BufferFamilyTest::SetUp();
        Graphics_InstallBufferHooks();
    }
    void TearDown() override
    {
        VertexBuffer_FreeAll();
        BufferFamilyTest::TearDown();
    }
};
} // namespace

TEST_F(BufferVertex, RecordsTakeTheLowestSlotZeroFilled)
{
    EXPECT_EQ(CreateBufferVertex(16), 0);
    EXPECT_EQ(CreateBufferVertex(8), 1);
    const Buffer_Vertex* record = VertexBuffer_Get(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Capacity, 8u);
    EXPECT_EQ(record->m_Format, -1);
    EXPECT_FALSE(record->m_Frozen);
    EXPECT_EQ(std::vector<uint8_t>(record->m_pData, record->m_pData + 8), std::vector<uint8_t>(8, 0));
    VertexBuffer_Delete(0);
    EXPECT_EQ(VertexBuffer_Get(0), nullptr);
    EXPECT_EQ(VertexBuffer_Get(-1), nullptr);
    // Slot 0 became free with the delete, so the new record goes there and not to slot 2.
    EXPECT_EQ(CreateBufferVertex(4), 0);
}

// The frozen record has no vertices either, yet the error names the freeze, which shows that this
// is checked before emptiness. The unformatted one has 2 vertices but still the format -1 of a new
// record, and it counts as empty. Record 40 was never made.
TEST_F(BufferVertex, BuiltinsCheckTheRecordInOrder)
{
    const int32_t frozen = CreateBufferVertex(16);
    VertexBuffer_Get(frozen)->m_Frozen = true;
    const int32_t empty = CreateBufferVertex(16);
    const int32_t unformatted = CreateBufferVertex(16);
    VertexBuffer_Get(unformatted)->m_VertexCount = 2;
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        Texts errors;
    };
    const Case cases[] = {
        {"buffer_create_from_vertex_buffer",
         {40, 1, 1},
         {"buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."}},
        {"buffer_create_from_vertex_buffer",
         {frozen, 1, 1},
         {"buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."}},
        {"buffer_create_from_vertex_buffer",
         {empty, 1, 1},
         {"buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."}},
        {"buffer_create_from_vertex_buffer",
         {unformatted, 1, 1},
         {"buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."}},
        {"buffer_create_from_vertex_buffer_ext",
         {frozen, 1, 1, 0, 1},
         {"buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer."}},
        {"buffer_copy_from_vertex_buffer",
         {40, 0, 1, 0, 0},
         {"buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"}},
        {"buffer_copy_from_vertex_buffer",
         {empty, 0, 1, 0, 0},
         {"buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        EXPECT_EQ(call.errors, c.errors);
        // The create built-ins answer -1 on an error; for the copy only the error text is checked.
        if (std::string(c.name) != "buffer_copy_from_vertex_buffer") {
            EXPECT_EQ(call.Number(), -1.0);
        }
    }
}

TEST_F(BufferVertex, SurfaceBuiltinsNeedABufferAndASurface)
{
    const int32_t id = static_cast<int32_t>(CallBuiltin("buffer_create", {16, 1, 1}).Number());
    // With buffer 99 missing, the surface is not reported at all. The second call passes a good
    // buffer, so there the error is about surface 7.
    EXPECT_EQ(CallBuiltin("buffer_get_surface", {99, 0, 0}).errors, Texts{"Illegal Buffer Index 99"});
    EXPECT_EQ(CallBuiltin("buffer_set_surface", {id, 7, 0}).errors, Texts{"surface does not exist 7"});
}

TEST_F(BufferVertex, WithoutGraphicsHooksNoVertexBufferAndNoSurfaceIsSeen)
{
    const int32_t vertices = CreateBufferVertex(16);
    ASSERT_NE(VertexBuffer_Get(vertices), nullptr);
    const int32_t id = static_cast<int32_t>(CallBuiltin("buffer_create", {16, 1, 1}).Number());
    const BufferGraphicsHooks saved = g_BufferGraphicsHooks;
    // The record still exists, as checked above, but the built-ins reach vertex buffers and
    // surfaces only through these hooks. With the hooks emptied they report the same errors as for
    // a record or surface that was never made.
    g_BufferGraphicsHooks = BufferGraphicsHooks{};
    EXPECT_EQ(CallBuiltin("buffer_create_from_vertex_buffer", {vertices, 1, 1}).errors,
              Texts{"buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."});
    EXPECT_EQ(CallBuiltin("buffer_copy_from_vertex_buffer", {vertices, 0, 1, id, 0}).errors,
              Texts{"buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"});
    EXPECT_EQ(CallBuiltin("buffer_get_surface", {id, 0, 0}).errors, Texts{"surface does not exist 0"});
    // The hooks are global and have to be put back. The checks between use EXPECT, which goes on
    // after a failure; a failed ASSERT would leave the test before this line.
    g_BufferGraphicsHooks = saved;
}
