#pragma once
// A whole large file read once into memory of its own, for the game file: the block is mapped
// privately (never shared with another process or written back), backed by huge pages where the
// system gives them, so that the loader's passes over tens of megabytes of code fault and miss the
// TLB far less. The block is writable: the loader patches the bytecode in place.

#include <cstddef>
#include <cstdint>

namespace host {
struct WholeFile {
    uint8_t* data = nullptr; // size bytes of the file followed by a NUL byte; null when not read
    size_t size = 0;
    size_t mapped = 0; // bytes of the mapping
};

// Reads the file at path; data stays null when it cannot be opened or read, or is 2 GB or more.
WholeFile ReadWholeFile(const char* path);
// Gives the block back; an empty file is left as it is.
void FreeWholeFile(WholeFile& file);
} // namespace host
