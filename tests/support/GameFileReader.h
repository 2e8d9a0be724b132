#pragma once
// A test-side reader of game data files and ".kkdebug" files, written apart from the builder so that
// tests can check the builder's output against the file layout rather than against itself. Every
// read is bounds-checked; a bad length, offset, count or chain throws GameFileReadError.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct GameFileReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class GameFileReader {
public:
    struct Chunk {
        std::string tag;
        uint32_t body = 0; // file offset of the body
        uint32_t length = 0;
    };

    struct CodeEntry {
        std::optional<std::string> name;
        uint32_t at = 0;     // file offset of the entry
        uint32_t length = 0; // bytecode bytes
        uint16_t locals = 0;
        uint16_t argumentWord = 0;
        uint32_t bytecode = 0; // file offset of the bytecode
        uint32_t parentOffset = 0;
    };

    // One entry of the variable or function chunk with its chain walked: the file positions of the
    // words the loader patches, in chain order.
    struct NameEntry {
        std::string name;
        int32_t kind = 0;
        int32_t id = 0;
        uint32_t count = 0;
        uint32_t first = 0;
        std::vector<uint32_t> patched;
    };

    struct VariableChunk {
        uint32_t globals = 0, instances = 0, locals = 0; // newer form
        std::vector<NameEntry> entries;
    };

    struct CodeLocals {
        std::string code;
        std::vector<std::pair<uint32_t, std::string>> locals; // {slot, name}
    };

    struct FunctionChunk {
        std::vector<NameEntry> entries;
        std::vector<CodeLocals> codeLocals; // newer form
    };

    // Keeps a copy of the bytes and checks the container: "FORM", a length word of size - 8, chunks that
    // end exactly at the end.
    explicit GameFileReader(std::span<const uint8_t> bytes);

    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    const std::vector<Chunk>& Chunks() const { return chunks_; }
    bool Has(std::string_view tag) const;
    const Chunk& Get(std::string_view tag) const;

    uint8_t U8(uint32_t at) const;
    uint16_t U16(uint32_t at) const;
    int16_t I16(uint32_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(uint32_t at) const;
    int32_t I32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
    uint64_t U64(uint32_t at) const;
    float F32(uint32_t at) const;
    std::span<const uint8_t> Bytes(uint32_t at, uint32_t size) const;

    // The NUL-terminated text at a file offset; 0 or an unterminated text throws.
    std::string Text(uint32_t offset) const;
    std::optional<std::string> TextOrNone(uint32_t offset) const;
    // u32 count and count u32 offsets at the position; each must be 0 or inside the file.
    std::vector<uint32_t> OffsetTable(uint32_t at) const;

    // "STRG": each entry's length word must match its text.
    std::vector<std::string> Strings() const;
    std::vector<CodeEntry> CodeEntries(bool newer) const;
    VariableChunk Variables(bool newer) const;
    FunctionChunk Functions(bool newer) const;

private:
    void Need(uint32_t at, uint32_t size) const;
    NameEntry Chain(NameEntry entry, bool variable, bool newer) const;

    std::vector<uint8_t> bytes_;
    std::vector<Chunk> chunks_;
};
