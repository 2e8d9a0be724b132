#pragma once
// Extraction of a zip archive into a directory of the save area.

#include <cstdint>

// Writes every file entry of the archive below the destination directory (both full paths) and
// answers the number of entries extracted: those written, and the empty ones (directories, empty
// files), which need nothing written; 0 when it cannot be opened. Entries that would
// land outside the destination (absolute names, ".." parts, links), entries of 2 GiB or more and
// entries whose data is damaged or shorter than stated are reported and skipped. Entries are
// streamed to their files; once the archive has unpacked to more than g_UnzipLimitBytes in all,
// the entry under way is removed and the rest are left out, with a message. When nameStride is
// above 0, the destination path of each entry below nameCount is recorded in nameBuffer at
// i x nameStride.
int32_t Command_Unzip(const char* archivePath, const char* destinationDir, int32_t nameCount, int32_t nameStride,
                      char* nameBuffer);

// Most bytes one extraction writes in all: 4 GiB unless "-unziplimit MIB" says otherwise.
extern uint64_t g_UnzipLimitBytes;
