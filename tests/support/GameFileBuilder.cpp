/*
 * Collects chunks as separate byte vectors and turns them into one file at the end. Writing calls
 * append to the chunk that BeginChunk opened; a u32 that refers to a label or a string goes in as
 * zero and leaves a fixup behind, because chunk starts are unknown until the chunks have their
 * final sizes. Lay then works in a fixed order: it builds the string table, gives the chunks their
 * positions, resolves the fixups and writes the pieces out. Body positions count shared bytes as
 * if they were copied, and OwnPosition translates them back to indexes into the vector.
 */
#include "support/GameFileBuilder.h"
#include "support/LittleEndian32.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
uint32_t Aligned4(uint32_t value)
{
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    return (value + 3) & ~3u;
}
} // namespace

const ChunkLayout* BuiltGameFile::Find(std::string_view tag) const
{
    for (const ChunkLayout& chunk : chunks)
        if (chunk.tag == tag)
            return &chunk;
    return nullptr;
}

GameFileBuilder::Chunk& GameFileBuilder::Open()
{
    if (!open_)
        throw std::logic_error("GameFileBuilder: no chunk is open");
    // The reference holds until the next BeginChunk, whose push_back may move the chunks.
    return chunks_[*open_];
}

const GameFileBuilder::Chunk& GameFileBuilder::Open() const
{
    if (!open_)
        throw std::logic_error("GameFileBuilder: no chunk is open");
    return chunks_[*open_];
}

void GameFileBuilder::BeginChunk(std::string_view tag)
{
    if (open_)
        throw std::logic_error("GameFileBuilder: chunk " + chunks_[*open_].tag + " is still open");
    if (tag.size() != 4)
        throw std::invalid_argument("GameFileBuilder: a chunk tag has four characters, not '" + std::string(tag) + "'");
    // The values go by position, in the order Chunk declares its members, so a member added in
    // between shifts them.
    chunks_.push_back(Chunk{std::string(tag), {}, {}, 0, {}, {}, std::nullopt, false});
    open_ = chunks_.size() - 1;
}

void GameFileBuilder::EndChunk()
{
    // Called for its check: ending without an open chunk throws.
    Open();
    open_.reset();
}

void GameFileBuilder::DeclareLength(uint32_t length)
{
    Open().declaredLength = length;
}

void GameFileBuilder::StringChunk(std::string_view tag)
{
    if (stringChunk_)
        throw std::logic_error("GameFileBuilder: the string table chunk is placed twice");
    BeginChunk(tag);
    Open().stringTable = true;
    // Remembered by index, which stays right when later chunks make the vector grow. The chunk
    // stays empty until Lay fills it.
    stringChunk_ = *open_;
    EndChunk();
}

void GameFileBuilder::U8(uint8_t value)
{
    Open().body.push_back(value);
}

void GameFileBuilder::U16(uint16_t value)
{
    // Low byte first, and the wider writers build on this: 0x1234 goes out as 34 12.
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
}

void GameFileBuilder::U32(uint32_t value)
{
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
}

void GameFileBuilder::U64(uint64_t value)
{
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
}

void GameFileBuilder::F32(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
}

void GameFileBuilder::Bytes(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t>& body = Open().body;
    body.insert(body.end(), bytes.begin(), bytes.end());
}

void GameFileBuilder::Reserve(size_t bytes)
{
    std::vector<uint8_t>& body = Open().body;
    body.reserve(body.size() + bytes);
}

void GameFileBuilder::Zeros(size_t count)
{
    std::vector<uint8_t>& body = Open().body;
    body.insert(body.end(), count, 0);
}

void GameFileBuilder::SharedBytes(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner)
{
    Chunk& chunk = Open();
    // An empty piece is dropped, so no two pieces start at the same position and the search in
    // OwnPosition has one answer.
    if (bytes.empty())
        return;
    // The piece records both positions: where it stands in the whole body, and how many own bytes
    // come before it.
    chunk.shared.push_back({Here(), static_cast<uint32_t>(chunk.body.size()), bytes, std::move(owner)});
    chunk.sharedBytes += static_cast<uint32_t>(bytes.size());
}

