#pragma once
// A whole large file in memory for as long as it is needed, for the game file and its debug
// symbols. A regular file is mapped private (copy-on-write): nothing is copied or cleared at load,
// a page is read from the page cache when first touched, and only the pages the loader patches in
// place get copies of their own. The block is writable, and writes never reach the file.
//
// What the mapping relies on: the engine opens the file itself and maps it private, so the game
// never writes it and no other process sees the engine's patches. Pages the engine has not
// written still show the file as it is on disk: a game file replaced the usual way while the game
// runs (a new file renamed over the old one, as installers and build tools do) leaves the mapped
// file as it was, but a file truncated in place would fault a later read of the lost pages.
// Where the system cannot map the file (a pipe, a file system without mapping) it is read into a
// private block of its own instead; a file of megabytes goes on huge pages there, where the system
// gives them, since on virtual machines that trap page-table updates every first touch of a small
// page costs microseconds.

#include <cstddef>
#include <cstdint>

namespace host {
struct WholeFile {
    uint8_t* data = nullptr; // size bytes of the file followed by a NUL byte; null when not read
    size_t size = 0;
    size_t mapped = 0;     // bytes of the mapping
    bool fromFile = false; // the bytes are the file's pages mapped private, not a copy
};

// What tells one version of a file from another: its size and when it was last written.
struct FileStamp {
    int64_t size = -1; // -1: no such file
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOfFile(const char* path);

// Maps or reads the file at path; data stays null when it cannot be opened or read, when it is a
// folder, or when it is 2 GB or more.
WholeFile ReadWholeFile(const char* path);
// Gives the block back; an empty file is left as it is.
void FreeWholeFile(WholeFile& file);
} // namespace host
