// Vertex buffers built by script through the vertex_* built-ins: element writers (validating and
// fast), their refusals, growth, freezing, submission through the batcher on a recording device,
// and the exchange with data buffers.

#include "GraphicsFixture.h"

#include "Files/Function/Function_Buffer.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_BufferHooks.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "support/BuiltinHarness.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// The built-ins are registered once for the whole test run; finding "vertex_begin" means an
// earlier test has done it. The buffer hooks are installed again on each call.
void RegisterVertexFunctions()
{
    int32_t id = -1;
    if (!Function_Find("vertex_begin", &id)) {
        InitBufferFunctions();
        InitVertexBufferFunctions();
        InitVertexFormatFunctions();
    }
    Graphics_InstallBufferHooks();
}

// A custom format built by script: "p" position (2 floats), "P" position_3d, "c" colour, "t" texcoord,
// "n" normal, "1".."4" custom float1..float4, "u" custom ubyte4.
int32_t MakeFormat(const char* elements)
{
    CallBuiltin("vertex_format_begin");
    // Elements are added in the order of the letters, which sets their offsets in the vertex. A
    // letter without a case adds nothing and raises no error.
    for (const char* e = elements; *e != '\0'; e++) {
        switch (*e) {
        case 'p':
            CallBuiltin("vertex_format_add_position");
            break;
        case 'P':
            CallBuiltin("vertex_format_add_position_3d");
            break;
        case 'c':
            CallBuiltin("vertex_format_add_colour");
            break;
        case 't':
            CallBuiltin("vertex_format_add_texcoord");
            break;
        case 'n':
            CallBuiltin("vertex_format_add_normal");
            break;
        case '1':
        case '2':
        case '3':
        case '4':
            // Subtracting '0' turns the digit into the type number: '3' gives 3, the float3 type.
            CallBuiltin("vertex_format_add_custom", {double(*e - '0'), 5});
            break;
        case 'u':
            CallBuiltin("vertex_format_add_custom", {6, 5});
            break;
        }
    }
    return static_cast<int32_t>(CallBuiltin("vertex_format_end").Number());
}

int32_t NewBuffer()
{
    return static_cast<int32_t>(CallBuiltin("vertex_create_buffer").Number());
}

// Reads at a byte offset from the start of the buffer, not at a vertex index. The offset is not
// checked, so offset + 4 must lie within the block, and record must not be null.
float FloatAt(const Buffer_Vertex* record, uint32_t offset)
{
    float value = 0;
    std::memcpy(&value, record->m_pData + offset, 4);
    return value;
}

uint32_t WordAt(const Buffer_Vertex* record, uint32_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, record->m_pData + offset, 4);
    return value;
}

// Writes count vertices of a position_3d + colour format: x = i, y = 2i, z = 0, colour i.
void WritePoints(int32_t buffer, int32_t count)
{
    // A vertex takes 16 bytes, three floats and a colour, and is counted once both are written.
    // Since x is the index, a test can tell which vertex it is looking at. Numbering starts again
    // at 0 on each call, even when the buffer already holds points.
    for (int32_t i = 0; i < count; i++) {
        CallBuiltin("vertex_position_3d", {buffer, i, 2 * i, 0});
        CallBuiltin("vertex_argb", {buffer, i});
    }
}

