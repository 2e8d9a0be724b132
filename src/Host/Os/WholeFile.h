#pragma once
// A whole large file read once into memory of its own, for the game file: a private anonymous
// mapping that the file is read straight into (no stdio buffer, no heap block to grow), given back
// whole at the end. The block is writable: the loader patches the bytecode in place. The file is
// not mapped itself: a game file rewritten while the game runs must not change or fault its copy.
// A file of megabytes goes on huge pages where the system gives them: on virtual machines that
// keep the page tables in step by trapping, each first touch of a small page costs microseconds,
// and the loader's passes over 80 MB of code then spend more time faulting than working.

#include <cstddef>
#include <cstdint>

namespace host {
struct WholeFile {
    uint8_t* data = nullptr; // size bytes of the file followed by a NUL byte; null when not read
    size_t size = 0;
    size_t mapped = 0; // bytes of the mapping
};

// What tells one version of a file from another: its size and when it was last written.
struct FileStamp {
    int64_t size = -1; // -1: no such file
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOfFile(const char* path);

// Reads the file at path; data stays null when it cannot be opened or read, or is 2 GB or more.
WholeFile ReadWholeFile(const char* path);
// Gives the block back; an empty file is left as it is.
void FreeWholeFile(WholeFile& file);
} // namespace host
