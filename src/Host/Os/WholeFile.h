#pragma once
// A whole large file held in memory of its own, for the game file and its debug symbols. The block
// is writable and private: the loader patches the bytecode in place, and the file itself is never
// written.
//
// Where the system lets the process hold a read lease on the file, the block is a private mapping
// of the file: its pages are the file cache's own, so a file already cached is neither copied nor
// given fresh memory, and only the pages the loader patches get copies of their own. A game file
// rewritten or truncated while the game runs must not change or fault the block, and the lease is
// what guards that: before anyone may open the file for writing or truncate it, the system tells
// this process (a signal to the thread that read the file), which copies the block into memory of
// its own at the same address and only then lets the lease go. Where no lease is given (the file
// is open for writing elsewhere, belongs to another user, or lies on a file system without leases)
// the file is read into the block instead. What the engine relies on: the thread that read a file
// lives while the block does and does not keep the lease's signal blocked (the system breaks a
// lease by force after its lease-break time, 45 seconds by default).

#include <cstddef>
#include <cstdint>

namespace host {
// The largest file ReadWholeFile takes, in bytes: sizes travel as 32-bit counts.
constexpr int64_t kLargestWholeFile = INT32_MAX - 1;

struct WholeFile {
    uint8_t* data = nullptr; // size bytes of the file followed by a NUL byte; null when not read
    size_t size = 0;
    size_t mapped = 0; // bytes of the mapping
    int leased = -1;   // the file, held open under a read lease while the block maps it
};

// What tells one version of a file from another: its size and when it was last written.
struct FileStamp {
    int64_t size = -1; // -1: no such file
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOfFile(const char* path);

// Reads (or maps, see above) the regular file at path; data stays null when it cannot be opened or
// read, is no regular file, or is larger than kLargestWholeFile.
WholeFile ReadWholeFile(const char* path);
// Gives the block back; an empty file is left as it is.
void FreeWholeFile(WholeFile& file);
// Gives the whole pages of part of a block their own writable copies in one call, ahead of writes
// into most of them that would otherwise stop at each page in turn. Advice only: the bytes do not
// change, and where the system has no such call nothing happens.
void PrepareWrites(uint8_t* start, size_t length);
} // namespace host