// Sets up the built-ins and two formats for each test: m_positionColour with 12 bytes per vertex
// (two floats and a colour) and m_point with 16 (three floats and a colour). Offsets and sizes in
// the tests follow from these two numbers.
class VertexBuffers : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        RegisterVertexFunctions();
        m_positionColour = MakeFormat("pc");
        m_point = MakeFormat("Pc");
    }
    void TearDown() override
    {
        // The choice between validating and fast writers is global, so it is put back here for the
        // tests that follow. Vertex buffers are freed before the formats they use, and both before
        // the base fixture with its device goes.
        VertexBuilder_SetChecked(true);
        VertexBuffer_FreeAll();
        FreeAllBuffers();
        VertexFormat_Shutdown();
        RecordingGraphics::TearDown();
    }
    // A finished buffer of count points of the position_3d + colour format.
    int32_t Points(int32_t count)
    {
        const int32_t buffer = NewBuffer();
        CallBuiltin("vertex_begin", {buffer, m_point});
        WritePoints(buffer, count);
        CallBuiltin("vertex_end", {buffer});
        return buffer;
    }
    // Sums the vertices over m_drawsCopy, which a test has to fill from the device itself; until
    // then the answer is 0.
    uint64_t DrawnVertices() const
    {
        uint64_t n = 0;
        for (const host::RecordedDraw& draw : m_drawsCopy)
            n += draw.count;
        return n;
    }
    std::vector<host::RecordedDraw> m_drawsCopy;
    int32_t m_positionColour = -1;
    int32_t m_point = -1;
};

// With 12 bytes per vertex, the first position lies at 0, its colour at 8, the second position at
// 12 and its colour at 20. Two whole vertices leave the write position at 24.
TEST_F(VertexBuffers, WritersStoreEachElementAtItsOffset)
{
    const int32_t buffer = NewBuffer();
    EXPECT_EQ(buffer, 0);
    CallBuiltin("vertex_begin", {buffer, m_positionColour});
    const BuiltinCall write = CallBuiltin("vertex_position", {buffer, 1.5, -2});
    EXPECT_EQ(write.Number(), 0.0);
    // The colour comes without alpha and the third argument supplies it: 1 becomes 0xFF in the top
    // byte. vertex_argb below takes all four channels in one number.
    CallBuiltin("vertex_colour", {buffer, 0x123456, 1});
    CallBuiltin("vertex_position", {buffer, 3, 4});
    CallBuiltin("vertex_argb", {buffer, double(0x80FF00FFu)});
    CallBuiltin("vertex_end", {buffer});
    const Buffer_Vertex* record = VertexBuffer_Get(buffer);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_VertexCount, 2);
    EXPECT_EQ(record->m_WritePosition, 24u);
    EXPECT_EQ(FloatAt(record, 0), 1.5f);
    EXPECT_EQ(FloatAt(record, 4), -2.0f);
    EXPECT_EQ(WordAt(record, 8), 0xFF123456u);
    EXPECT_EQ(FloatAt(record, 12), 3.0f);
    EXPECT_EQ(WordAt(record, 20), 0x80FF00FFu);
    EXPECT_EQ(CallBuiltin("vertex_get_number", {buffer}).Number(), 2.0);
    EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", {buffer}).Number(), 32768.0);
}

TEST_F(VertexBuffers, OutOfOrderWritesLandInPlaceWithOneWarning)
{
    const int32_t buffer = NewBuffer();
    CallBuiltin("vertex_begin", {buffer, m_positionColour});
    const BuiltinCall colour = CallBuiltin("vertex_colour", {buffer, 0xFF, 0.5});
    const BuiltinCall position = CallBuiltin("vertex_position", {buffer, 7, 8});
    EXPECT_EQ(colour.console, Texts{"warning - vertex_colour - vertex buffer is being filled out of order, should be "
                                    "filled in same order as format declaration"});
    EXPECT_TRUE(position.console.empty());
    const Buffer_Vertex* record = VertexBuffer_Get(buffer);
    EXPECT_EQ(FloatAt(record, 0), 7.0f);
    EXPECT_EQ(WordAt(record, 8), 0x7F0000FFu);
    EXPECT_EQ(record->m_VertexCount, 1);
}

