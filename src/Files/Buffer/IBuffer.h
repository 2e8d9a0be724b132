#pragma once
// The binary buffer: a block of bytes with a cursor and typed little-endian reads and writes of
// thirteen data types. Kinds: 0 fixed, 1 grow, 2 wrap (the cursor runs round to 0), 3 fast (bytes
// only, Buffer_Fast), 4 vertex data (behaves as fixed). Every access is bounds-checked by kind.

#include "Files/Code/Code_Value.h"

#include <cstdint>

enum BufferKind : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VBUFFER = 4,
};

enum BufferType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,
};

// Width of a fixed-size data type; 0 for the two text types and unknown codes.
int32_t BufferTypeSize(int32_t type);

class IBuffer {
public:
    // An empty grow buffer with alignment 1.
    IBuffer();
    // size zero-filled bytes of the kind; alignment is the least power of two at or above the
    // request, from 1 to 1024.
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // Over caller memory (not realigned); the buffer frees it only when it owns it.
    IBuffer(void* data, int32_t size, int32_t kind, int32_t alignment, bool owns);
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;
    virtual ~IBuffer();

    // 0 done; -1 bad type or missing text; -2 no room in a buffer that cannot grow or wrap.
    virtual int32_t Write(int32_t type, const RValue* value);
    // Raw bytes of type 1 at the cursor, no alignment: 0 done, -2 no room, -4 another type.
    virtual int32_t WriteArray(int32_t type, const uint8_t* bytes, int32_t count);
    // 0 done; -1 bad type or a read past the end (out then holds the number -3).
    virtual int32_t Read(int32_t type, RValue* out);
    // Mode 0 from the start, 1 relative, 2 from the end; returns the new position.
    virtual int32_t Seek(int32_t mode, int32_t offset);
    // Typed access at an offset without moving the cursor; out of range leaves out / the bytes alone.
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);
    // Writes used bytes of the range to a save-area file; true when written.
    virtual bool Save(const char* name, int32_t offset, int32_t size);
    // Reads a save-area or game file into the buffer at destOffset; false when it cannot be read.
    virtual bool Load(const char* name, int32_t srcOffset, int32_t size, int32_t destOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t offset, int32_t size);
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void CRC32(RValue* out, int32_t offset, int32_t size);
    // New size in bytes; keeps the contents that fit; a negative size changes nothing. Returns the
    // used size.
    virtual int32_t Resize(int32_t newSize);
    // Copies size bytes from srcOffset (whole buffer when size < 0) into dest at destOffset.
    virtual void Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset);
    // Repeats the value over the range; stride < 1 places elements on the alignment.
    virtual void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride, bool zeroGaps);
    // A surface's pixels (red, green, blue, alpha; rows top to bottom) written row by row at the
    // cursor; a row that does not fit a buffer that cannot grow ends the writing.
    virtual void GetSurface(int32_t surface);
    // width x height x 4 bytes from offset uploaded into the surface; nothing when they do not all
    // lie in the buffer. The cursor stays.
    virtual void SetSurface(int32_t surface, int32_t offset);
    // A new tracked block (caller frees) with a zlib stream of the used range, or null.
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outCount);
    // A new tracked block with the inflated used bytes (possibly longer than outCount), or null.
    virtual uint8_t* Decompress(int32_t* outCount);

    // Raw bytes at the cursor, without alignment; the counts of bytes moved.
    int32_t WriteBlock(const void* src, int32_t size, int32_t count);
    int32_t ReadBlock(void* dest, int32_t size, int32_t count);
    // Type 11 through the scratch value; a null text is written as the one-character text "\x04".
    int32_t WriteString(const char* text);
    // A copy (tracked allocator, caller frees) of the type-11 text at the cursor, or null.
    char* ReadString();

    // Typed writes through the scratch value, for writers that hold plain numbers.
    int32_t WriteNumber(int32_t type, double value);
    int32_t WriteU64(uint64_t value);

    // used = min(max(used, end), size).
    void RaiseUsed(int64_t end)
    {
        if (end > m_UsedSize)
            m_UsedSize = static_cast<int32_t>(end < m_Size ? end : m_Size);
    }

    void* m_pRawBlock = nullptr;
    int32_t m_AllocatedSize = 0;
    uint8_t* m_pData = nullptr;
    int32_t m_Size = 0;
    int32_t m_Alignment = 1;
    int32_t m_Kind = BUFFER_GROW;
    int32_t m_Position = 0;
    int32_t m_UsedSize = 0;
    int32_t m_WrapPhase = 0;
    RValue m_Scratch{};
    bool m_OwnsData = true;
    int32_t m_InUseCount = 0;
    // Buffer sounds playing straight from this memory; while above 0 the memory must stay.
    int32_t m_AudioRefCount = 0;

protected:
    // Write and Read for text types, wrapping and growth, and accesses that do not fit: the road that
    // typed access takes when its element cannot be stored or loaded in place.
    [[gnu::noinline]] int32_t WriteGeneral(int32_t type, const RValue* value);
    [[gnu::noinline]] int32_t ReadGeneral(int32_t type, RValue* out);
    bool Wraps() const { return m_Kind == BUFFER_WRAP && m_Size > 0; }
    // Moves the cursor forward to the next aligned place of the logical stream.
    void AlignPosition()
    {
        if (m_Alignment > 1)
            AlignPositionSlow();
    }
    void AlignPositionSlow();
    // Brings a cursor at or past the end of a wrap buffer back into it, advancing the phase.
    void WrapPosition();
    // Stores / gathers bytes at the cursor one at a time, wrapping cursor and phase at the end.
    void WrapCopyIn(const uint8_t* bytes, int64_t count);
    void WrapCopyOut(uint8_t* bytes, int64_t count);
};

// A buffer of the table (kinds 0, 1, 2 and 4); behaves as IBuffer.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Kind 3: byte-at-a-time access without alignment, wrapping or growth; only data type 1.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    int32_t Write(int32_t type, const RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// Copies bytes into a buffer with the destination's growth and wrap rules; returns the destination
// offset after the last byte, or -1 when nothing can be copied. length < 0 means the whole source.
int32_t CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int32_t srcSize, int32_t srcOffset, int32_t length,
                           int32_t destOffset, bool grow, bool destWraps, bool srcWraps);
// The same rules with a raw destination block of destSize bytes: no growth, no used size.
int32_t CopyMemoryToMemory(uint8_t* dest, int32_t destSize, const uint8_t* src, int32_t srcSize, int32_t srcOffset,
                           int32_t length, int32_t destOffset, bool destWraps, bool srcWraps);
