#pragma once
// Extraction of a zip archive into a directory of the save area.

#include <cstdint>

// Writes every file entry of the archive below the destination directory (both full paths) and
// answers the number of entries in the archive, 0 when it cannot be opened. Entries that would
// land outside the destination (absolute names, ".." parts, links), entries of 2 GiB or more and
// entries whose data is damaged or shorter than stated are reported and skipped. When nameStride
// is above 0, the destination path of each entry below nameCount is recorded in nameBuffer at
// i x nameStride.
int32_t Command_Unzip(const char* archivePath, const char* destinationDir, int32_t nameCount, int32_t nameStride,
                      char* nameBuffer);