TEST_F(VertexBuffers, ColourAlphaIsTruncatedAndHeld)
{
    // Alpha times 255 is cut, not rounded: 0.999 gives 254.745 and is stored as 254, and 0.5 gives
    // 127. Values outside 0 to 1 are held at 0 or 255.
    const struct {
        double alpha;
        uint32_t byte;
    } cases[] = {{1.5, 255}, {-0.2, 0}, {0.5, 127}, {1.0, 255}, {0.0, 0}, {0.999, 254}};
    const int32_t buffer = NewBuffer();
    CallBuiltin("vertex_begin", {buffer, m_positionColour});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        CallBuiltin("vertex_position", {buffer, 0, 0});
        CallBuiltin("vertex_colour", {buffer, 0x01020304, c.alpha});
        const Buffer_Vertex* record = VertexBuffer_Get(buffer);
        // The vertex has just been completed, so its colour is the last four bytes before the
        // write position. The top byte of 0x01020304 is dropped in favour of the alpha argument.
        EXPECT_EQ(WordAt(record, record->m_WritePosition - 4), (c.byte << 24) | 0x020304u);
    }
}

TEST_F(VertexBuffers, Refusals)
{
    // Four buffers stand for the states a call can meet: building has a vertex with just its
    // position written, idle was never begun, textured is finished but has no colour, and frozen
    // is finished and on the device.
    const int32_t missingColour = MakeFormat("pt");
    const int32_t building = NewBuffer();
    CallBuiltin("vertex_begin", {building, m_positionColour});
    CallBuiltin("vertex_position", {building, 0, 0});
    const int32_t idle = NewBuffer();
    const int32_t textured = NewBuffer();
    CallBuiltin("vertex_begin", {textured, missingColour});
    CallBuiltin("vertex_position", {textured, 0, 0});
    CallBuiltin("vertex_texcoord", {textured, 0, 0});
    CallBuiltin("vertex_end", {textured});
    const int32_t frozen = Points(3);
    ASSERT_EQ(CallBuiltin("vertex_freeze", {frozen}).Number(), 0.0);
    const struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    } cases[] = {
        {"vertex_position", {99, 0, 0}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position", {frozen, 0, 0}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position", {idle, 0, 0}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"vertex_position",
         {building, 0, 0},
         "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
        {"vertex_normal", {building, 0, 0, 1}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {"vertex_float4", {building, 0, 0, 0, 0}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {"vertex_begin", {99, m_point}, "Illegal vertex buffer specified"},
        {"vertex_begin", {frozen, m_point}, "Illegal vertex buffer specified"},
        {"vertex_begin", {idle, 16}, "Illegal vertex format specified"},
        {"vertex_end", {99}, "Illegal vertex buffer specified."},
        {"vertex_end", {building}, "Must finish writing vertex before end."},
        {"vertex_submit", {99, 4, -1}, "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_submit", {idle, 4, -1}, "vertex_submit: Must finish with vertex_end() before submitting."},
        {"vertex_submit", {frozen, 6, -1}, "vertex_submit: Primitive type error."},
        {"vertex_submit", {frozen, 0, -1}, "vertex_submit: Primitive type error."},
        {"vertex_submit",
         {textured, 4, -1},
         "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
         "and colour)"},
        {"vertex_freeze", {frozen}, "vertex_freeze: Illegal vertex buffer specified."},
        {"vertex_freeze", {building}, "vertex_freeze: must end the vertex builder first"},
        {"vertex_get_number", {99}, "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_get_buffer_size", {-1}, "Vertex Buffer index is out of range"},
        {"vertex_delete_buffer", {99}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
    };
    // The cases share the same buffers and run one after another, so a refused call must not
    // change any state. If one did, such as by completing the open vertex of building, later cases
    // would report another error.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.error);
        EXPECT_EQ(CallBuiltin(c.name, c.args).errors, Texts{c.error});
    }
    EXPECT_EQ(CallBuiltinWithCount("vertex_position", 2, {building, 0}).errors,
              Texts{"VERTEX BUILDER: Illegal argument count"});
    // A refused write leaves the vertex as it was: its position is in, its colour still open.
    EXPECT_EQ(VertexBuffer_Get(building)->m_WrittenMask, 1u);
    EXPECT_EQ(VertexBuffer_Get(frozen)->m_VertexCount, 3) << "a refused vertex_begin changes nothing";
}

// A buffer does not keep its format alive. The format is needed again at each validating write and
// at submission, and both report it once it has been deleted. Deleting m_point does no harm to
// other tests because SetUp makes it anew.
TEST_F(VertexBuffers, DeletedFormatIsRefusedWhileBuildingAndAtSubmit)
{
    const int32_t format = MakeFormat("pc");
    const int32_t buffer = NewBuffer();
    CallBuiltin("vertex_begin", {buffer, format});
    CallBuiltin("vertex_position", {buffer, 0, 0});
    CallBuiltin("vertex_format_delete", {format});
    EXPECT_EQ(CallBuiltin("vertex_colour", {buffer, 0, 1}).errors, Texts{"VERTEX BUILDER: vertex format invalid\n\n"});
    const int32_t finished = Points(2);
    CallBuiltin("vertex_format_delete", {m_point});
    EXPECT_EQ(CallBuiltin("vertex_submit", {finished, 4, -1}).errors, Texts{"vertex_submit: vertex format invalid"});
}

// Asking for 100 bytes gives a block of 256, room for exactly 16 vertices of 16 bytes. The 17th
// makes it grow by half its size and one more vertex: 256 + 128 + 16 = 400.
TEST_F(VertexBuffers, BlocksGrowByHalfPlusOneVertex)
{
    const int32_t buffer = static_cast<int32_t>(CallBuiltin("vertex_create_buffer_ext", {100}).Number());
    EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", {buffer}).Number(), 256.0);
    CallBuiltin("vertex_begin", {buffer, m_point});
    WritePoints(buffer, 16); // 256 bytes: fits exactly
    EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", {buffer}).Number(), 256.0);
    WritePoints(buffer, 1);
    EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", {buffer}).Number(), 256.0 + 128 + 16);
    const Buffer_Vertex* record = VertexBuffer_Get(buffer);
    // Byte 15 * 16 is the x of the last vertex written before the block grew.
    EXPECT_EQ(FloatAt(record, 15 * 16), 15.0f) << "the bytes written before growing are kept";
    EXPECT_EQ(record->m_VertexCount, 17);

    // A size past the largest block gives an empty buffer that grows as it is written.
    const auto huge = static_cast<int32_t>(CallBuiltin("vertex_create_buffer_ext", {4294967295.0}).Number());
    EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", {huge}).Number(), 0.0);
    CallBuiltin("vertex_begin", {huge, m_point});
    WritePoints(huge, 2);
    EXPECT_EQ(CallBuiltin("vertex_get_number", {huge}).Number(), 2.0);
    EXPECT_EQ(CallBuiltin("vertex_get_buffer_size", {huge}).Number(), 16.0 + 8 + 16) << "0 + 0 + 16, then 16 + 8 + 16";
}

// Fast writers do not look elements up by kind; they append at the write position and accept only
// what the format has next. They return undefined where the validating ones return 0, and that
// tells which set is bound.
TEST_F(VertexBuffers, ReleaseModeBindsTheFastWritersThatAppendInOrder)
{
    VertexBuilder_SetChecked(false);
    const int32_t buffer = NewBuffer();
    CallBuiltin("vertex_begin", {buffer, m_positionColour});
    const BuiltinCall write = CallBuiltin("vertex_position", {buffer, 5, 6});
    EXPECT_EQ(write.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    CallBuiltin("vertex_colour", {buffer, 0xABCDEF, 1});
    CallBuiltin("vertex_position", {buffer, 7, 8});
    const Buffer_Vertex* record = VertexBuffer_Get(buffer);
    EXPECT_EQ(record->m_VertexCount, 1);
    // Here the write position moves with each element rather than with each vertex: one vertex of
    // 12 bytes and the 8 bytes of the second position make 20. The second vertex is not counted
    // until its colour arrives.
    EXPECT_EQ(record->m_WritePosition, 20u);
    EXPECT_EQ(WordAt(record, 8), 0xFFABCDEFu);
    EXPECT_EQ(FloatAt(record, 16), 8.0f);
    // Even the fast writers never write an element the format does not have next, nor into a
    // buffer that is not being built.
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    } cases[] = {
        {"vertex_float4",
         {buffer, 1, 2, 3, 4},
         "VERTEX BUILDER: element does not match the next element of the vertex format\n\n"},
        {"vertex_position",
         {buffer, 1, 2},
         "VERTEX BUILDER: element does not match the next element of the vertex format\n\n"},
        {"vertex_position", {77, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_argb", {NewBuffer(), 1}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallBuiltin(c.name, c.args).errors, Texts{c.error});
    }
    // The refused writes left the position where it was, so the open vertex can still be
    // continued.
    EXPECT_EQ(record->m_WritePosition, 20u);
    VertexBuilder_SetChecked(true);
    EXPECT_EQ(CallBuiltin("vertex_position", {buffer, 1, 2}).Number(), 0.0) << "the validating set is back";
}

// These are the functions C++ code calls directly. They append in format order like the fast
// writers, but a bad buffer or an element out of turn is dropped silently instead of raising an
// error.
TEST_F(VertexBuffers, EngineWritersAppendLikeTheFastSet)
{
    const int32_t buffer = NewBuffer();
    VertexBuffer_Begin(buffer, m_point);
    VertexBuffer_WritePosition3D(buffer, 1, 2, 3);
    VertexBuffer_WriteColour(buffer, 0x0000FF, 0.5);
    VertexBuffer_WritePosition3D(99, 1, 2, 3); // ignored
    VertexBuffer_WriteTexcoord(buffer, 1, 1);  // not the format's next element: ignored
    const Buffer_Vertex* record = VertexBuffer_Get(buffer);
    EXPECT_EQ(record->m_VertexCount, 1);
    EXPECT_EQ(FloatAt(record, 8), 3.0f);
    EXPECT_EQ(WordAt(record, 12), 0x7F0000FFu);
    EXPECT_EQ(record->m_WritePosition, 16u);
}

TEST_F(VertexBuffers, EngineWritersStoreEveryElementKindInFormatOrder)
{
    const int32_t buffer = NewBuffer();
    // The floats before the last element number 2 + 3 + 2 + 1 + 2 + 3 + 4 = 17, or 68 bytes. The
    // writers below fill them with 1 to 17, so float i must hold i + 1, and a wrong offset shows
    // at once. The ubyte4 follows at byte 68.
    VertexBuffer_Begin(buffer, MakeFormat("pnt1234u"));
    VertexBuffer_WritePosition(buffer, 1, 2);
    VertexBuffer_WriteNormal(buffer, 3, 4, 5);
    VertexBuffer_WriteTexcoord(buffer, 6, 7);
    VertexBuffer_WriteFloat1(buffer, 8);
    VertexBuffer_WriteFloat2(buffer, 9, 10);
    VertexBuffer_WriteFloat3(buffer, 11, 12, 13);
    VertexBuffer_WriteFloat4(buffer, 14, 15, 16, 17);
    const uint8_t bytes[4] = {0x01, 0x02, 0x03, 0x04};
    VertexBuffer_WriteUbyte4(buffer, bytes);
    const Buffer_Vertex* record = VertexBuffer_Get(buffer);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_VertexCount, 1);
    EXPECT_EQ(record->m_WritePosition, 17u * 4 + 4);
    for (uint32_t i = 0; i < 17; i++)
        EXPECT_EQ(FloatAt(record, i * 4), float(i + 1)) << "float " << i;
    // The four bytes are stored in the order given; read as one little-endian word they appear
    // reversed.
    EXPECT_EQ(WordAt(record, 68), 0x04030201u);
}

// A list can be cut between primitives and sent in several draws. A strip shares vertices between
// triangles and is not cut: one that is too large draws nothing and leaves a console message, yet
// raises no script error.
TEST_F(VertexBuffers, LargeSubmitsGoInChunksOfWholePrimitives)
{
    const struct {
        int32_t vertices;
        int32_t type;
        uint64_t drawn;
        bool tooLarge;
    } cases[] = {
        {20000, PR_POINTLIST, 20000, false},    {16384, PR_TRIANGLELIST, 16384, false},
        {16383, PR_TRIANGLELIST, 16383, false}, {20000, PR_TRIANGLESTRIP, 0, true},
        {20000, PR_LINELIST, 20000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + " of type " + std::to_string(c.type));
        const int32_t buffer = Points(c.vertices);
        Device().draws.clear();
        const BuiltinCall submit = CallBuiltin("vertex_submit", {buffer, c.type, -1});
        // Submitted vertices wait in the batcher, so the draws are complete only after the flush.
        GR_D3D_Flush();
        EXPECT_TRUE(submit.errors.empty());
        EXPECT_EQ(submit.Number(), -1.0);
        EXPECT_EQ(Mentions(submit.console, "vertex_submit()::size exceeds maximum allowable size"), c.tooLarge);
        // The draws are copied for DrawnVertices to sum; the device's own list is cleared at the
        // start of the next case.
        m_drawsCopy = Device().draws;
        EXPECT_EQ(DrawnVertices(), c.drawn);
        // The vertices arrive in order: the last drawn one is the buffer's last.
        if (c.drawn > 0) {
            const host::RecordedDraw& last = m_drawsCopy.back();
            float x = 0;
            // Vertices take 16 bytes, so this is the x of the last one in the last draw. It must
            // equal the buffer's last index, which holds only if no chunk was lost or sent out of
            // order.
            std::memcpy(&x, last.vertices.data() + (last.count - 1) * 16, 4);
            EXPECT_EQ(x, static_cast<float>(c.vertices - 1));
        }
        CallBuiltin("vertex_delete_buffer", {buffer});
    }
}

TEST_F(VertexBuffers, FrozenBuffersDrawFromTheirDeviceCopyAndSurviveADeviceRestart)
{
    const int32_t buffer = Points(6);
    EXPECT_EQ(CallBuiltin("vertex_freeze", {buffer}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("vertex_get_number", {buffer}).Number(), 6.0);
    Device().draws.clear();
    EXPECT_TRUE(CallBuiltin("vertex_submit", {buffer, PR_TRIANGLELIST, -1}).errors.empty());
    // No flush is needed here, unlike in the test above: a frozen buffer is drawn straight from
    // its own device copy, in a single draw.
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_EQ(Device().draws[0].count, 6u);
    EXPECT_EQ(Device().draws[0].stride, 16u);
    ASSERT_EQ(Device().draws[0].vertices.size(), 96u);
    float x = 0;
    // Byte 5 * 16 = 80 is the x of the sixth and last point; the whole copy is 6 * 16 = 96 bytes.
    std::memcpy(&x, Device().draws[0].vertices.data() + 5 * 16, 4);
    EXPECT_EQ(x, 5.0f);

    // The device stops and starts again (as after a lost device): the copy is made again from the
    // kept bytes when the buffer is next drawn.
    GR_D3D_StopDevice();
    GR_D3D_StartOnDevice(&Device());
    Device().draws.clear();
    EXPECT_TRUE(CallBuiltin("vertex_submit", {buffer, PR_POINTLIST, -1}).errors.empty());
    ASSERT_EQ(Device().draws.size(), 1u);
    ASSERT_EQ(Device().draws[0].vertices.size(), 96u);
    std::memcpy(&x, Device().draws[0].vertices.data() + 5 * 16, 4);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(CallBuiltin("vertex_delete_buffer", {buffer}).Number(), -1.0);
    EXPECT_EQ(VertexBuffer_Get(buffer), nullptr);
}

// Each sweep counts every pending delete down by one; a buffer goes (its device copy with it) when its
// count reaches 0, and one that is not pending stays.
TEST_F(VertexBuffers, PendingDeletesGoWhenTheirCountRunsOut)
{
    // With counts of 1 and 3, the first sweep removes soon and takes later down to 2, the second
    // takes it to 1, and the third removes it. kept has a count of 0, which means that no delete
    // is pending.
    const int32_t kept = Points(3), soon = Points(3), later = Points(3);
    ASSERT_EQ(CallBuiltin("vertex_freeze", {later}).Number(), 0.0);
    VertexBuffer_Get(soon)->m_PendingDelete = 1;
    VertexBuffer_Get(later)->m_PendingDelete = 3;
    // Taken after the freeze, so it includes the device copy of later. The buffer made in between
    // is not frozen and adds nothing, so exactly one object fewer is expected at the end.
    const size_t liveWithCopy = Device().LiveObjects();

    VertexBuffer_SweepPendingDeletes();
    EXPECT_EQ(VertexBuffer_Get(soon), nullptr);
    ASSERT_NE(VertexBuffer_Get(later), nullptr);
    EXPECT_EQ(VertexBuffer_Get(later)->m_PendingDelete, 2u);
    EXPECT_EQ(NewBuffer(), soon) << "the emptied slot is taken again";

    VertexBuffer_SweepPendingDeletes();
    ASSERT_NE(VertexBuffer_Get(later), nullptr);
    VertexBuffer_SweepPendingDeletes();
    EXPECT_EQ(VertexBuffer_Get(later), nullptr);
    EXPECT_EQ(Device().LiveObjects(), liveWithCopy - 1) << "the device copy is released";

    ASSERT_NE(VertexBuffer_Get(kept), nullptr);
    EXPECT_EQ(VertexBuffer_Get(kept)->m_PendingDelete, 0u);
    EXPECT_EQ(CallBuiltin("vertex_get_number", {kept}).Number(), 3.0);
}

TEST_F(VertexBuffers, MadeFromDataBuffers)
{
    // Two vertices of the point format written into a grow buffer.
    const auto data = static_cast<int32_t>(CallBuiltin("buffer_create", {0, 1, 1}).Number());
    // Writes each vertex as three floats and a 32-bit colour, the 16 bytes of the point format.
    // With the stray byte added there are 33 bytes, and 33 / 16 gives two whole vertices.
    for (int i = 0; i < 2; i++) {
        for (double v : {1.0 + i, 2.0, 3.0})
            CallBuiltin("buffer_write", {data, BUFFER_F32, v});
        CallBuiltin("buffer_write", {data, BUFFER_U32, double(0xFF00FF00u)});
    }
    CallBuiltin("buffer_write", {data, BUFFER_U8, 1}); // a stray byte: not a whole vertex
    const auto made = static_cast<int32_t>(CallBuiltin("vertex_create_buffer_from_buffer", {data, m_point}).Number());
    const Buffer_Vertex* record = VertexBuffer_Get(made);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_VertexCount, 2);
    // The 32 bytes of vertices still get a block of 256, the same size that a request for 100
    // bytes gets.
    EXPECT_EQ(record->m_Capacity, 256u);
    EXPECT_EQ(FloatAt(record, 16), 2.0f);
    Device().draws.clear();
    EXPECT_TRUE(CallBuiltin("vertex_submit", {made, PR_POINTLIST, -1}).errors.empty()) << "it is finished";
    GR_D3D_Flush();
    EXPECT_EQ(Device().draws.size(), 1u);

    // A wrap buffer of 40 bytes read from offset 32 runs round its end.
    const auto wrap = static_cast<int32_t>(CallBuiltin("buffer_create", {40, 2, 1}).Number());
    // Float i lies at byte 4 * i, so a vertex read from byte 32 takes floats 8 and 9, runs past
    // the end at 40 and goes on with floats 0 and 1.
    for (int i = 0; i < 10; i++)
        CallBuiltin("buffer_poke", {wrap, 4 * i, BUFFER_F32, i});
    const auto wrapped =
        static_cast<int32_t>(CallBuiltin("vertex_create_buffer_from_buffer_ext", {wrap, m_point, 32, 1}).Number());
    const Buffer_Vertex* round = VertexBuffer_Get(wrapped);
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->m_VertexCount, 1);
    EXPECT_EQ(FloatAt(round, 0), 8.0f);
    EXPECT_EQ(FloatAt(round, 8), 0.0f);
    EXPECT_EQ(FloatAt(round, 12), 1.0f);

    // This buffer of 32 bytes does not wrap, so a range has to lie wholly inside it. Offset 17
    // plus one vertex of 16 bytes ends at 33 and is refused, while offset 16 ends at 32 and is
    // accepted below. A count of 1 << 28 asks for 2^32 bytes, which would wrap to 0 in 32 bits.
    const auto fixed = static_cast<int32_t>(CallBuiltin("buffer_create", {32, 0, 1}).Number());
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    } cases[] = {
        {"vertex_create_buffer_from_buffer",
         {99, m_point},
         "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer",
         {data, 12345},
         "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer_ext",
         {fixed, m_point, 17, 1},
         "vertex_create_buffer_from_buffer_ext: specified range is outside the buffer"},
        {"vertex_create_buffer_from_buffer_ext",
         {fixed, m_point, -1, 1},
         "vertex_create_buffer_from_buffer_ext: specified range is outside the buffer"},
        {"vertex_create_buffer_from_buffer_ext",
         {fixed, m_point, 0, -1},
         "vertex_create_buffer_from_buffer_ext: specified range is outside the buffer"},
        {"vertex_create_buffer_from_buffer_ext",
         {fixed, m_point, 0, 1 << 28},
         "vertex_create_buffer_from_buffer_ext: specified range is outside the buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        EXPECT_EQ(call.errors, Texts{c.error});
        // A refused call also returns -1, so a script that goes on does not mistake the answer for
        // buffer 0.
        EXPECT_EQ(call.Number(), -1.0);
    }
    EXPECT_NE(CallBuiltin("vertex_create_buffer_from_buffer_ext", {fixed, m_point, 16, 1}).Number(), -1.0)
        << "the last whole vertex of the buffer";
}

TEST_F(VertexBuffers, VerticesCopyIntoDataBuffers)
{
    const int32_t buffer = Points(10);
    const auto dest = static_cast<int32_t>(CallBuiltin("buffer_create", {64, 0, 1}).Number());
    // Asks for ten vertices from vertex 8 of a buffer of ten. The count is cut to the two that are
    // left, and they land at byte 4 of the destination, leaving 4 + 32 bytes in use.
    EXPECT_TRUE(CallBuiltin("buffer_copy_from_vertex_buffer", {buffer, 8, 10, dest, 4}).errors.empty());
    IBuffer* copy = GetIBuffer(dest);
    ASSERT_NE(copy, nullptr);
    float x = 0;
    std::memcpy(&x, copy->m_pData + 4, 4);
    EXPECT_EQ(x, 8.0f);
    std::memcpy(&x, copy->m_pData + 4 + 16, 4);
    EXPECT_EQ(x, 9.0f);
    EXPECT_EQ(copy->m_UsedSize, 4 + 32) << "two vertices are left from vertex 8";

    const auto whole = static_cast<int32_t>(CallBuiltin("buffer_create_from_vertex_buffer", {buffer, 1, 1}).Number());
    IBuffer* created = GetIBuffer(whole);
    ASSERT_NE(created, nullptr);
    // Without a range the whole buffer is copied: 10 vertices of 16 bytes, not the larger block
    // they are stored in.
    EXPECT_EQ(created->m_Size, 160);
    EXPECT_EQ(std::memcmp(created->m_pData, VertexBuffer_Get(buffer)->m_pData, 160), 0);
    // The last two arguments are the first vertex and the count: two vertices from vertex 3 give
    // 32 bytes whose first x is 3.
    const auto part =
        static_cast<int32_t>(CallBuiltin("buffer_create_from_vertex_buffer_ext", {buffer, 0, 1, 3, 2}).Number());
    IBuffer* slice = GetIBuffer(part);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->m_Size, 32);
    std::memcpy(&x, slice->m_pData, 4);
    EXPECT_EQ(x, 3.0f);
    // Freezing comes last because the copies above need a buffer that is not frozen.
    CallBuiltin("vertex_freeze", {buffer});
    EXPECT_EQ(CallBuiltin("buffer_copy_from_vertex_buffer", {buffer, 0, 1, dest, 0}).errors,
              Texts{"buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."});
}

} // namespace
