#include "Files/Support/LoadSave_Unzip.h"

#include "Files/Base/Console.h"
#include "Files/Support/LoadSave.h"
#include "Host/Archive/ZipReader.h"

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

// Streams an open entry into a file: at most size bytes, within what the extraction may still
// write, in chunks of a fixed size.
struct EntryStream {
    host::ZipEntryReader* entry;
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
        const int64_t got = stream->entry->Read(chunk.data(), ask);
        if (got <= 0 || std::fwrite(chunk.data(), 1, static_cast<size_t>(got), file) != static_cast<size_t>(got))
            return false;
        copied += static_cast<uint64_t>(got);
        *stream->budget -= static_cast<uint64_t>(got);
        if (static_cast<size_t>(got) < ask)
            std::printf("read underflow detected\n");
    }
    // Reading on to the end checks the data against its CRC, and finds data longer than stated.
    char extra = 0;
    return stream->entry->Read(&extra, 1) == 0;
}

enum class EntryOutcome {
    Extracted, // written, or empty (a directory, an empty file): nothing to write
    Skipped,   // refused or unreadable; the next entry is tried
    Stopped,   // the extraction passed its budget: the entries after it are left out
};

EntryOutcome ExtractEntry(host::ZipArchive& archive, uint64_t index, const char* name, const char* destinationDir,
                          uint64_t* budget)
{
    if (!StaysInside(name) || archive.IsLink(index)) {
        DebugConsole.Output("UNZIP: Refused entry %s, which would be written outside %s\n", name, destinationDir);
        return EntryOutcome::Skipped;
    }
    uint64_t size = 0;
    if (!archive.EntrySize(name, &size)) {
        DebugConsole.Output("UNZIP: Failed to read compressed file entry %s\n", name);
        return EntryOutcome::Skipped;
    }
    if (size == 0)
        return EntryOutcome::Extracted;
    if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        DebugConsole.Output("UNZIP: Entry %s is too large to extract\n", name);
        return EntryOutcome::Skipped;
    }
    char path[kPathBytes];
    const int length = std::snprintf(path, sizeof path, "%s/%s", destinationDir, name);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        DebugConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
        return EntryOutcome::Skipped;
    }
    std::unique_ptr<host::ZipEntryReader> entry = archive.OpenEntry(name);
    if (entry == nullptr) {
        DebugConsole.Output("UNZIP: Failed to read compressed file entry %s\n", name);
        return EntryOutcome::Skipped;
    }
    EntryStream stream{entry.get(), size, budget};
    const bool written = LoadSave_WriteSaveFileWith(path, CopyEntry, &stream);
    entry.reset();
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
    std::string reason;
    std::unique_ptr<host::ZipArchive> archive = host::OpenZipArchive(archivePath, reason);
    if (archive == nullptr) {
        DebugConsole.Output("Unable to open %s for decompression\n", archivePath);
        if (!reason.empty())
            DebugConsole.Output("UNZIP: %s\n", reason.c_str());
        return 0;
    }
    const uint64_t count = archive->EntryCount();
    uint64_t budget = g_UnzipLimitBytes;
    bool extracting = true;
    int32_t extracted = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const char* name = archive->EntryName(i);
        if (name == nullptr)
            continue;
        if (nameBuffer != nullptr && nameStride > 0 && nameCount > 0 && i < static_cast<uint64_t>(nameCount))
            std::snprintf(nameBuffer + i * nameStride, static_cast<size_t>(nameStride), "%s/%s", destinationDir, name);
        if (!extracting)
            continue;
        const EntryOutcome outcome = ExtractEntry(*archive, i, name, destinationDir, &budget);
        extracting = outcome != EntryOutcome::Stopped;
        if (outcome == EntryOutcome::Extracted && extracted < std::numeric_limits<int32_t>::max())
            ++extracted;
    }
    return extracted;
}
