/*
 * Unpacks a zip archive entry by entry through libzip. Command_Unzip lists the entries and hands
 * each named one to ExtractEntry, which checks the name, type and size, has ReadEntry load the
 * whole content into memory, and only then writes the file. A failing entry is reported and the
 * loop goes on with the next.
 */
#include "Files/Run/Run_Command_Unzip.h"

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr size_t kPathBytes = 1024;
constexpr size_t kReadChunk = 1 << 16;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A name that stays below the destination: relative, without a drive, and no ".." part.
bool StaysInside(std::string_view name)
{
    // The second test catches drive forms such as "C:x", which have no leading separator.
    if (name.empty() || IsSeparator(name.front()) || (name.size() > 1 && name[1] == ':'))
        return false;
    // Checks part by part: "a/../b" fails at its second part, while "a..b" is a single part and
    // passes. A trailing separator leaves an empty last part with start equal to the size, which
    // substr still accepts.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool IsLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // An entry whose attributes cannot be read counts as no link.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // Entries made on Unix keep the file mode in the upper 16 bits of the attributes.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The entry's bytes, read as they come so that a stated size that lies costs nothing; false when
// the data is damaged or its length is not the stated size.
bool ReadEntry(zip_t* archive, const char* name, uint64_t size, std::vector<char>& data)
{
    zip_file_t* file = zip_fopen(archive, name, ZIP_FL_NOCASE);
    if (file == nullptr)
        return false;
    data.clear();
    bool complete = true;
    while (data.size() < size) {
        // An entry of 100000 bytes is asked for as 65536 and then 34464 bytes, so memory grows
        // only as data arrives.
        const size_t ask = static_cast<size_t>(std::min<uint64_t>(size - data.size(), kReadChunk));
        const size_t have = data.size();
        data.resize(have + ask);
        const zip_int64_t got = zip_fread(file, data.data() + have, ask);
        if (got <= 0) {
            data.resize(have);
            complete = false;
            break;
        }
        // Trims the buffer to what arrived; a short read is reported, and the loop asks for the
        // rest.
        data.resize(have + static_cast<size_t>(got));
        if (static_cast<size_t>(got) < ask)
            std::printf("read underflow detected\n");
    }
    // Reading on to the end checks the data against its CRC, and finds data longer than stated.
    char extra = 0;
    // Only 0 is a good end here: 1 means more data than stated, a negative result an error such as
    // a CRC mismatch.
    if (complete && zip_fread(file, &extra, 1) != 0)
        complete = false;
    zip_fclose(file);
    return complete;
}

void ExtractEntry(zip_t* archive, zip_uint64_t index, const char* name, const char* destinationDir)
{
    if (!StaysInside(name) || IsLink(archive, index)) {
        DebugConsole.Output("UNZIP: Refused entry %s, which would be written outside %s\n", name, destinationDir);
        return;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, ZIP_FL_NOCASE, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        DebugConsole.Output("UNZIP: Failed to read compressed file entry %s\n", name);
        return;
    }
    // Entries without content, such as directories, write nothing and are not reported.
    if (stat.size == 0)
        return;
    if (stat.size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        DebugConsole.Output("UNZIP: Entry %s is too large to extract\n", name);
        return;
    }
    std::vector<char> data;
    if (!ReadEntry(archive, name, stat.size, data)) {
        DebugConsole.Output("UNZIP: Failed to read compressed file entry %s\n", name);
        return;
    }
    char path[kPathBytes];
    const int length = std::snprintf(path, sizeof path, "%s/%s", destinationDir, name);
    // snprintf answers the length it needed, so 1024 or more means the path was cut; such an entry
    // is not written under a shortened name.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path ||
        !LoadSave_WriteSaveFile(path, data.data(), static_cast<uint32_t>(data.size())))
        DebugConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
}
} // namespace

int32_t Command_Unzip(const char* archivePath, const char* destinationDir, int32_t nameCount, int32_t nameStride,
                      char* nameBuffer)
{
    zip_t* archive = zip_open(archivePath, 0, nullptr);
    if (archive == nullptr) {
        DebugConsole.Output("Unable to open %s for decompression\n", archivePath);
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, ZIP_FL_UNCHANGED);
        if (name == nullptr)
            continue;
        // Recorded before extraction, so entries that are then refused or fail have their path
        // here too. The buffer must hold nameCount x nameStride bytes; longer paths are cut to fit
        // their slot.
        if (nameBuffer != nullptr && nameStride > 0 && i < nameCount)
            std::snprintf(nameBuffer + i * nameStride, static_cast<size_t>(nameStride), "%s/%s", destinationDir, name);
        ExtractEntry(archive, index, name, destinationDir);
    }
    // Closes the archive without writing anything back to it.
    zip_discard(archive);
    return static_cast<int32_t>(std::min<zip_int64_t>(count, std::numeric_limits<int32_t>::max()));
}
