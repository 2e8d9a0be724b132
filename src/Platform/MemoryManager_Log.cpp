// The allocation log: "EVNT" and "NAME" records, each a 4-byte tag, a 32-bit length and the bytes,
// appended to a file directly or through a buffer. Written only while a log file is set.
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Lock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kEventTextBytes = 512;
constexpr uint32_t kNoId = 0xFFFFFFFF;

struct LogBuffer {
    uint8_t* data = nullptr;
    uint32_t used = 0;
    char* fileName = nullptr;
    int32_t capacity = 0;
};

using NameMap = CHashMap<const char*, uint32_t>;

// Everything below is guarded by the allocator's lock. The log's buffer and file name come from the
// system heap, so that writing a record never allocates through the allocator it describes.
constinit LogBuffer g_log;
constinit NameMap* g_names = nullptr;
constinit uint32_t g_nextNameId = 0;

void AppendToFile(const char* fileName, const void* first, size_t firstBytes, const void* second, size_t secondBytes)
{
    FILE* file = std::fopen(fileName, "ab");
    if (file == nullptr)
        return;
    std::fwrite(first, 1, firstBytes, file);
    if (secondBytes != 0)
        std::fwrite(second, 1, secondBytes, file);
    std::fclose(file);
}

void Flush()
{
    if (g_log.fileName != nullptr && g_log.used != 0)
        AppendToFile(g_log.fileName, g_log.data, g_log.used, nullptr, 0);
    g_log.used = 0;
}

void WriteRecord(const char tag[4], const void* bytes, uint32_t length)
{
    if (g_log.fileName == nullptr)
        return;
    uint8_t head[8];
    std::memcpy(head, tag, 4);
    std::memcpy(head + 4, &length, 4);
    uint64_t recordBytes = sizeof head + uint64_t(length);
    if (g_log.capacity < 1) {
        AppendToFile(g_log.fileName, head, sizeof head, bytes, length);
        return;
    }
    if (g_log.used + recordBytes >= uint64_t(g_log.capacity))
        Flush();
    // A record larger than the whole buffer goes straight to the file.
    if (recordBytes > uint64_t(g_log.capacity)) {
        AppendToFile(g_log.fileName, head, sizeof head, bytes, length);
        return;
    }
    std::memcpy(g_log.data + g_log.used, head, sizeof head);
    std::memcpy(g_log.data + g_log.used + sizeof head, bytes, length);
    g_log.used += static_cast<uint32_t>(recordBytes);
}

NameMap::Element* FindName(const char* name)
{
    return g_names != nullptr ? g_names->Find(name) : nullptr;
}
} // namespace

void MemoryManager::LogEvent(const char* format, ...)
{
    char text[kEventTextBytes];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        return;
    RecursiveLockGuard guard(MemoryManagerMutex());
    WriteRecord("EVNT", text, static_cast<uint32_t>(std::strlen(text)));
}

bool MemoryManager::GetNameId(const char* name, uint32_t* id)
{
    *id = kNoId;
    if (name == nullptr)
        return false;
    RecursiveLockGuard guard(MemoryManagerMutex());
    if (NameMap::Element* known = FindName(name)) {
        *id = known->value;
        return false;
    }
    if (g_names == nullptr)
        g_names = new NameMap();
    char* key = KKStrDup(name);
    if (key == nullptr)
        return false;
    if (g_names->Insert(key, g_nextNameId) == nullptr) {
        Free(key);
        return false;
    }
    *id = g_nextNameId++;
    return true;
}

uint32_t MemoryManager::FindNameId(const char* name)
{
    if (name == nullptr)
        return kNoId;
    RecursiveLockGuard guard(MemoryManagerMutex());
    NameMap::Element* known = FindName(name);
    return known != nullptr ? known->value : kNoId;
}

uint32_t MemoryManager::LogName(const char* name)
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    uint32_t id;
    if (GetNameId(name, &id))
        WriteRecord("NAME", name, static_cast<uint32_t>(std::strlen(name)));
    return id;
}

void MemoryManager::SetLogFile(const char* fileName, int32_t capacity)
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    Flush();
    std::free(g_log.data);
    std::free(g_log.fileName);
    g_log = LogBuffer{};
    if (fileName == nullptr)
        return;
    g_log.fileName = strdup(fileName);
    if (g_log.fileName != nullptr && capacity > 0) {
        g_log.data = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
        // Without a buffer every record goes straight to the file.
        g_log.capacity = g_log.data != nullptr ? capacity : 0;
    }
}
