#include "Platform/MemoryManager_LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>

namespace {
constexpr size_t kHugePage = size_t{2} << 20;

uint8_t* AlignUp(uint8_t* at)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(at) + kHugePage - 1) & ~(kHugePage - 1));
}

// An address range of mapped bytes on a huge page boundary, held by an inaccessible mapping
// until something is mapped over it; null when the system refuses.
uint8_t* ReserveAligned(size_t mapped)
{
    void* area = mmap(nullptr, mapped + kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<uint8_t*>(area);
    uint8_t* aligned = AlignUp(start);
    if (aligned != start)
        munmap(start, size_t(aligned - start));
    if (const size_t tail = kHugePage - size_t(aligned - start); tail != 0)
        munmap(aligned + mapped, tail);
    return aligned;
}

void AskForHugePages(void* block, size_t mapped)
{
    madvise(block, mapped, MADV_HUGEPAGE);
}
} // namespace

size_t LargeBlock_Mapping(size_t bytes)
{
    return bytes > SIZE_MAX - kHugePage ? 0 : (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

void* LargeBlock_Map(size_t bytes)
{
    const size_t mapped = LargeBlock_Mapping(bytes);
    uint8_t* block = mapped != 0 ? ReserveAligned(mapped) : nullptr;
    if (block == nullptr)
        return nullptr;
    if (mmap(block, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
        munmap(block, mapped);
        return nullptr;
    }
    AskForHugePages(block, mapped);
    return block;
}

void* LargeBlock_Resize(void* block, size_t oldBytes, size_t newBytes)
{
    const size_t oldMapped = LargeBlock_Mapping(oldBytes);
    const size_t newMapped = LargeBlock_Mapping(newBytes);
    if (newMapped == 0)
        return nullptr;
    if (newMapped == oldMapped)
        return block;
    // Shrinking, or growing into free addresses after the block, leaves it where it is.
    if (mremap(block, oldMapped, newMapped, 0) != MAP_FAILED) {
        AskForHugePages(block, newMapped);
        return block;
    }
    // Elsewhere, on a huge page boundary too, so that its huge pages move whole.
    uint8_t* moved = ReserveAligned(newMapped);
    if (moved == nullptr)
        return nullptr;
    if (mremap(block, oldMapped, newMapped, MREMAP_MAYMOVE | MREMAP_FIXED, moved) == MAP_FAILED) {
        munmap(moved, newMapped);
        return nullptr;
    }
    AskForHugePages(moved, newMapped);
    return moved;
}

void LargeBlock_Unmap(void* block, size_t bytes)
{
    munmap(block, LargeBlock_Mapping(bytes));
}
