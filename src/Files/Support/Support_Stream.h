#pragma once
// A growable in-memory byte stream with one read/write position. Values are little-endian with
// fixed widths; strings carry a 32-bit length; compressed blocks are a 32-bit length and a zlib
// stream. Every length read from the data is checked against the bytes that remain.

#include <cstdint>

class CStream {
public:
    explicit CStream(int32_t size = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Appends count bytes at the position; the count, or 0 for a null source, a count below 1
    // or a failed growth.
    int32_t Write(const void* source, int32_t count);
    void WriteInteger(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    // A 4-byte length, then the bytes without a terminator; null is written as length 0.
    void WriteString(const char* text);

    // Fixed-width reads give 0 at or past the end and do not move then.
    int32_t ReadInteger();
    int64_t ReadInt64();
    // A new terminated text of the tracked allocator, or null for length 0. False, with the
    // position unchanged and no text, when the length exceeds the bytes that remain.
    bool ReadString(char** text);

    // Origin 0 start, 1 current, 2 end. The new position, -1 when the target lies outside the
    // data (the position stays), the current one for another origin.
    int32_t Seek(int32_t offset, int32_t origin);
    bool SetPosition(int64_t position);
    int64_t GetPosition() const { return m_Position; }
    int32_t GetSize() const { return static_cast<int32_t>(m_Size); }
    const uint8_t* GetData() const { return m_pData; }

    // Upper-case hexadecimal text of the bytes before the position (null when none); the count.
    int32_t ConvertToString(char** text);
    // Replaces the data with the bytes of a hexadecimal text, up to its first non-digit pair.
    void ConvertFromString(const char* text);

private:
    bool Grow(int64_t needed);
    int64_t Append(const uint8_t* bytes, int64_t count);
    void WriteFixed(const void* bytes, int width);
    void ReadFixed(void* bytes, int width);
    bool ReadBlockLength(int64_t* length);
    void ReleaseData();

    uint8_t m_Borrowed;
    int64_t m_Size;
    int64_t m_Position;
    uint8_t* m_pData;
};
static_assert(sizeof(CStream) == 32);
