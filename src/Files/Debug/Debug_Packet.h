#pragma once
// The debugger link's packets: the envelope of outgoing packets, the encodings of texts, script
// values and instance references, and a checked reader of incoming requests.

#include <cstdint>

class IBuffer;
class KKObjectBase;
struct RValue;
struct kkSocket;

constexpr uint32_t DEBUG_MAGIC = 0xBE11C0DEu;

// u32 L, then the text and its NUL (L = length + 1); a null text is sent as "<null>".
void Debug_WriteString(IBuffer* buffer, const char* text);
// u32 n, then n bytes copied into a new block (tracked allocator, caller frees) with a NUL added
// after them; null when the request holds fewer than n bytes.
char* Debug_ReadString(IBuffer* buffer);
// The kind word as the value stores it, then the payload its kind selects.
void Debug_WriteValue(const RValue* value, IBuffer* buffer);
// u32 instance id for an instance; otherwise 0xFFFFFFFF and the object as a value (or the unset
// value for none).
void Debug_WriteInstanceRef(IBuffer* buffer, KKObjectBase* object);

// Magic, a size of 0 and the command at position 0 of the buffer.
void Debug_BeginPacket(IBuffer* buffer, uint32_t command);
// Patches the size word and sends the bytes written so far.
void Debug_EndPacket(kkSocket* connection, IBuffer* buffer);
// Hands the bytes to the socket layer's raw send; returns its result.
int32_t Debug_Send(kkSocket* connection, const uint8_t* data, int32_t size);

// Writes a count of 0 and returns where it stands; Debug_PatchCount writes the final count there.
int32_t Debug_BeginCount(IBuffer* buffer);
void Debug_PatchCount(IBuffer* buffer, int32_t at, uint32_t count);

// Reads an incoming request over the received bytes. Every read past the end yields 0 and marks
// the request as failed, so that loops over counts from the peer stop at the data that is there.
class DebugRequest {
public:
    DebugRequest(const uint8_t* data, int32_t size);
    DebugRequest(const DebugRequest&) = delete;
    DebugRequest& operator=(const DebugRequest&) = delete;
    ~DebugRequest();

    uint32_t U32();
    int32_t S32();
    uint64_t U64();
    double F64();
    // n bytes into a new block (tracked allocator, caller frees); null and failed when short.
    uint8_t* Bytes(uint32_t n);
    char* String();
    int32_t Remaining() const;
    bool Failed() const { return m_failed; }
    // Whether count entries of at least entrySize bytes can still be in the request.
    bool Holds(uint64_t count, uint64_t entrySize) const;
    IBuffer* Buffer() { return m_buffer; }

private:
    IBuffer* m_buffer;
    bool m_failed = false;
};
