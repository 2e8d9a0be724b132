#pragma once
// Deliberately broken game files: one fault applied to a file the builder made, at the named chunk.
// Each call returns a new byte vector and leaves the built file as it was; it throws
// std::invalid_argument when the file has no place for the fault (no such chunk, no offset in it).

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <string_view>
#include <vector>

enum class GameFileFault {
    FormLengthMismatch, // the container's length word is not the file size - 8 (the chunk is not used)
    TruncatedFile,      // the file ends halfway through the chunk's body; the length words are left
    TruncatedChunk,     // as TruncatedFile, with the container's length word fitted to the shorter file
    ChunkLengthPastEnd, // the chunk's length word runs 16 bytes past the end of the file
    UnknownTag,         // the chunk's tag becomes "ZZZZ"
    OffsetPastEnd,      // the first file offset inside the chunk points 16 bytes past the end
    CountTooLarge,      // the chunk's leading u32 count becomes 0x10000000
    ChainPastEnd,       // the first reference-chain link inside the chunk leads past the end of the file
};

std::vector<uint8_t> BreakGameFile(const BuiltGameFile& file, GameFileFault fault, std::string_view tag);
