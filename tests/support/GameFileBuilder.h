#pragma once
// Writes game data files (and ".kkdebug" symbol files) for tests: a "FORM" container built chunk by
// chunk. A writer opens a chunk, writes its body, and refers to places that may not exist yet through
// labels and pooled strings; Finish lays the chunks out and patches every such u32 with its absolute
// file offset (0 stays "none").
//
// Chunk writers live beside this file, one file per chunk family (GameFileBuilder_General,
// GameFileBuilder_Code, ...): a description struct and a Write function that uses only the calls
// below. Adding a chunk is adding such a pair, for instance:
//
//     void WriteThings(GameFileBuilder& b, const std::vector<Thing>& things)
//     {
//         b.BeginChunk("THNG");
//         const auto records = b.Table(things.size()); // u32 count and one offset per record
//         for (size_t i = 0; i < things.size(); ++i) {
//             b.Place(records[i]);
//             b.StringOffset(things[i].name); // the name's text in the string table
//             b.U32(things[i].value);
//         }
//         b.EndChunk();
//     }
//
// Records that other chunks point at get their labels before any chunk is written (as
// TexturePageEntries does), so writers may run in any order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ChunkLayout {
    std::string tag;
    uint32_t offset = 0; // file offset of the chunk's tag
    uint32_t length = 0; // body bytes (the length word may say otherwise when a test asked for it)
};

struct BuiltGameFile {
    std::vector<uint8_t> bytes;
    std::vector<ChunkLayout> chunks;
    std::vector<uint32_t> offsetFields; // file positions of the u32 fields that hold file offsets
    std::vector<uint32_t> chainLinks;   // file positions of reference-chain links (operand words)

    const ChunkLayout* Find(std::string_view tag) const;
};

class GameFileBuilder {
public:
    using Label = uint32_t;

    // Chunks. A tag is four characters. Writing happens into the open chunk only.
    void BeginChunk(std::string_view tag);
    void EndChunk();
    // The open chunk's length word will say this instead of the body's size (for broken files).
    void DeclareLength(uint32_t length);
    // The string table chunk, at this point of the file; its body is made by Finish from every
    // string used by any chunk. Without a call, Finish appends it after the last chunk when any
    // string was used.
    void StringChunk(std::string_view tag = "STRG");

    void U8(uint8_t value);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void U64(uint64_t value);
    void F32(float value);
    void Bytes(std::span<const uint8_t> bytes);
    // Room for this many more bytes of the open chunk, in one block: a chunk of tens of megabytes
    // then does not grow by copies, each holding the last one and a block twice its size.
    void Reserve(size_t bytes);
    void Zeros(size_t count);
    void CString(std::string_view text); // the text and its NUL
    // Bytes the chunk refers to instead of copying them (a tool's hundreds of megabytes of sources
    // and line tables): owner keeps them until Finish, or, when null, the caller does. They are
    // read only by Finish; ReadU32, PatchU32 and offsets may not reach into them.
    void SharedBytes(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner);
    void SharedCString(std::shared_ptr<const std::string> text); // the text and its NUL, not copied
    void Align(uint32_t alignment); // zero bytes up to a multiple of the alignment (body-relative)

    // Position in the open chunk's body, and in-place access to what was written.
    uint32_t Here() const;
    uint32_t ReadU32(uint32_t at) const;
    void PatchU32(uint32_t at, uint32_t value);

    // Labels: places in the file that are named before (or after) they are written.
    Label NewLabel();
    void Place(Label label);                                     // here in the open chunk
    void PlaceAt(Label label, uint32_t at);                      // at an earlier body position of the open chunk
    void Offset(Label label, int32_t adjust = 0);                // u32: file offset of the label + adjust
    void OffsetAt(uint32_t at, Label label, int32_t adjust = 0); // the same into an earlier body position
    bool IsPlaced(Label label) const;
    // A table of records: u32 count and one offset per record; the writer places each label at its
    // record later, in this chunk or another.
    std::vector<Label> Table(size_t count);
    void Table(std::span<const Label> records);

    // Strings live in the string table: {u32 length, text, NUL}, 4-byte aligned; the table's entry
    // points at the length word, every other reference at the text.
    void StringOffset(std::string_view text);
    void OptionalStringOffset(const std::optional<std::string>& text); // 0 for none
    uint32_t StringIndex(std::string_view text);                       // index in the string table

    // Records that the u32 at this body position of the open chunk is a reference-chain link.
    void NoteChainLink(uint32_t at);

    // Lays out the file, once: the chunks are emptied into it. Throws std::logic_error for a label that
    // was never placed or a chunk left open.
    BuiltGameFile Finish();
    // The same, handing the file's bytes to write piece by piece, in order, instead of holding them
    // (the result's bytes stay empty): a large file is never whole in memory.
    BuiltGameFile Finish(const std::function<void(std::span<const uint8_t>)>& write);

private:
    struct Fixup {
        uint32_t at;
        enum class Kind : uint8_t { Label, StringText } kind;
        uint32_t id;
        int32_t adjust;
    };
    // Bytes of a chunk that are referred to, not copied: they stand at a body position, after the
    // chunk's own bytes up to ownBefore.
    struct SharedPiece {
        uint32_t at;
        uint32_t ownBefore;
        std::span<const uint8_t> bytes;
        std::shared_ptr<const void> owner;
    };
    struct Chunk {
        std::string tag;
        std::vector<uint8_t> body; // the chunk's own bytes: the body less its shared pieces
        std::vector<SharedPiece> shared;
        uint32_t sharedBytes = 0;
        std::vector<Fixup> fixups;
        std::vector<uint32_t> chainLinks;
        std::optional<uint32_t> declaredLength;
        bool stringTable = false;
    };
    struct LabelPlace {
        size_t chunk = SIZE_MAX;
        uint32_t at = 0;
    };

    Chunk& Open();
    const Chunk& Open() const;
    // Where the 4 bytes at a body position of the chunk lie among its own bytes; throws when they
    // reach into a shared piece or past the body.
    static size_t OwnPosition(const Chunk& chunk, uint32_t at);
    // Finish, into whole as well when it is given (reserved at the file's size).
    BuiltGameFile Lay(const std::function<void(std::span<const uint8_t>)>& write, std::vector<uint8_t>* whole);
    void FillStringTable(Chunk& chunk, std::vector<uint32_t>& textPositions) const;

    std::vector<Chunk> chunks_;
    std::optional<size_t> open_;
    std::vector<LabelPlace> labels_;
    std::vector<std::string> strings_;
    std::unordered_map<std::string, uint32_t> stringIndex_;
    std::optional<size_t> stringChunk_;
};
