/*
 * Writes vertex elements into a buffer between vertex_begin and vertex_end, for scripts and for
 * native code. A table describes each writer, and templates turn every row into a validating and a
 * fast script function. The validating ones place an element at its offset inside the current
 * vertex and step on by a whole stride once the mask is full. The fast ones and the native writers
 * share VertexBuffer_AppendElement, which appends at the running write position. The two families
 * track a partial vertex in different fields, so one vertex has to be filled by one family alone.
 */
#include "Files/Graphics_API/Buffer_Vertex_Writers.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"

#include <cstring>
#include <initializer_list>

namespace {

// These values index WRITERS, so the order here must match the order of its rows.
enum WriterId : int32_t {
    W_POSITION,
    W_POSITION_3D,
    W_COLOUR,
    W_ARGB,
    W_TEXCOORD,
    W_NORMAL,
    W_FLOAT1,
    W_FLOAT2,
    W_FLOAT3,
    W_FLOAT4,
    W_UBYTE4,
    W_COUNT
};

// The type of the float rows is also their number of floats, which Encode and AppendFloats rely
// on. The last column counts the buffer argument too: vertex_position takes two floats and the
// buffer, so 3.
constexpr VertexWriter WRITERS[W_COUNT] = {
    {"vertex_position", VU_POSITION, 2, 3},
    {"vertex_position_3d", VU_POSITION, 3, 4},
    {"vertex_colour", VU_COLOR, 5, 3},
    {"vertex_argb", VU_COLOR, 5, 2},
    {"vertex_texcoord", VU_TEXCOORD, 2, 3},
    {"vertex_normal", VU_NORMAL, 3, 4},
    {"vertex_float1", 0, 1, 2},
    {"vertex_float2", 0, 2, 3},
    {"vertex_float3", 0, 3, 4},
    {"vertex_float4", 0, 4, 5},
    {"vertex_ubyte4", 0, 6, 5},
};

// The element's bytes from the arguments after the buffer.
template <int32_t W> void Encode(const RValue* args, uint8_t* out)
{
    // Argument 0 is the buffer, so the values start at argument 1 in every branch.
    if constexpr (W == W_COLOUR) {
        const uint32_t value = VertexBuilder_ColourValue(KKGetUint32(args, 1), KKGetReal(args, 2));
        std::memcpy(out, &value, 4);
    } else if constexpr (W == W_ARGB) {
        const uint32_t value = KKGetUint32(args, 1);
        std::memcpy(out, &value, 4);
    } else if constexpr (W == W_UBYTE4) {
        // The cast keeps the low eight bits: 255 stays 255, 256 becomes 0 and 300 becomes 44.
        for (int i = 0; i < 4; i++)
            out[i] = static_cast<uint8_t>(KKGetInt32(args, 1 + i));
    } else {
        // The largest row has four floats, so this branch writes at most 16 bytes.
        constexpr uint32_t floats = WRITERS[W].type;
        for (uint32_t i = 0; i < floats; i++) {
            const float value = static_cast<float>(KKGetReal(args, static_cast<int>(1 + i)));
            std::memcpy(out + 4 * i, &value, 4);
        }
    }
}

// The first element of the writer's kind whose bit is not yet written; null when none is left, with
// *exists telling whether the format has such an element at all.
const VertexElement* FindElement(const VertexFormat& format, const VertexWriter& writer, uint32_t written, bool* exists)
{
    *exists = false;
    // Elements are tried in declaration order, so with two elements of the same kind the first
    // call fills the first and the second call the second. A usage of 0 in the writer matches on
    // type alone.
    for (const VertexElement& element : format.elements) {
        if (element.type != writer.type || (writer.usage != 0 && element.usage != writer.usage))
            continue;
        *exists = true;
        if ((written & element.bit) == 0)
            return &element;
    }
    return nullptr;
}

// Checks run from the argument count through the record, the build state and the format to the
// room, and the element is looked up last. The result is 0 whether or not the write succeeds.
template <int32_t W> void F_CheckedWrite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr const VertexWriter& writer = WRITERS[W];
    RValue_SetNumber(result, 0.0);
    if (argc != writer.argc) {
        KKError("VERTEX BUILDER: Illegal argument count");
        return;
    }
    Buffer_Vertex* record = VertexBuffer_Get(KKGetInt32(args, 0));
    if (record == nullptr || record->m_Frozen) {
        KKError("VERTEX BUILDER: Illegal vertex buffer specified.");
        return;
    }
    if (record->m_BuildingFormat == VERTEX_FORMAT_NONE) {
        KKError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return;
    }
    const VertexFormat* format = VertexFormat_Find(record->m_BuildingFormat);
    if (format == nullptr) {
        KKError("VERTEX BUILDER: vertex format invalid\n\n");
        return;
    }
    // Room for the whole vertex is asked for at every element, because the element may sit
    // anywhere within the stride. This has to come before the target address is formed, since
    // growing can replace the block.
    if (!VertexBuffer_Reserve(record, format->stride)) {
        VertexBuilder_ReportFastFailure(VertexWriteResult::TooLarge);
        return;
    }
    bool exists = false;
    const VertexElement* element = FindElement(*format, writer, record->m_WrittenMask, &exists);
    if (element == nullptr) {
        KKError(exists ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                       : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return;
    }
    // Set before the order check below, which looks at lower bits and so does not count this
    // element as missing.
    record->m_WrittenMask |= element->bit;
    if (writer.usage != 0) {
        // Each lower bit still unset gives one warning: writing the element with bit 4 first warns
        // twice, for bits 1 and 2. The data still lands in the right place, since it goes by
        // offset.
        for (uint32_t bit = 1; bit < element->bit; bit <<= 1)
            if ((record->m_WrittenMask & bit) == 0)
                OutputConsole.Output("warning - %s - vertex buffer is being filled out of order, should be filled in "
                                     "same order as format declaration\n",
                                     writer.name);
    }
    // The write position stays at the start of the vertex until the vertex is complete, so the
    // offset alone selects the place.
    Encode<W>(args, record->m_pData + record->m_WritePosition + element->offset);
    // With three elements of bits 1, 2 and 4 the vertex is complete when the mask reaches 7, in
    // whatever order they came.
    if (record->m_WrittenMask == format->elementMask) {
        record->m_WrittenMask = 0;
        record->m_VertexCount++;
        record->m_WritePosition += format->stride;
    }
}

template <int32_t W> void F_FastWrite(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Sixteen bytes hold the largest element, four floats.
    uint8_t value[16];
    Encode<W>(args, value);
    const VertexWriteResult result =
        VertexBuffer_AppendElement(VertexBuffer_Get(KKGetInt32(args, 0)), WRITERS[W].type, value);
    if (result != VertexWriteResult::Done) [[unlikely]]
        VertexBuilder_ReportFastFailure(result);
}

// The name is passed in because vertex_colour and vertex_color share one row of WRITERS; a warning
// from either prints the row's name.
template <int32_t W> constexpr VertexWriterBinding Binding(const char* name)
{
    return {name, F_CheckedWrite<W>, F_FastWrite<W>, WRITERS[W].argc};
}

const VertexWriterBinding BINDINGS[] = {
    Binding<W_POSITION>("vertex_position"), Binding<W_POSITION_3D>("vertex_position_3d"),
    Binding<W_COLOUR>("vertex_colour"),     Binding<W_COLOUR>("vertex_color"),
    Binding<W_ARGB>("vertex_argb"),         Binding<W_TEXCOORD>("vertex_texcoord"),
    Binding<W_NORMAL>("vertex_normal"),     Binding<W_FLOAT1>("vertex_float1"),
    Binding<W_FLOAT2>("vertex_float2"),     Binding<W_FLOAT3>("vertex_float3"),
    Binding<W_FLOAT4>("vertex_float4"),     Binding<W_UBYTE4>("vertex_ubyte4"),
};

// The engine-side writers take the same road as the fast script writers, without the error.
void Append(int32_t index, uint32_t type, const void* value)
{
    if (Buffer_Vertex* record = VertexBuffer_Get(index))
        VertexBuffer_AppendElement(record, type, value);
}

void AppendFloats(int32_t index, std::initializer_list<float> values)
{
    // The number of floats doubles as the element type, so two floats are appended as type 2.
    Append(index, static_cast<uint32_t>(values.size()), values.begin());
}

} // namespace