void GameFileBuilder::SharedCString(std::shared_ptr<const std::string> text)
{
    // c_str() ends in the NUL.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->c_str()), text->size() + 1);
    // The span points into the string object itself, which stays put when the shared pointer to it
    // is moved.
    SharedBytes(bytes, std::move(text));
}

// Takes the length of the shared pieces before the field off its position. With 8 own bytes, a
// shared piece of 10 and 4 more own bytes, position 18 gives 8 + (18 - 8 - 10) = 8. Position 6
// throws, as its four bytes would run into the piece at 8.
size_t GameFileBuilder::OwnPosition(const Chunk& chunk, uint32_t at)
{
    if (chunk.shared.empty()) {
        // Widened to size_t so that a position near the top of the u32 range cannot wrap past the
        // check.
        if (size_t{at} + 4 > chunk.body.size())
            throw std::out_of_range("GameFileBuilder: a field past the chunk's body");
        return at;
    }
    // The pieces stand in body order: the last that starts at or before the field, and the next.
    const auto next = std::upper_bound(chunk.shared.begin(), chunk.shared.end(), at,
                                       [](uint32_t position, const SharedPiece& piece) { return position < piece.at; });
    const bool intoNext = next != chunk.shared.end() && size_t{at} + 4 > next->at;
    size_t own = at;
    if (next != chunk.shared.begin()) {
        const SharedPiece& before = *(next - 1);
        if (at < before.at + before.bytes.size())
            throw std::out_of_range("GameFileBuilder: a field inside bytes the chunk shares");
        // ownBefore already accounts for earlier pieces, so looking at the nearest one is enough.
        own = before.ownBefore + (at - before.at - before.bytes.size());
    }
    if (intoNext)
        throw std::out_of_range("GameFileBuilder: a field inside bytes the chunk shares");
    if (own + 4 > chunk.body.size())
        throw std::out_of_range("GameFileBuilder: a field past the chunk's body");
    return own;
}

void GameFileBuilder::CString(std::string_view text)
{
    Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    U8(0);
}

void GameFileBuilder::Align(uint32_t alignment)
{
    // Counts from the start of the body, not of the file: at position 6 an alignment of 4 adds two
    // zeros. The alignment must not be 0.
    while (Here() % alignment != 0)
        U8(0);
}

uint32_t GameFileBuilder::Here() const
{
    const Chunk& chunk = Open();
    return static_cast<uint32_t>(chunk.body.size()) + chunk.sharedBytes;
}

uint32_t GameFileBuilder::ReadU32(uint32_t at) const
{
    const Chunk& chunk = Open();
    return Get32(chunk.body, OwnPosition(chunk, at));
}

void GameFileBuilder::PatchU32(uint32_t at, uint32_t value)
{
    Chunk& chunk = Open();
    Put32(chunk.body, OwnPosition(chunk, at), value);
}

GameFileBuilder::Label GameFileBuilder::NewLabel()
{
    labels_.push_back({});
    return static_cast<Label>(labels_.size() - 1);
}

void GameFileBuilder::Place(Label label)
{
    PlaceAt(label, Here());
}

void GameFileBuilder::PlaceAt(Label label, uint32_t at)
{
    if (label >= labels_.size())
        throw std::invalid_argument("GameFileBuilder: unknown label");
    // SIZE_MAX as the chunk marks a label that has no place yet.
    if (labels_[label].chunk != SIZE_MAX)
        throw std::logic_error("GameFileBuilder: a label is placed twice");
    // A position equal to Here() is accepted, so a label can mark the end of what is written so
    // far.
    if (at > Here())
        throw std::out_of_range("GameFileBuilder: a label placed past the open chunk's body");
    // Kept as chunk and body position; Lay adds the chunk's start to get the file offset.
    labels_[label] = {*open_, at};
}

