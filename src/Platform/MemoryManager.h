#pragma once
// The tracked allocator: every allocation of the engine's own code goes through here, tagged
// with the caller's source file and line. Requests of 1 to 512 bytes and of exactly 16384 bytes
// come from the bucket pools once Init has run; the rest from the system heap behind a 32-byte
// header with two guard words, those of 8 MB or more from mappings of their own on huge pages. One recursive lock,
// "MemoryManagerMutex", guards it all.

#include <cstddef>
#include <cstdint>

// Receives one figure of a memory report, e.g. ("totalUsed", bytes).
using MemoryReportCallback = void (*)(void* context, const char* key, int64_t value);
// Called with (message, flag) when a heap request fails; start-up installs the run-time error.
// It runs with the allocator's lock released, so it may allocate, throw, or wait on other threads.
using OutOfMemoryHook = void (*)(const char* message, bool flag);

class CBucketBase;

class MemoryManager {
public:
    // Lets requests use the pools; before it every request goes to the heap.
    static void Init();

    // Null for size 0 or when memory runs out (after the out-of-memory hook has been told).
    static void* Alloc(uint64_t size, const char* file, int line, bool clear);
    // Alignment is a power of two; anything else gives null. Freed with Free.
    static void* AlignedAlloc(uint64_t size, uint32_t alignment, const char* file, int line, bool clear);
    // Resizes into a new block, keeping the old bytes and zeroing the new tail; size 0 frees and
    // gives null; on failure gives null and leaves the old block as it was. A pointer this
    // allocator did not hand out stops the process.
    static void* ReAlloc(void* p, uint64_t size, const char* file, int line);
    // ReAlloc that leaves the bytes past the old size as they are, for a caller that sets them itself.
    static void* ReAllocUncleared(void* p, uint64_t size, const char* file, int line);
    // ReAlloc of *variable; the result is stored back and returned.
    static void* SetLength(void** variable, uint64_t size, const char* file, int line);
    // Any block of ours; null does nothing; a block that other code took from the system heap
    // directly goes back there.
    static void Free(void* p);

    // Usable bytes of a block of ours (a pool block's element size); 0 for null or a foreign pointer.
    static uint64_t GetSize(const void* p);
    // True for heap and aligned blocks of this allocator; false for pool blocks, null and any
    // pointer that is not ours (such as one into the loaded game file).
    static bool IsAllocated(const void* p);

    static void DumpMemory(MemoryReportCallback callback, void* context, bool quiet);
    // Per-tag statistics; tags are not kept, so there is nothing to report.
    static void DumpStats(int level, const char* title);
    static void PushTag(const char* name);
    static void PopTag();
    static void ReportBucket(uint64_t pageBytes, uint64_t elementSize);
    static void NextFrame();
    static uint32_t FrameCount();

    // Allocation log: "EVNT" and "NAME" records, written only while a log file is set. The engine
    // never sets one, so events ("debug_event", room switches) are dropped unless a tool opens it.
    static void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // True when the name is new (it then takes the next id); *id gets the name's id.
    static bool GetNameId(const char* name, uint32_t* id);
    // Id of a known name, else 0xFFFFFFFF.
    static uint32_t FindNameId(const char* name);
    // Id of the name; a new name is also written to the log.
    static uint32_t LogName(const char* name);
    // Appends the log's records to fileName, buffering up to capacity bytes (below 1: unbuffered).
    // Null flushes what is buffered and stops logging.
    static void SetLogFile(const char* fileName, int32_t capacity);

    // Text of the calling thread's stack, one "number: symbol - 0xaddress" line per frame, the
    // outermost numbered 0; from the system heap (release with free()), null when out of memory.
    static char* GetBacktrace();

    // Bytes held in free pool elements.
    static uint64_t BucketBytesFree();

    static CBucketBase* FindBucket(const void* p);
    // Element size of the pool that holds the address; 0 when no pool does.
    static uint64_t BucketSize(const void* p);
    // Puts a pool element back; false when the address is not the start of a pool element.
    static bool BucketFree(void* p);
    static void CheckBuckets(const char* context);
    // The interpreter names its value-stack pool so that its free bytes count in BucketBytesFree.
    static void SetStackPool(CBucketBase* pool);

    static void SetOutOfMemoryHook(OutOfMemoryHook hook);
    static OutOfMemoryHook GetOutOfMemoryHook();

    // Heap-block totals: bytes requested by live heap blocks (and the element bytes of the stack pool,
    // whose pages come from the system heap) and their count (pool blocks excluded).
    static int64_t TotalHeapBytes();
    static uint32_t HeapBlockCount();
};

#define KK_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define KK_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)

// Heap copy of a NUL-terminated text (null gives null); the caller owns it.
char* KKStrDup(const char* text);

// The plain allocation functions of C libraries that take an allocator (the JSON library's).
extern "C" {
void* kk_malloc(size_t size);
void* kk_calloc(size_t count, size_t size);
void* kk_realloc(void* p, size_t size);
char* kk_strdup(const char* text);
void kk_free(void* p);
}
