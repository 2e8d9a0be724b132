#pragma once
// The value-cell pool: the individually allocated 16-byte cells that property maps point to.
// Cells are never given back to the system: freed cells go onto a recycle list.

#include "Platform/Bucket.h"

#include <atomic>
#include <cstdint>

struct GCReleaseList;
struct RValue;

// A self-driven bucket pool (pages of 1 MiB holding 65,535 cells each, filled with 0x78 when
// made, cells handed out from the highest address down) behind a recycle list.
class RValueCellPool {
public:
    static constexpr uint32_t kElementSize = 16;
    static constexpr uint32_t kPageBytes = 1048576;
    using Bucket = CBucket<kElementSize, kPageBytes, 0>;
    static constexpr uint32_t kCellsPerPage = Bucket::kElementsPerPage;

    constexpr RValueCellPool() = default;
    // Gives the pages back; the process-wide pool is never destroyed.
    ~RValueCellPool();
    RValueCellPool(const RValueCellPool&) = delete;
    RValueCellPool& operator=(const RValueCellPool&) = delete;

    // A recycled cell first, else a pool element; null only when no page can be had.
    RValue* Alloc();
    // Onto the recycle list, or onto the release list's cell chain (counted here already).
    void Recycle(RValue* cell, GCReleaseList* list);
    // Puts a chain of cells (linked through their first 8 bytes) onto the recycle list; their
    // count was raised when they were put on the chain.
    void SpliceChain(RValue* head, RValue* tail);
    // (free pool elements + recycled cells) x 16.
    uint64_t FreeBytes() const;
    uint32_t PageCount() const;

private:
    Bucket m_bucket;
    RValue* m_pRecycled = nullptr;
    std::atomic<int64_t> m_recycledCount{0}; // also raised by the collector thread
};

RValue* RValuePool_Alloc();
void RValuePool_Recycle(RValue* cell, GCReleaseList* list);
void RValuePool_SpliceChain(RValue* head, RValue* tail);
uint64_t GetFreeRValuePoolBytes();