void GameFileBuilder::Offset(Label label, int32_t adjust)
{
    const uint32_t at = Here();
    // The zero has to be written first, since OffsetAt accepts a position only when four own bytes
    // are already there.
    U32(0);
    OffsetAt(at, label, adjust);
}

void GameFileBuilder::OffsetAt(uint32_t at, Label label, int32_t adjust)
{
    if (label >= labels_.size())
        throw std::invalid_argument("GameFileBuilder: unknown label");
    // The value is ignored; the read throws here, at the caller's mistake, for a position that Lay
    // could not patch.
    ReadU32(at);
    Open().fixups.push_back({at, Fixup::Kind::Label, label, adjust});
}

bool GameFileBuilder::IsPlaced(Label label) const
{
    // An unknown label gives false instead of throwing.
    return label < labels_.size() && labels_[label].chunk != SIZE_MAX;
}

std::vector<GameFileBuilder::Label> GameFileBuilder::Table(size_t count)
{
    std::vector<Label> records;
    for (size_t i = 0; i < count; ++i)
        records.push_back(NewLabel());
    Table(records);
    return records;
}

void GameFileBuilder::Table(std::span<const Label> records)
{
    U32(static_cast<uint32_t>(records.size()));
    for (Label label : records)
        Offset(label);
}

uint32_t GameFileBuilder::StringIndex(std::string_view text)
{
    // The next free index is offered with the text. When the text is already known, emplace
    // changes nothing and the first index comes back, so equal strings share one entry.
    const auto [it, added] = stringIndex_.emplace(std::string(text), static_cast<uint32_t>(strings_.size()));
    if (added)
        strings_.emplace_back(text);
    return it->second;
}

void GameFileBuilder::StringOffset(std::string_view text)
{
    const uint32_t index = StringIndex(text);
    // Here() is taken before the zero is written, so the fixup names the first byte of that word.
    Open().fixups.push_back({Here(), Fixup::Kind::StringText, index, 0});
    U32(0);
}

void GameFileBuilder::OptionalStringOffset(const std::optional<std::string>& text)
{
    if (text)
        StringOffset(std::string_view(*text));
    else
        U32(0);
}

void GameFileBuilder::NoteChainLink(uint32_t at)
{
    ReadU32(at);
    Open().chainLinks.push_back(at);
}

// Lays out a count, one entry position per string, then the strings. For "ab" and "cde" the head
// takes 4 + 2 * 4 = 12 bytes; the first length word is at 12 and its text at 16, and padding from
// 19 to 20 puts the second at 20 and 24. textPositions becomes {16, 24}, still relative to the
// body.
void GameFileBuilder::FillStringTable(Chunk& chunk, std::vector<uint32_t>& textPositions) const
{
    std::vector<uint8_t>& body = chunk.body;
    body.assign(4 + 4 * strings_.size(), 0);
    Put32(body, 0, static_cast<uint32_t>(strings_.size()));
    textPositions.clear();
    for (size_t i = 0; i < strings_.size(); ++i) {
        const std::string& text = strings_[i];
        const auto entry = static_cast<uint32_t>(body.size());
        Put32(body, 4 + 4 * i, entry); // made absolute once the chunk has its place
        body.resize(body.size() + 4);
        Put32(body, entry, static_cast<uint32_t>(text.size()));
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        body.resize(Aligned4(static_cast<uint32_t>(body.size())), 0);
        textPositions.push_back(entry + 4);
    }
}

BuiltGameFile GameFileBuilder::Finish()
{
    std::vector<uint8_t> bytes;
    // Lay gets the vector twice: through the callback that appends to it, and as the pointer by
    // which it reserves the full size beforehand.
    BuiltGameFile file = Lay(
        [&bytes](std::span<const uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); }, &bytes);
    file.bytes = std::move(bytes);
    return file;
}

BuiltGameFile GameFileBuilder::Finish(const std::function<void(std::span<const uint8_t>)>& write)
{
    return Lay(write, nullptr);
}

