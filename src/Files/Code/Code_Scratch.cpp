// A request that does not fit the current block is served from a new block instead of moving the
// old one, so that earlier hand-outs of the same call stay where they are until the reset.
#include "Files/Code/Code_Scratch.h"

#include "Platform/MemoryManager.h"

namespace {
struct ScratchBlock {
    ScratchBlock* previous; // outgrown block, freed at the reset
    uint64_t capacity;
};
static_assert(sizeof(ScratchBlock) % 16 == 0, "block data stays 16-byte aligned");

ScratchBlock* g_block = nullptr;
uint64_t g_cursor = 0;

uint8_t* BlockData(ScratchBlock* block)
{
    return reinterpret_cast<uint8_t*>(block + 1);
}
} // namespace

void* ScratchAlloc(uint32_t bytes)
{
    const uint64_t size = (uint64_t(bytes) + 15) & ~uint64_t(15);
    if (g_block == nullptr || g_cursor + size > g_block->capacity) {
        // Grows by half, or to half again the request when that is not enough.
        const uint64_t old = g_block != nullptr ? g_block->capacity : 0;
        uint64_t capacity = old * 3 / 2;
        if (capacity < size)
            capacity = size * 3 / 2;
        auto* block = static_cast<ScratchBlock*>(
            MemoryManager::Alloc(sizeof(ScratchBlock) + capacity, __FILE__, __LINE__, false));
        if (block == nullptr)
            return nullptr;
        block->previous = g_block;
        block->capacity = capacity;
        g_block = block;
        g_cursor = 0;
    }
    void* p = BlockData(g_block) + g_cursor;
    g_cursor += size;
    return p;
}

void ScratchReset()
{
    if (g_block == nullptr)
        return;
    for (ScratchBlock* b = g_block->previous; b != nullptr;) {
        ScratchBlock* previous = b->previous;
        MemoryManager::Free(b);
        b = previous;
    }
    g_block->previous = nullptr;
    g_cursor = 0;
}

uint64_t ScratchCapacity()
{
    return g_block != nullptr ? g_block->capacity : 0;
}
