/*
 * Makes a broken copy of a built game file by applying one chosen fault. The chunk layout and the
 * recorded positions of offsets and chain links tell where to cut or overwrite, so the bytes need
 * no parsing.
 */
#include "support/GameFileBuilder_Faults.h"
#include "support/LittleEndian32.h"

#include <stdexcept>
#include <string>

namespace {
// The first recorded position that lies inside the chunk's body.
uint32_t FirstInside(const std::vector<uint32_t>& positions, const ChunkLayout& chunk, std::string_view what)
{
    // A chunk's body starts 8 bytes after its offset, past the tag and the length word.
    for (uint32_t at : positions)
        if (at >= chunk.offset + 8 && at < chunk.offset + 8 + chunk.length)
            return at;
    throw std::invalid_argument("BreakGameFile: chunk " + chunk.tag + " holds no " + std::string(what));
}
} // namespace

std::vector<uint8_t> BreakGameFile(const BuiltGameFile& file, GameFileFault fault, std::string_view tag)
{
    const ChunkLayout* chunk = file.Find(tag);
    // The container fault is the one case below that does not use the chunk, so it alone may go on
    // with a null pointer.
    if (chunk == nullptr && fault != GameFileFault::FormLengthMismatch)
        throw std::invalid_argument("BreakGameFile: the file has no chunk " + std::string(tag));
    std::vector<uint8_t> bytes = file.bytes;
    const auto size = static_cast<uint32_t>(bytes.size());
    switch (fault) {
    case GameFileFault::FormLengthMismatch:
        // Four more than the right value: a 1000-byte file states 996 instead of 992.
        Put32(bytes, 4, size - 8 + 4);
        break;
    case GameFileFault::TruncatedFile:
    case GameFileFault::TruncatedChunk: {
        if (chunk->length < 2)
            throw std::invalid_argument("BreakGameFile: chunk " + chunk->tag + " is too short to cut");
        // With the chunk at 100 and a length of 50 the file ends at 133; the minimum length of 2
        // leaves at least one body byte.
        bytes.resize(chunk->offset + 8 + chunk->length / 2);
        if (fault == GameFileFault::TruncatedChunk)
            Put32(bytes, 4, static_cast<uint32_t>(bytes.size()) - 8);
        break;
    }
    case GameFileFault::ChunkLengthPastEnd:
        // The bytes from the body to the file's end, plus 16: for a chunk at 100 in a 1000-byte
        // file this is 892 + 16 = 908.
        Put32(bytes, chunk->offset + 4, size - (chunk->offset + 8) + 16);
        break;
    case GameFileFault::UnknownTag:
        for (int i = 0; i < 4; ++i)
            bytes[chunk->offset + static_cast<size_t>(i)] = 'Z';
        break;
    case GameFileFault::OffsetPastEnd:
        Put32(bytes, FirstInside(file.offsetFields, *chunk, "file offset"), size + 16);
        break;
    case GameFileFault::CountTooLarge:
        if (chunk->length < 4)
            throw std::invalid_argument("BreakGameFile: chunk " + chunk->tag + " has no count");
        Put32(bytes, chunk->offset + 8, 0x10000000);
        break;
    case GameFileFault::ChainPastEnd: {
        // The link counts from the reference; its field keeps the flag bits of a variable operand, so
        // only the low 24 bits change, which any link field can hold.
        const uint32_t at = FirstInside(file.chainLinks, *chunk, "reference-chain link");
        // The field lies 4 bytes into the reference. For a field at 204 in a 1000-byte file the
        // distance is 1000 - 200 + 16 = 816, which leads to 1016.
        const uint32_t distance = size - (at - 4) + 16;
        // Staying below this bound keeps the top bit of the 24-bit value clear.
        if (distance >= 0x00800000)
            throw std::invalid_argument("BreakGameFile: the file is too large for a past-the-end link");
        Put32(bytes, at, (Get32(bytes, at) & 0xFF000000) | distance);
        break;
    }
    }
    return bytes;
}
