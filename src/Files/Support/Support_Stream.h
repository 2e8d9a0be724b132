#pragma once
// A growable in-memory byte stream with one read/write position. Values are little-endian with
// fixed widths; strings carry a 32-bit length; compressed blocks are a 32-bit length and a zlib
// stream. Every length read from the data is checked against the bytes that remain.

#include <cstddef>
#include <cstdint>

// Where stream files live. Start-up points these at the save area and the game's folder; each
// writes the full path of a name into out, or an empty text when the name is refused.
struct StreamFileAreas {
    void (*savePath)(char* out, size_t size, const char* name) = nullptr;
    void (*bundlePath)(char* out, size_t size, const char* name) = nullptr;
};
extern StreamFileAreas g_StreamFileAreas;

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
    double ReadDouble();
    bool ReadBool();
    // A new terminated text of the tracked allocator, or null for length 0. False, with the
    // position unchanged and no text, when the length exceeds the bytes that remain.
    bool ReadString(char** text);
    // Copies up to count bytes from the position; the count copied.
    int32_t ReadBytes(void* destination, int32_t count);
    // ReadBytes of bytes stored scrambled from seed (Support_Scramble), unscrambled as they are copied.
    int32_t ReadScrambled(void* destination, int32_t count, uint32_t seed);
    // A new stream of a 4-byte length and that many bytes, or null for a bad length.
    CStream* ReadStream();
    // Skips a 4-byte length and that many bytes; false for a bad length.
    bool SkipBlock();

    // Origin 0 start, 1 current, 2 end. The new position, -1 when the target lies outside the
    // data (the position stays), the current one for another origin.
    int32_t Seek(int32_t offset, int32_t origin);
    bool SetPosition(int64_t position);
    int64_t GetPosition() const { return m_Position; }
    int32_t GetSize() const { return static_cast<int32_t>(m_Size); }
    const uint8_t* GetData() const { return m_pData; }

    // Appends min(count, bytes left in the source) from the source's position, or its whole data
    // for count 0; the bytes appended.
    int64_t CopyFrom(CStream* source, int64_t count);

    // Upper-case hexadecimal text of the bytes before the position (null when none); the count.
    int32_t ConvertToString(char** text);
    // Replaces the data with the bytes of a hexadecimal text, up to its first non-digit pair.
    void ConvertFromString(const char* text);

    // A new stream with the compressed block at the position inflated (position 0, size the
    // inflated byte count), or null on a zlib error, a truncated block or a bad length. A block
    // length of 0 inflates the stream's whole data, from its first byte.
    CStream* ZDecompressStream();
    // A new stream holding the bytes before the position as a compressed block, position 0.
    CStream* ZCompressStream();

    // Writes the data to the name in the save area; false when refused or not every byte was written.
    bool SaveToFile(const char* name);
    // Replaces the data with the bytes after the first skip ones of the name in the save area, or
    // beside the game when the save area has no such file; position 0. False, keeping the data,
    // when neither opens or the file is shorter than skip.
    bool LoadFromFile(const char* name, int64_t skip);
    // Borrows a block the stream never frees.
    void Attach(void* data, int64_t size);
    // Borrows count bytes of another stream's data from offset; false when out of range.
    bool BorrowFrom(CStream* source, int64_t offset, int64_t count);
    // Makes room for count bytes at the position.
    bool Reserve(int64_t count);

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