BuiltGameFile GameFileBuilder::Lay(const std::function<void(std::span<const uint8_t>)>& write,
                                   std::vector<uint8_t>* whole)
{
    if (open_)
        throw std::logic_error("GameFileBuilder: chunk " + chunks_[*open_].tag + " was not ended");
    // Once this is done, a string fixup can rely on stringChunk_ being set, because making one
    // adds to strings_.
    if (!stringChunk_ && !strings_.empty())
        StringChunk();

    std::vector<uint32_t> textPositions;
    // Has to come before the layout, since the table's size moves the chunks behind it.
    if (stringChunk_)
        FillStringTable(chunks_[*stringChunk_], textPositions);

    BuiltGameFile file;
    std::vector<uint32_t> bodyStart;
    // The first chunk follows the container's tag and length word. A first chunk with a 12-byte
    // body has its tag at 8 and its body at 16, and the next position is 28.
    uint32_t position = 8;
    for (const Chunk& chunk : chunks_) {
        const auto length = static_cast<uint32_t>(chunk.body.size()) + chunk.sharedBytes;
        bodyStart.push_back(position + 8);
        file.chunks.push_back({chunk.tag, position, length});
        position += 8 + length;
    }

    for (size_t c = 0; c < chunks_.size(); ++c) {
        Chunk& chunk = chunks_[c];
        for (const Fixup& fixup : chunk.fixups) {
            uint32_t target = 0;
            if (fixup.kind == Fixup::Kind::StringText)
                target = bodyStart[*stringChunk_] + textPositions[fixup.id];
            else {
                const LabelPlace& place = labels_[fixup.id];
                if (place.chunk == SIZE_MAX)
                    throw std::logic_error("GameFileBuilder: an offset in chunk " + chunk.tag +
                                           " names a label that was never placed");
                target = bodyStart[place.chunk] + place.at;
            }
            // The sum is made in 64 bits, so a negative adjust subtracts as expected before the
            // result is cut to 32 bits.
            Put32(chunk.body, OwnPosition(chunk, fixup.at),
                  static_cast<uint32_t>(static_cast<int64_t>(target) + fixup.adjust));
            file.offsetFields.push_back(bodyStart[c] + fixup.at);
        }
        if (chunk.stringTable)
            for (size_t i = 0; i < strings_.size(); ++i) {
                // Adds the chunk's start to the relative position FillStringTable left, so running
                // it twice would give wrong offsets.
                Put32(chunk.body, 4 + 4 * i, bodyStart[c] + Get32(chunk.body, 4 + 4 * i));
                file.offsetFields.push_back(bodyStart[c] + static_cast<uint32_t>(4 + 4 * i));
            }
        for (uint32_t link : chunk.chainLinks)
            file.chainLinks.push_back(bodyStart[c] + link);
        // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
        std::vector<uint32_t>().swap(chunk.chainLinks);
    }

    if (whole != nullptr)
        whole->reserve(position);
    std::vector<uint8_t> header = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    // The container's length leaves out its own 8 bytes of tag and length.
    Put32(header, 4, position - 8);
    write(header);
    // Each body is given back once written, so that a large file is not held twice.
    for (Chunk& chunk : chunks_) {
        header.assign(chunk.tag.begin(), chunk.tag.end());
        header.resize(8);
        // A declared length changes this word alone; the chunk positions above come from the real
        // size.
        Put32(header, 4, chunk.declaredLength.value_or(static_cast<uint32_t>(chunk.body.size()) + chunk.sharedBytes));
        write(header);
        const std::span<const uint8_t> own(chunk.body);
        size_t written = 0;
        for (const SharedPiece& piece : chunk.shared) {
            // Own bytes and shared pieces alternate: with 12 own bytes and a piece after the first
            // 8, this writes own bytes 0 to 7, then the piece, and the call after the loop writes
            // 8 to 11.
            write(own.subspan(written, piece.ownBefore - written));
            write(piece.bytes);
            written = piece.ownBefore;
        }
        write(own.subspan(written));
        std::vector<uint8_t>().swap(chunk.body);
        // Also releases the builder's hold on the owners of the shared bytes.
        std::vector<SharedPiece>().swap(chunk.shared);
    }
    return file;
}
