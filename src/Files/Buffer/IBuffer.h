#pragma once
// The binary buffer: a block of bytes with a cursor and typed little-endian reads and writes. Kinds
// 0 (fixed), 1 (grow) and 4 (vertex data) are built here; 3 marks a buffer made over caller memory.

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
    // size zero-filled bytes of the kind; alignment is rounded up to a power of two (1 to 512).
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // Over caller memory; the buffer frees it only when it owns it.
    IBuffer(void* data, int32_t size, int32_t kind, int32_t alignment, bool owns);
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;
    virtual ~IBuffer();

    // 0 done; -1 bad type or missing text; -2 no room in a buffer that cannot grow.
    virtual int32_t Write(int32_t type, const RValue* value);
    // 0 done; -1 bad type or a read past the end (out then holds the number -3).
    virtual int32_t Read(int32_t type, RValue* out);
    // Mode 0 from the start, 1 relative, 2 from the end; returns the new position.
    virtual int32_t Seek(int32_t mode, int32_t offset);
    // Copies size bytes from srcOffset (whole buffer when size < 0) into dest at destOffset.
    virtual void Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset);
    // New size in bytes (0 or more); keeps the contents that fit. Returns the used size.
    virtual int32_t Resize(int32_t newSize);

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

private:
    void AlignPosition();
    void RaiseUsed(int64_t end);
    // Makes room for end bytes in a grow buffer by doubling; false when the buffer cannot hold them.
    bool EnsureRoom(int64_t end);
};

// A buffer of the table; behaves as IBuffer.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Copies bytes into a buffer with the destination's growth rule; returns the destination offset
// after the last byte, or -1 when nothing can be copied. length < 0 means the whole source.
int32_t CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int32_t srcSize, int32_t srcOffset, int32_t length,
                           int32_t destOffset, bool grow, bool destWraps, bool srcWraps);
