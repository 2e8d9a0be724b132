#include "Files/Code/Code_ValuePool.h"

#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_ReleaseList.h"

#include <cstring>
#include <new>

namespace {
// Page block: 8 bytes link to the previous page, 8 bytes owner, then slack and the elements.
constexpr uint64_t kPageHeader = 16;
constexpr uint64_t kPageBlockBytes = uint64_t(RValueCellPool::kPageBytes) + RValueCellPool::kElementSize + kPageHeader;

RValue*& Link(RValue* cell)
{
    return *reinterpret_cast<RValue**>(cell);
}

// The process-wide pool is constant-initialised and never destroyed: cells stay valid until exit.
union CellPoolHolder {
    RValueCellPool pool;
    constexpr CellPoolHolder() : pool() {}
    ~CellPoolHolder() {}
};
constinit CellPoolHolder g_cellPoolHolder;
RValueCellPool& g_cellPool = g_cellPoolHolder.pool;
} // namespace

RValueCellPool::~RValueCellPool()
{
    for (void* page = m_pPages; page != nullptr;) {
        void* previous = *static_cast<void**>(page);
        ::operator delete(page);
        page = previous;
    }
}

bool RValueCellPool::AddPage()
{
    auto* block = static_cast<uint8_t*>(::operator new(kPageBlockBytes, std::nothrow));
    if (block == nullptr)
        return false;
    std::memset(block + kPageHeader, 0x78, kPageBlockBytes - kPageHeader);
    *reinterpret_cast<void**>(block) = m_pPages;
    *reinterpret_cast<void**>(block + 8) = nullptr;
    m_pPages = block;
    // Elements are aligned to their size; linking them upwards leaves the highest one on top.
    const uintptr_t first =
        (reinterpret_cast<uintptr_t>(block) + kPageHeader + kElementSize) & ~uintptr_t(kElementSize - 1);
    for (uint32_t i = 0; i < kCellsPerPage; ++i) {
        void* element = reinterpret_cast<void*>(first + uint64_t(i) * kElementSize);
        *static_cast<void**>(element) = m_pFreeList;
        m_pFreeList = element;
    }
    m_freeCount += kCellsPerPage;
    return true;
}

RValue* RValueCellPool::Alloc()
{
    if (m_pRecycled != nullptr) {
        RValue* cell = m_pRecycled;
        m_pRecycled = Link(cell);
        m_recycledCount.fetch_sub(1, std::memory_order_relaxed);
        return cell;
    }
    if (m_pFreeList == nullptr && !AddPage())
        return nullptr;
    void* element = m_pFreeList;
    m_pFreeList = *static_cast<void**>(element);
    ++m_inUse;
    --m_freeCount;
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
        if (list->cellTail == nullptr)
            list->cellTail = cell;
    }
    m_recycledCount.fetch_add(1, std::memory_order_relaxed);
}

void RValueCellPool::SpliceChain(RValue* head, RValue* tail)
{
    if (head == nullptr || tail == nullptr)
        return;
    Link(tail) = m_pRecycled;
    m_pRecycled = head;
}

uint64_t RValueCellPool::FreeBytes() const
{
    const int64_t recycled = m_recycledCount.load(std::memory_order_relaxed);
    return (uint64_t(m_freeCount) + uint64_t(recycled > 0 ? recycled : 0)) * kElementSize;
}

uint32_t RValueCellPool::PageCount() const
{
    uint32_t n = 0;
    for (void* page = m_pPages; page != nullptr; page = *static_cast<void**>(page))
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