// Puts alpha in the top byte and replaces whatever the colour had there: 0x00FF00 with an alpha of
// 0.5 gives 127.5, cut to 127, and so 0x7F00FF00.
uint32_t VertexBuilder_ColourValue(uint32_t colour, double alpha)
{
    const double scaled = alpha * 255.0;
    // Stays 0 for a negative alpha and also for a NaN, which fails both comparisons. The limits
    // come before the cast because converting a double outside the target's range is undefined.
    uint32_t a = 0;
    if (scaled >= 255.0)
        a = 255;
    else if (scaled > 0.0)
        a = static_cast<uint32_t>(scaled);
    return (colour & 0xFFFFFF) | a << 24;
}

VertexWriteResult VertexBuffer_AppendElement(Buffer_Vertex* record, uint32_t type, const void* value)
{
    if (record == nullptr || record->m_Frozen)
        return VertexWriteResult::NoBuffer;
    if (record->m_BuildingFormat == VERTEX_FORMAT_NONE)
        return VertexWriteResult::NotBuilding;
    const VertexFormat* format = VertexFormat_Find(record->m_BuildingFormat);
    if (format == nullptr)
        return VertexWriteResult::BadFormat;
    // The index is tested first so that the lookup stays inside the list. Just the type is
    // compared, not the usage, so a two-float position call also fills a two-float texture
    // coordinate.
    if (record->m_ElementIndex >= format->elements.size() || format->elements[record->m_ElementIndex].type != type)
        return VertexWriteResult::Mismatch;
    // Asks for a full stride although one element follows, which covers it wherever in the vertex
    // it falls.
    if (!VertexBuffer_Reserve(record, format->stride))
        return VertexWriteResult::TooLarge;
    const uint32_t size = VertexFormat_TypeSize(type);
    std::memcpy(record->m_pData + record->m_WritePosition, value, size);
    // Moves by one element rather than by a vertex, so elements end up back to back in declaration
    // order.
    record->m_WritePosition += size;
    // In a format of three elements the index goes 1, 2 and then back to 0, and the third write
    // counts the vertex.
    if (++record->m_ElementIndex >= format->elements.size()) {
        record->m_ElementIndex = 0;
        record->m_VertexCount++;
    }
    return VertexWriteResult::Done;
}

