/*
 * Frames, encodes and decodes the debugger link's binary messages on top of IBuffer. A sender
 * calls Debug_BeginPacket, appends its fields with the write helpers and finishes with
 * Debug_EndPacket, which fills in the size and sends. Where the number of entries is known only
 * after writing them, Debug_BeginCount reserves a word that Debug_PatchCount fills. Incoming bytes
 * go through DebugRequest, whose failure flag is never cleared, so a caller can read several
 * fields and test Failed() once afterwards.
 */
#include "Files/Debug/Debug_Packet.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Object.h"
#include "Files/Debug/Debug_Inspect.h"
#include "Files/Code/Code_Value.h"
#include "Files/Networking/Network_Socket.h"
#include "Platform/MemoryManager.h"

#include <cstring>

void Debug_WriteString(IBuffer* buffer, const char* text)
{
    if (text == nullptr)
        text = "<null>";
    // The length counts the NUL, so "abc" goes out as 4 followed by four bytes.
    buffer->WriteNumber(BUFFER_U32, static_cast<double>(std::strlen(text) + 1));
    buffer->WriteBlock(text, 1, static_cast<int32_t>(std::strlen(text) + 1));
}

char* Debug_ReadString(IBuffer* buffer)
{
    RValue length{};
    if (buffer->Read(BUFFER_U32, &length) != 0)
        return nullptr;
    const uint64_t n = static_cast<uint64_t>(length.v64);
    // The length is data too, so it is checked against the bytes left before a block is allocated.
    // The length word is already consumed by then, and null is the only sign of failure.
    if (buffer->m_Position < 0 || n > static_cast<uint64_t>(buffer->m_Size - buffer->m_Position))
        return nullptr;
    auto* text = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    buffer->ReadBlock(text, 1, static_cast<int32_t>(n));
    text[n] = '\0';
    return text;
}

void Debug_WriteValue(const RValue* value, IBuffer* buffer)
{
    buffer->WriteNumber(BUFFER_U32, value->kind);
    // The word sent above keeps its top four bits; only the low 28 select the payload. A kind
    // without a case sends its kind word alone.
    switch (value->kind & 0x0FFFFFFFu) {
    case KIND_NUMBER:
    case KIND_BOOL:
        buffer->WriteNumber(BUFFER_F64, value->val);
        break;
    case KIND_STRING:
        Debug_WriteString(buffer, value->pRefString != nullptr ? value->pRefString->m_pText : nullptr);
        break;
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        buffer->WriteU64(static_cast<uint64_t>(value->v64));
        break;
    case KIND_OBJECT:
        buffer->WriteU64(reinterpret_cast<uintptr_t>(value->pObj));
        // A null object still sends both fields, as 0 and 0, so the layout does not change.
        buffer->WriteNumber(BUFFER_S32, value->pObj != nullptr ? value->pObj->m_objectKind : 0);
        break;
    case KIND_INT32:
        buffer->WriteNumber(BUFFER_S32, value->v32);
        break;
    default:
        break;
    }
}

void Debug_WriteInstanceRef(IBuffer* buffer, KKObjectBase* object)
{
    if (object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE) {
        buffer->WriteNumber(BUFFER_U32, Debug_InstanceId(object));
        return;
    }
    // This id tells the reader that an encoded value follows instead of ending the reference here.
    buffer->WriteNumber(BUFFER_U32, 0xFFFFFFFFu);
    RValue value{};
    if (object != nullptr) {
        value.pObj = object;
        value.kind = KIND_OBJECT;
    } else {
        value.kind = KIND_UNSET;
    }
    Debug_WriteValue(&value, buffer);
}

void Debug_BeginPacket(IBuffer* buffer, uint32_t command)
{
    buffer->Seek(0, 0);
    buffer->WriteNumber(BUFFER_U32, DEBUG_MAGIC);
    buffer->WriteNumber(BUFFER_U32, 0);
    buffer->WriteNumber(BUFFER_U32, command);
}

void Debug_EndPacket(kkSocket* connection, IBuffer* buffer)
{
    const int32_t end = buffer->m_Position;
    buffer->Seek(0, 4);
    // The size covers the 12 header bytes: one U32 after the command gives 16.
    buffer->WriteNumber(BUFFER_U32, end);
    buffer->Seek(0, end);
    Debug_Send(connection, buffer->m_pData, end);
}

int32_t Debug_Send(kkSocket* connection, const uint8_t* data, int32_t size)
{
    return kkSocket_Send(connection, data, size);
}

int32_t Debug_BeginCount(IBuffer* buffer)
{
    const int32_t at = buffer->m_Position;
    buffer->WriteNumber(BUFFER_U32, 0);
    return at;
}

void Debug_PatchCount(IBuffer* buffer, int32_t at, uint32_t count)
{
    const int32_t end = buffer->m_Position;
    buffer->Seek(0, at);
    buffer->WriteNumber(BUFFER_U32, count);
    // Returning to the end lets later writes append; otherwise they would overwrite the entries
    // behind the count.
    buffer->Seek(0, end);
}

DebugRequest::DebugRequest(const uint8_t* data, int32_t size)
    : m_buffer(new IBuffer(const_cast<uint8_t*>(data), size, BUFFER_FAST, 1, false))
{
}

DebugRequest::~DebugRequest()
{
    delete m_buffer;
}

int32_t DebugRequest::Remaining() const
{
    return m_buffer->m_Position >= m_buffer->m_Size ? 0 : m_buffer->m_Size - m_buffer->m_Position;
}

bool DebugRequest::Holds(uint64_t count, uint64_t entrySize) const
{
    return !m_failed && count * entrySize <= static_cast<uint64_t>(Remaining());
}

uint32_t DebugRequest::U32()
{
    uint32_t v = 0;
    if (Remaining() < 4 || m_buffer->ReadBlock(&v, 1, 4) != 4) {
        m_failed = true;
        // Going to the end makes later reads fail too: with 3 bytes left this returns 0, and the
        // next call does not start inside a broken field.
        m_buffer->Seek(2, 0);
        return 0;
    }
    return v;
}

int32_t DebugRequest::S32()
{
    return static_cast<int32_t>(U32());
}

uint64_t DebugRequest::U64()
{
    uint64_t v = 0;
    if (Remaining() < 8 || m_buffer->ReadBlock(&v, 1, 8) != 8) {
        m_failed = true;
        m_buffer->Seek(2, 0);
        return 0;
    }
    return v;
}

double DebugRequest::F64()
{
    const uint64_t bits = U64();
    double v;
    // Copies the bit pattern without conversion; a failed U64 gives zero bits, hence 0.0.
    std::memcpy(&v, &bits, 8);
    return v;
}

uint8_t* DebugRequest::Bytes(uint32_t n)
{
    if (m_failed || n > static_cast<uint32_t>(Remaining())) {
        m_failed = true;
        m_buffer->Seek(2, 0);
        return nullptr;
    }
    // The extra byte holds the NUL that String() depends on. A request for 0 bytes still allocates
    // one.
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t{n} + 1, __FILE__, __LINE__, true));
    m_buffer->ReadBlock(block, 1, static_cast<int32_t>(n));
    return block;
}

char* DebugRequest::String()
{
    const uint32_t n = U32();
    if (m_failed)
        return nullptr;
    return reinterpret_cast<char*>(Bytes(n));
}
