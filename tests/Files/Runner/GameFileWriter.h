#pragma once
// Builds game files and debug-symbol files in memory, chunk by chunk, including broken ones: a
// chunk's body is written field by field, texts and positions in other chunks are referred to by
// file offset and filled in when the file is built, and lengths can be given wrong on purpose.
// Texts go into a "STRG" chunk at the end, each after its u32 length word, as the engine's files
// store them.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

class GameFileWriter;

class ChunkBody {
public:
    ChunkBody& U8(uint8_t v) { return Raw(&v, 1); }
    ChunkBody& U16(uint16_t v) { return Raw(&v, 2); }
    ChunkBody& U32(uint32_t v) { return Raw(&v, 4); }
    ChunkBody& I32(int32_t v) { return Raw(&v, 4); }
    ChunkBody& U64(uint64_t v) { return Raw(&v, 8); }
    ChunkBody& F32(float v) { return Raw(&v, 4); }
    ChunkBody& Zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    ChunkBody& Raw(const void* data, size_t count)
    {
        size_t at = bytes.size();
        bytes.resize(at + count);
        std::memcpy(bytes.data() + at, data, count);
        return *this;
    }
    // Zeros up to a body offset, for fixed layouts.
    ChunkBody& At(size_t offset)
    {
        if (offset > bytes.size())
            Zeros(offset - bytes.size());
        return *this;
    }
    // A u32 file offset of the text's first character (0 for a null text).
    ChunkBody& Text(const char* text)
    {
        if (text == nullptr)
            return U32(0);
        texts.push_back({bytes.size(), text});
        return U32(0);
    }
    // A u32 file offset of a position in a chunk (this one included).
    ChunkBody& Ref(size_t chunk, size_t offset)
    {
        refs.push_back({bytes.size(), chunk, offset});
        return U32(0);
    }
    size_t Size() const { return bytes.size(); }

    std::string tag;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> lengthWord; // written in place of the true body length

private:
    friend class GameFileWriter;
    struct TextRef {
        size_t at;
        std::string text;
    };
    struct PositionRef {
        size_t at;
        size_t chunk;
        size_t offset;
    };
    std::vector<TextRef> texts;
    std::vector<PositionRef> refs;
};

class GameFileWriter {
public:
    // A new chunk at the end; its index is Count() - 1 before the call returns.
    ChunkBody& Chunk(const std::string& tag)
    {
        m_chunks.emplace_back();
        m_chunks.back().tag = tag;
        return m_chunks.back();
    }
    size_t Count() const { return m_chunks.size(); }
    ChunkBody& operator[](size_t i) { return m_chunks[i]; }

    std::string magic = "FORM";
    std::optional<uint32_t> lengthWord; // in place of size - 8
    bool stringTable = true;            // texts go into a "STRG" chunk at the end

