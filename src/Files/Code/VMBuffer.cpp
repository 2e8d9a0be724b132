#include "Files/Code/VMBuffer.h"

#include "Platform/MemoryManager.h"

void VMBuffer_FreeTables(VMCodeTables* tables)
{
    MemoryManager::Free(tables->handlers);
    MemoryManager::Free(tables->ordinals);
    MemoryManager::Free(tables->fastOps);
    tables->handlers = nullptr;
    tables->ordinals = nullptr;
    tables->fastOps = nullptr;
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
}

VMBuffer::~VMBuffer()
{
    Release();
    if (ownsWords)
        MemoryManager::Free(words);
}
