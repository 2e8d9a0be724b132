/*
 * Checks the container once, then decodes parts of it on demand. The constructor copies the bytes
 * and builds the chunk list, and the const methods work from these two without changing them.
 * Positions are absolute file offsets; the chunk decoders find their chunk by tag, follow its
 * offsets and return plain structures. Variables and Functions also pass each entry to Chain,
 * which walks the linked references through the bytecode. The newer flag selects the record
 * layouts and is not detected here, so the caller must pass the one that fits the file.
 */
#include "support/GameFileReader.h"

#include <cstdio>
#include <cstring>

namespace {
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

int32_t SignExtend(uint32_t value, int bits)
{
    // Flipping the sign bit and subtracting it maps the upper half of the range to negatives. With
    // 4 bits, 0xF becomes 7 - 8 = -1 and 0x7 becomes 15 - 8 = 7. The mask treats 32 bits apart
    // because shifting a 32-bit value by 32 is undefined.
    const uint32_t sign = 1u << (bits - 1);
    const uint32_t mask = bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
    value &= mask;
    return static_cast<int32_t>((value ^ sign) - sign);
}
} // namespace

GameFileReader::GameFileReader(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end())
{
    // The size test has to come first: it covers the four compared bytes, the length word and the
    // subtraction of 8 below.
    if (bytes_.size() < 8 || std::memcmp(bytes_.data(), "FORM", 4) != 0)
        throw GameFileReadError("not a FORM container");
    if (U32(4) != Size() - 8)
        throw GameFileReadError("container length " + std::to_string(U32(4)) + " for a file of " +
                                std::to_string(Size()) + " bytes");
    for (uint32_t at = 8; at < Size();) {
        // With the 8 header bytes known to exist, the subtraction below cannot wrap. Comparing the
        // length with what remains also avoids an overflow in body + length.
        Need(at, 8);
        Chunk chunk{std::string(reinterpret_cast<const char*>(&bytes_[at]), 4), at + 8, U32(at + 4)};
        if (chunk.length > Size() - chunk.body)
            throw GameFileReadError("chunk " + chunk.tag + " at " + Hex(at) + " runs past the end");
        // The step is at least 8 bytes, so even a chunk of length 0 moves the loop forward.
        at = chunk.body + chunk.length;
        chunks_.push_back(std::move(chunk));
    }
}

bool GameFileReader::Has(std::string_view tag) const
{
    for (const Chunk& chunk : chunks_)
        if (chunk.tag == tag)
            return true;
    return false;
}

const GameFileReader::Chunk& GameFileReader::Get(std::string_view tag) const
{
    // If a tag occurs twice, the first chunk is returned. An absent tag throws, so optional chunks
    // need a Has test before.
    for (const Chunk& chunk : chunks_)
        if (chunk.tag == tag)
            return chunk;
    throw GameFileReadError("no chunk " + std::string(tag));
}

void GameFileReader::Need(uint32_t at, uint32_t size) const
{
    // The position is tested first so that the subtraction cannot wrap, and at + size is never
    // formed because it could overflow. A read of 0 bytes exactly at the end passes.
    if (at > bytes_.size() || size > bytes_.size() - at)
        throw GameFileReadError("read of " + std::to_string(size) + " bytes at " + Hex(at) + " past the end");
}

uint8_t GameFileReader::U8(uint32_t at) const
{
    Need(at, 1);
    return bytes_[at];
}