void VertexBuilder_ReportFastFailure(VertexWriteResult result)
{
    switch (result) {
    case VertexWriteResult::NoBuffer:
        KKError("VERTEX BUILDER: Illegal vertex buffer specified.");
        break;
    case VertexWriteResult::NotBuilding:
        KKError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        break;
    case VertexWriteResult::BadFormat:
        KKError("VERTEX BUILDER: vertex format invalid\n\n");
        break;
    case VertexWriteResult::Mismatch:
        KKError("VERTEX BUILDER: element does not match the next element of the vertex format\n\n");
        break;
    case VertexWriteResult::TooLarge:
        KKError("VERTEX BUILDER: vertex buffer too large\n\n");
        break;
    case VertexWriteResult::Done:
        break;
    }
}

const VertexWriterBinding* VertexBuilder_Writers(int32_t* count)
{
    *count = static_cast<int32_t>(sizeof(BINDINGS) / sizeof(BINDINGS[0]));
    // The table is static, so the pointer stays valid and the caller must not free it.
    return BINDINGS;
}

void VertexBuffer_WriteArgb(int32_t index, uint32_t argb)
{
    // Type 5 is the packed four-byte colour, as in the vertex_colour and vertex_argb rows.
    Append(index, 5, &argb);
}

void VertexBuffer_WriteColour(int32_t index, uint32_t colour, double alpha)
{
    const uint32_t value = VertexBuilder_ColourValue(colour, alpha);
    Append(index, 5, &value);
}

void VertexBuffer_WriteFloat1(int32_t index, float a)
{
    AppendFloats(index, {a});
}

void VertexBuffer_WriteFloat2(int32_t index, float a, float b)
{
    AppendFloats(index, {a, b});
}

void VertexBuffer_WriteFloat3(int32_t index, float a, float b, float c)
{
    AppendFloats(index, {a, b, c});
}

void VertexBuffer_WriteFloat4(int32_t index, float a, float b, float c, float d)
{
    AppendFloats(index, {a, b, c, d});
}

void VertexBuffer_WriteNormal(int32_t index, float x, float y, float z)
{
    // Appends the same bytes as the other three-float writers; the format's next element decides
    // what they mean.
    AppendFloats(index, {x, y, z});
}

void VertexBuffer_WritePosition(int32_t index, float x, float y)
{
    AppendFloats(index, {x, y});
}

void VertexBuffer_WritePosition3D(int32_t index, float x, float y, float z)
{
    AppendFloats(index, {x, y, z});
}

void VertexBuffer_WriteTexcoord(int32_t index, float u, float v)
{
    AppendFloats(index, {u, v});
}

void VertexBuffer_WriteUbyte4(int32_t index, const uint8_t bytes[4])
{
    Append(index, 6, bytes);
}
