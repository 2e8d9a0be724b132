/*
 * Holds one process-wide flag, on while a scope object lives, and asks the kernel to populate the
 * whole pages of a range. Giving pages does not consult the flag.
 */
#include "Platform/MemoryManager_Pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<bool> g_giving{false};
} // namespace

MemoryPagesGiven::MemoryPagesGiven()
{
    g_giving.store(true, std::memory_order_relaxed);
}

MemoryPagesGiven::~MemoryPagesGiven()
{
    g_giving.store(false, std::memory_order_relaxed);
}

bool MemoryPages_Giving()
{
    return g_giving.load(std::memory_order_relaxed);
}

bool MemoryPages_Give(void* start, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<uintptr_t>(start);
    // The start rounds up and the end down: with 4096-byte pages, 10000 bytes at 5000 give 8192 to
    // 12288.
    const uintptr_t from = (address + page - 1) & ~(page - 1);
    const uintptr_t to = (address + bytes) & ~(page - 1);
    return start != nullptr && from < to && madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)start;
    (void)bytes;
    return false;
#endif
}