    // The file: the container, the chunks in order, then the string table when texts were used.
    std::vector<uint8_t> Build() const
    {
        std::vector<ChunkBody> chunks = m_chunks;
        std::map<std::string, size_t> textPositions; // text -> position in the string chunk body
        std::vector<std::string> order;
        for (const ChunkBody& chunk : chunks)
            for (const auto& ref : chunk.texts)
                if (textPositions.emplace(ref.text, 0).second)
                    order.push_back(ref.text);
        size_t stringChunk = chunks.size();
        if (stringTable && !order.empty()) {
            ChunkBody strings;
            strings.tag = "STRG";
            strings.U32(static_cast<uint32_t>(order.size()));
            size_t tableAt = strings.Size();
            strings.Zeros(4 * order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                size_t wordAt = strings.Size();
                strings.U32(static_cast<uint32_t>(order[i].size()));
                textPositions[order[i]] = strings.Size();
                strings.Raw(order[i].c_str(), order[i].size() + 1);
                strings.refs.push_back({tableAt + 4 * i, stringChunk, wordAt});
            }
            chunks.push_back(strings);
        }

        std::vector<size_t> bodyAt(chunks.size());
        size_t at = 8;
        for (size_t i = 0; i < chunks.size(); ++i) {
            bodyAt[i] = at + 8;
            at += 8 + chunks[i].bytes.size();
        }
        for (ChunkBody& chunk : chunks) {
            for (const auto& ref : chunk.texts)
                Patch(chunk, ref.at, stringTable ? bodyAt[stringChunk] + textPositions[ref.text] : 0xFFFFFFF0u);
            for (const auto& ref : chunk.refs)
                Patch(chunk, ref.at, bodyAt[ref.chunk] + ref.offset);
        }

        std::vector<uint8_t> file;
        Append(file, magic.data(), 4);
        AppendU32(file, lengthWord.value_or(static_cast<uint32_t>(at - 8)));
        for (const ChunkBody& chunk : chunks) {
            Append(file, chunk.tag.data(), 4);
            AppendU32(file, chunk.lengthWord.value_or(static_cast<uint32_t>(chunk.bytes.size())));
            file.insert(file.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        return file;
    }

    // File offset of a chunk's body in the built file (chunks before it as written).
    size_t BodyOffset(size_t chunk) const
    {
        size_t at = 8;
        for (size_t i = 0; i < chunk; ++i)
            at += 8 + m_chunks[i].bytes.size();
        return at + 8;
    }

private:
    // References cut off with a shortened body are dropped.
    static void Patch(ChunkBody& chunk, size_t at, size_t value)
    {
        if (at + 4 > chunk.bytes.size())
            return;
        uint32_t word = static_cast<uint32_t>(value);
        std::memcpy(chunk.bytes.data() + at, &word, 4);
    }
    static void Append(std::vector<uint8_t>& file, const void* data, size_t count)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        file.insert(file.end(), p, p + count);
    }
    static void AppendU32(std::vector<uint8_t>& file, uint32_t v) { Append(file, &v, 4); }

    std::vector<ChunkBody> m_chunks;
};

// The fields of a general settings chunk; Write lays them out for the format version.
struct GeneralChunk {
    uint8_t debuggerDisabled = 0;
    uint8_t format = 14;
    const char* fileName = "game";
    const char* configName = "Default";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 1234;
    uint32_t identity[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const char* projectName = "Project";
    int32_t majorVersion = 2;
    uint32_t width = 1024;
    uint32_t height = 768;
    uint32_t flags = 0x22;
    uint32_t storedWord = 0x5151;
    uint8_t storedBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint64_t gameIdentifier = 0x0123456789ABCDEFull;
    const char* displayName = "Display";
    uint64_t usageMask = 0x8000000000000004ull;
    uint32_t storedAt120 = 7;
    uint32_t debuggerPort = 6510;
    std::vector<uint32_t> rooms = {3, 1, 2};
    float fps = 60.0f;

    void Write(ChunkBody& b) const
    {
        b.U8(debuggerDisabled).U8(format).U16(0).Text(fileName).Text(configName);
        b.U32(lastInstanceId).U32(lastTileId).U32(gameId);
        for (uint32_t word : identity)
            b.U32(word);
        b.Text(projectName);
        if (format < 8) {
            // The room order starts at 44, where newer formats keep the major version.
            WriteRooms(b);
            return;
        }
        b.I32(majorVersion).Zeros(12).U32(width).U32(height).U32(flags).U32(storedWord).Raw(storedBytes, 16);
        b.U64(gameIdentifier);
        if (format >= 10)
            b.Text(displayName);
        if (format >= 11)
            b.U32(0xAAAA).U32(0xBBBB);
        if (format >= 12)
            b.U32(static_cast<uint32_t>(usageMask)).U32(static_cast<uint32_t>(usageMask >> 32));
        if (format >= 13)
            b.U32(storedAt120);
        if (format >= 14)
            b.U32(debuggerPort);
        WriteRooms(b);
        if (format >= 14)
            b.Zeros(40).F32(fps);
    }
    void WriteRooms(ChunkBody& b) const
    {
        b.U32(static_cast<uint32_t>(rooms.size()));
        for (uint32_t room : rooms)
            b.U32(room);
    }
};

// An options chunk of the new form (form version 2) with constants as name and value pairs.
inline void WriteOptionsNew(ChunkBody& b, uint32_t flags, uint32_t colour,
                            const std::vector<std::pair<const char*, const char*>>& constants, int32_t formVersion = 2)
{
    b.I32(-1).I32(formVersion).U32(flags).U32(0).U32(100).U32(colour).Zeros(12).U32(0).U32(0).Zeros(8);
    b.U32(0).U32(0).U32(static_cast<uint32_t>(constants.size()));
    for (const auto& [name, value] : constants)
        b.Text(name).Text(value);
}

// An options chunk of the old form: 36 words (word 35 is replaced by the constant count).
inline void WriteOptionsOld(ChunkBody& b, std::vector<uint32_t> words,
                            const std::vector<std::pair<const char*, const char*>>& constants)
{
    words.resize(36);
    words[35] = static_cast<uint32_t>(constants.size());
    for (uint32_t word : words)
        b.U32(word);
    for (const auto& [name, value] : constants)
        b.Text(name).Text(value);
}
