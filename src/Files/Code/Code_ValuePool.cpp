/*
 * Serves value cells from one process-wide pool. Allocation pops the recycle list before it asks
 * the bucket for a fresh element. A freed cell goes onto that list, or onto a release list's chain
 * that is later spliced in whole. The link to the next free cell lies inside the poisoned cell
 * itself, so it must be unpoisoned before the link is touched.
 */
#include "Files/Code/Code_ValuePool.h"

#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_ReleaseList.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sanitizer.h"

#include <new>

namespace {
RValue*& Link(RValue* cell)
{
    return *reinterpret_cast<RValue**>(cell);
}

// The process-wide pool is constant-initialised and never destroyed: cells stay valid until exit.
union CellPoolHolder {
    RValueCellPool pool;
    constexpr CellPoolHolder() : pool() {}
    // A union does not destroy its members itself, so this empty body keeps the pages alive at
    // exit.
    ~CellPoolHolder() {}
};
constinit CellPoolHolder g_cellPoolHolder;
RValueCellPool& g_cellPool = g_cellPoolHolder.pool;
} // namespace

RValueCellPool::~RValueCellPool()
{
    for (BucketPage* page = m_bucket.m_pPages; page != nullptr;) {
        // The link lies in the page, so it is read before the page is deleted.
        BucketPage* previous = page->next;
        ::operator delete(page);
        page = previous;
    }
}

RValue* RValueCellPool::Alloc()
{
    if (m_pRecycled != nullptr) {
        RValue* cell = m_pRecycled;
        Sanitizer_Unpoison(cell, kElementSize);
        m_pRecycled = Link(cell);
        m_recycledCount.fetch_sub(1, std::memory_order_relaxed);
        return cell;
    }
    // A changed page head after the call shows that the bucket made a new page, which is then
    // reported.
    const BucketPage* newest = m_bucket.m_pPages;
    void* element = m_bucket.Alloc(false);
    if (m_bucket.m_pPages != newest)
        MemoryManager::ReportBucket(kPageBytes, kElementSize);
    return static_cast<RValue*>(element);
}

void RValueCellPool::Recycle(RValue* cell, GCReleaseList* list)
{
    if (list == nullptr) {
        Link(cell) = m_pRecycled;
        m_pRecycled = cell;
    } else {
        Link(cell) = list->cellHead;
        list->cellHead = cell;
        // Cells are pushed in front, so the first one put on an empty chain stays its tail.
        if (list->cellTail == nullptr)
            list->cellTail = cell;
    }
    // A recycled cell is free: nothing may touch it until it is handed out again.
    Sanitizer_Poison(cell, kElementSize);
    m_recycledCount.fetch_add(1, std::memory_order_relaxed);
}

void RValueCellPool::SpliceChain(RValue* head, RValue* tail)
{
    if (head == nullptr || tail == nullptr)
        return;
    // Only the tail's link is rewritten, so the other cells of the chain stay poisoned.
    Sanitizer_Unpoison(tail, sizeof(RValue*));
    Link(tail) = m_pRecycled;
    Sanitizer_Poison(tail, kElementSize);
    m_pRecycled = head;
}

uint64_t RValueCellPool::FreeBytes() const
{
    const int64_t recycled = m_recycledCount.load(std::memory_order_relaxed);
    // A negative count is taken as 0; 10 free elements and 5 recycled cells give 240 bytes.
    return (uint64_t(m_bucket.m_FreeCount) + uint64_t(recycled > 0 ? recycled : 0)) * kElementSize;
}

uint32_t RValueCellPool::PageCount() const
{
    uint32_t n = 0;
    for (const BucketPage* page = m_bucket.m_pPages; page != nullptr; page = page->next)
        ++n;
    return n;
}

RValue* RValuePool_Alloc()
{
    return g_cellPool.Alloc();
}

void RValuePool_Recycle(RValue* cell, GCReleaseList* list)
{
    g_cellPool.Recycle(cell, list);
}

void RValuePool_SpliceChain(RValue* head, RValue* tail)
{
    g_cellPool.SpliceChain(head, tail);
}

uint64_t GetFreeRValuePoolBytes()
{
    return g_cellPool.FreeBytes();
}
