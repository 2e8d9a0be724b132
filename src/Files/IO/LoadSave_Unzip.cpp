#include "Files/IO/LoadSave_Unzip.h"

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

uint64_t g_UnzipLimitBytes = uint64_t{4} << 30;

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
    if (name.empty() || IsSeparator(name.front()) || (name.size() > 1 && name[1] == ':'))
        return false;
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
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Streams an open entry into a file: at most size bytes, within what the extraction may still
// write, in chunks of a fixed size.
struct EntryStream {
    zip_file_t* entry;
    uint64_t size;
    uint64_t* budget; // bytes the extraction may still write
    bool overBudget = false;
};

// Copies the entry into the file; false when the data is damaged, its length is not the stated
// size, or it passes the budget.
bool CopyEntry(FILE* file, void* context)
{
    auto* stream = static_cast<EntryStream*>(context);
    std::vector<char> chunk(kReadChunk);
    uint64_t copied = 0;
    while (copied < stream->size) {
        const size_t ask = static_cast<size_t>(std::min<uint64_t>(stream->size - copied, kReadChunk));
        if (ask > *stream->budget) {
            stream->overBudget = true;
            return false;
        }
        const zip_int64_t got = zip_fread(stream->entry, chunk.data(), ask);
        if (got <= 0 || std::fwrite(chunk.data(), 1, static_cast<size_t>(got), file) != static_cast<size_t>(got))
            return false;
        copied += static_cast<uint64_t>(got);
        *stream->budget -= static_cast<uint64_t>(got);
        if (static_cast<size_t>(got) < ask)
            std::printf("read underflow detected\n");
    }
    // Reading on to the end checks the data against its CRC, and finds data longer than stated.
    char extra = 0;
    return zip_fread(stream->entry, &extra, 1) == 0;
}

enum class EntryOutcome {
    Extracted, // written, or empty (a directory, an empty file): nothing to write
    Skipped,   // refused or unreadable; the next entry is tried
    Stopped,   // the extraction passed its budget: the entries after it are left out
};

EntryOutcome ExtractEntry(zip_t* archive, zip_uint64_t index, const char* name, const char* destinationDir,
                          uint64_t* budget)
{
    if (!StaysInside(name) || IsLink(archive, index)) {
        DebugConsole.Output("UNZIP: Refused entry %s, which would be written outside %s\n", name, destinationDir);
        return EntryOutcome::Skipped;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, ZIP_FL_NOCASE, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        DebugConsole.Output("UNZIP: Failed to read compressed file entry %s\n", name);
        return EntryOutcome::Skipped;
    }
    if (stat.size == 0)
        return EntryOutcome::Extracted;
    if (stat.size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        DebugConsole.Output("UNZIP: Entry %s is too large to extract\n", name);
        return EntryOutcome::Skipped;
    }
    char path[kPathBytes];
    const int length = std::snprintf(path, sizeof path, "%s/%s", destinationDir, name);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        DebugConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
        return EntryOutcome::Skipped;
    }
    zip_file_t* entry = zip_fopen(archive, name, ZIP_FL_NOCASE);
    if (entry == nullptr) {
        DebugConsole.Output("UNZIP: Failed to read compressed file entry %s\n", name);
        return EntryOutcome::Skipped;
    }
    EntryStream stream{entry, stat.size, budget};
    const bool written = LoadSave_WriteSaveFileWith(path, CopyEntry, &stream);
    zip_fclose(entry);
    if (stream.overBudget) {
        DebugConsole.Output("UNZIP: Stopped at entry %s: the archive unpacks to more than %llu bytes in all\n", name,
                            static_cast<unsigned long long>(g_UnzipLimitBytes));
        return EntryOutcome::Stopped;
    }
    if (!written) {
        DebugConsole.Output("UNZIP: Failed to read compressed file entry %s\n", name);
        return EntryOutcome::Skipped;
    }
    return EntryOutcome::Extracted;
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
    uint64_t budget = g_UnzipLimitBytes;
    bool extracting = true;
    int32_t extracted = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, ZIP_FL_UNCHANGED);
        if (name == nullptr)
            continue;
        if (nameBuffer != nullptr && nameStride > 0 && i < nameCount)
            std::snprintf(nameBuffer + i * nameStride, static_cast<size_t>(nameStride), "%s/%s", destinationDir, name);
        if (!extracting)
            continue;
        const EntryOutcome outcome = ExtractEntry(archive, index, name, destinationDir, &budget);
        extracting = outcome != EntryOutcome::Stopped;
        if (outcome == EntryOutcome::Extracted && extracted < std::numeric_limits<int32_t>::max())
            ++extracted;
    }
    zip_discard(archive);
    return extracted;
}
