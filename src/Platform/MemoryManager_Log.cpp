// The allocation log: "EVNT" records, each a 4-byte tag, a 32-bit length and the bytes,
// appended to a file directly or through a buffer. Written only while a log file is set.
#include "Platform/MemoryManager.h"

#include "Platform/MemoryManager_Lock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kEventTextBytes = 512;

struct LogBuffer {
    uint8_t* data = nullptr;
    uint32_t used = 0;
    char* fileName = nullptr;
    int32_t capacity = 0;
};

// Everything below is guarded by the allocator's lock and kept on the system heap.
constinit LogBuffer g_log;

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
