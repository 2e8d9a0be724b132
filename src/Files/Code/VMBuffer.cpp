#include "Files/Code/VMBuffer.h"

#include "Platform/MemoryManager.h"

void VMBuffer_FreeTables(VMCodeTables* tables)
{
    MemoryManager::Free(tables->handlers);
    MemoryManager::Free(tables->ordinals);
    MemoryManager::Free(tables->fastOps);
    MemoryManager::Free(tables->fused);
    tables->handlers = nullptr;
    tables->ordinals = nullptr;
    tables->fastOps = nullptr;
    tables->fused = nullptr;
    tables->references = 0;
    if (!tables->cached)
        MemoryManager::Free(tables);
}

void VMBuffer::Release()
{
    if (tables != nullptr && --tables->references == 0)
        VMBuffer_FreeTables(tables);
    tables = nullptr;
    handlerTable = nullptr;
    ordinalTable = nullptr;
    fastOpTable = nullptr;
    fusedTable = nullptr;
    localSlots = -1;
}

VMBuffer::~VMBuffer()
{
    Release();
    if (ownsWords)
        MemoryManager::Free(words);
}
