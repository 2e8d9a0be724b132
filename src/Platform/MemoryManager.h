#pragma once
// The tracked allocator: every allocation of the engine's own code goes through here, tagged
// with the caller's source file and line. Small sizes come from the bucket pools, the rest from
// the system heap behind a 32-byte header with two guard words.

#include <cstddef>
#include <cstdint>

// Receives one figure of a memory report, e.g. ("totalUsed", bytes).
using MemoryReportCallback = void (*)(void* context, const char* key, int64_t value);
// Called with (message, flag) when a heap request fails; start-up installs the run-time error.
using OutOfMemoryHook = void (*)(const char* message, bool flag);

class CBucketBase;

class MemoryManager
{
public:
    static void Init();

    static void* Alloc(uint64_t size, const char* file, int line, bool clear);
    static void* AlignedAlloc(uint64_t size, uint32_t alignment, const char* file, int line, bool clear);
    static void* ReAlloc(void* p, uint64_t size, const char* file, int line);
    static void* SetLength(void** variable, uint64_t size, const char* file, int line);
    static void Free(void* p);

    static uint64_t GetSize(const void* p);
    static bool IsAllocated(const void* p);

    static void DumpMemory(MemoryReportCallback callback, void* context, bool quiet);
    static void DumpStats(int level, const char* title);
    static void PushTag(const char* name);
    static void PopTag();
    static void ReportBucket(uint64_t pageBytes, uint64_t elementSize);
    static void NextFrame();
    static uint32_t FrameCount();

    static void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static bool GetNameId(const char* name, uint32_t* id);
    static uint32_t FindNameId(const char* name);
    static uint32_t LogName(const char* name);

    static uint64_t BucketBytesFree();
    // Text of the calling thread's stack, from the system heap (release with free()).
    static char* GetBacktrace();

    static CBucketBase* FindBucket(const void* p);
    static uint64_t BucketSize(const void* p);
    static bool BucketFree(void* p);
    static void CheckBuckets(const char* context);

    static void SetOutOfMemoryHook(OutOfMemoryHook hook);

    // Heap-block totals: bytes requested by live heap blocks and their count (pool blocks excluded).
    static int64_t TotalHeapBytes();
    static uint32_t HeapBlockCount();
};

#define KK_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define KK_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)

// Heap copy of a NUL-terminated text (null gives null); the caller owns it.
char* KKStrDup(const char* text);

// The plain allocation functions handed to the JSON library.
extern "C" {
void* kk_malloc(size_t size);
void* kk_calloc(size_t count, size_t size);
void* kk_realloc(void* p, size_t size);
char* kk_strdup(const char* text);
void kk_free(void* p);
}