uint16_t GameFileReader::U16(uint32_t at) const
{
    Need(at, 2);
    return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

uint32_t GameFileReader::U32(uint32_t at) const
{
    Need(at, 4);
    return static_cast<uint32_t>(bytes_[at]) | static_cast<uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<uint32_t>(bytes_[at + 2]) << 16 | static_cast<uint32_t>(bytes_[at + 3]) << 24;
}

uint64_t GameFileReader::U64(uint32_t at) const
{
    // The low word is stored first.
    return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32;
}

float GameFileReader::F32(uint32_t at) const
{
    const uint32_t bits = U32(at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::span<const uint8_t> GameFileReader::Bytes(uint32_t at, uint32_t size) const
{
    Need(at, size);
    return std::span<const uint8_t>(bytes_).subspan(at, size);
}

std::string GameFileReader::Text(uint32_t offset) const
{
    if (offset == 0)
        throw GameFileReadError("a text offset of 0");
    Need(offset, 1);
    const auto* start = bytes_.data() + offset;
    // The search is limited to the bytes that remain, so a missing terminator cannot lead it past
    // the buffer.
    const void* end = std::memchr(start, 0, bytes_.size() - offset);
    if (end == nullptr)
        throw GameFileReadError("the text at " + Hex(offset) + " has no end");
    return std::string(reinterpret_cast<const char*>(start), static_cast<const uint8_t*>(end) - start);
}

std::optional<std::string> GameFileReader::TextOrNone(uint32_t offset) const
{
    if (offset == 0)
        return std::nullopt;
    return Text(offset);
}

std::vector<uint32_t> GameFileReader::OffsetTable(uint32_t at) const
{
    const uint32_t count = U32(at);
    // The product needs 64 bits: a count of 0x40000000 times 4 would be 0 in 32 bits and pass.
    // Reading the count has already shown that at + 4 lies within the file.
    if (uint64_t{count} * 4 > Size() - at - 4)
        throw GameFileReadError("the table at " + Hex(at) + " counts " + std::to_string(count) +
                                " entries past the end");
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = U32(at + 4 + 4 * i);
        if (offset >= Size())
            throw GameFileReadError("table entry " + std::to_string(i) + " at " + Hex(at) + " points past the end");
        offsets.push_back(offset);
    }
    return offsets;
}

std::vector<std::string> GameFileReader::Strings() const
{
    std::vector<std::string> strings;
    for (uint32_t offset : OffsetTable(Get("STRG").body)) {
        // Table offsets point at the length word, with the text 4 bytes later. A zero byte inside
        // a string shortens the text read here and so fails the length comparison.
        std::string text = Text(offset + 4);
        if (U32(offset) != text.size())
            throw GameFileReadError("string at " + Hex(offset) + " has the length word " + std::to_string(U32(offset)));
        strings.push_back(std::move(text));
    }
    return strings;
}

std::vector<GameFileReader::CodeEntry> GameFileReader::CodeEntries(bool newer) const
{
    std::vector<CodeEntry> entries;
    for (uint32_t at : OffsetTable(Get("CODE").body)) {
        CodeEntry entry;
        entry.at = at;
        entry.name = TextOrNone(U32(at));
        entry.length = U32(at + 4);
        if (newer) {
            entry.locals = U16(at + 8);
            entry.argumentWord = U16(at + 10);
            // The stored word is relative to its own position at + 12: an entry at 100 holding -40
            // has its bytecode at 72. A negative result turns into a huge offset, which the check
            // below rejects.
            entry.bytecode = static_cast<uint32_t>(static_cast<int64_t>(at) + 12 + I32(at + 12));
            entry.parentOffset = U32(at + 16);
        } else
            entry.bytecode = at + 8;
        Need(entry.bytecode, entry.length);
        entries.push_back(std::move(entry));
    }
    return entries;
}

GameFileReader::NameEntry GameFileReader::Chain(NameEntry entry, bool variable, bool newer) const
{
    // Variable entries and older function entries name the instruction, whose operand is patched;
    // newer function entries name the operand word itself.
    uint32_t at = entry.first;
    for (uint32_t k = 0; k < entry.count; ++k) {
        // This position is recorded in both forms as that of the operand word, so callers find the
        // instruction 4 bytes before it.
        const uint32_t patched = variable || !newer ? at + 4 : at;
        const uint32_t word = U32(patched);
        entry.patched.push_back(patched);
        // A variable link is a signed distance in the low 28 or 29 bits, taken from the
        // instruction: at 200 with a distance of 40, the word at 204 is recorded and the next
        // instruction is at 240. A function link uses the whole word with 32-bit wraparound, so
        // 0xFFFFFFF0 steps back 16 bytes.
        const int64_t next = variable ? static_cast<int64_t>(at) + SignExtend(word, newer ? 28 : 29)
                                      : static_cast<int64_t>(static_cast<uint32_t>(at + word));
        // The word of the last reference is not followed, so its distance may lead anywhere. The
        // count alone ends the walk.
        if (k + 1 < entry.count && (next < 0 || next >= Size()))
            throw GameFileReadError("the chain of " + entry.name + " leaves the file after link " + std::to_string(k));
        at = static_cast<uint32_t>(next);
    }
    return entry;
}

GameFileReader::VariableChunk GameFileReader::Variables(bool newer) const
{
    const Chunk& chunk = Get("VARI");
    VariableChunk result;
    uint32_t at = chunk.body;
    const uint32_t end = chunk.body + chunk.length;
    // A chunk too short for the three counters yields an empty result instead of reading into the
    // next chunk.
    if (newer && chunk.length < 12)
        return result;
    if (newer) {
        result.globals = U32(at);
        result.instances = U32(at + 4);
        result.locals = U32(at + 8);
        at += 12;
    }
    const uint32_t size = newer ? 20 : 12;
    // The position never passes the end, so the subtraction cannot wrap; leftover bytes smaller
    // than a record are ignored.
    for (; end - at >= size; at += size) {
        NameEntry entry;
        // In the newer form a name offset of 0 ends the list, even if room for more records
        // remains.
        if (newer && U32(at) == 0)
            break;
        entry.name = Text(U32(at));
        if (newer) {
            entry.kind = I32(at + 4);
            entry.id = I32(at + 8);
        }
        // Count and first position are the last two words of either record: at + 12 and at + 16 in
        // the newer form, at + 4 and at + 8 in the older.
        entry.count = U32(at + size - 8);
        entry.first = U32(at + size - 4);
        result.entries.push_back(Chain(std::move(entry), true, newer));
    }
    return result;
}

GameFileReader::FunctionChunk GameFileReader::Functions(bool newer) const
{
    const Chunk& chunk = Get("FUNC");
    FunctionChunk result;
    uint32_t at = chunk.body;
    const uint32_t end = chunk.body + chunk.length;
    // The older form stores no count, so the chunk length supplies it: 36 bytes mean 3 entries.
    const uint32_t count = newer ? U32(at) : (chunk.length / 12);
    if (newer)
        at += 4;
    for (uint32_t i = 0; i < count; ++i, at += 12) {
        NameEntry entry;
        entry.name = Text(U32(at));
        entry.count = U32(at + 4);
        entry.first = U32(at + 8);
        result.entries.push_back(Chain(std::move(entry), false, newer));
    }
    if (!newer)
        return result;
    // In the newer form a second list follows the entries directly, so its position is known only
    // after the loop above.
    const uint32_t codes = U32(at);
    at += 4;
    for (uint32_t c = 0; c < codes; ++c) {
        CodeLocals locals;
        const uint32_t n = U32(at);
        locals.code = Text(U32(at + 4));
        at += 8;
        for (uint32_t k = 0; k < n; ++k, at += 8)
            locals.locals.emplace_back(U32(at), Text(U32(at + 4)));
        result.codeLocals.push_back(std::move(locals));
    }
    // The single reads are checked against the file, not the chunk; this catches lists that ran on
    // into the next chunk.
    if (at > end)
        throw GameFileReadError("the code locals run past the end of FUNC");
    return result;
}
