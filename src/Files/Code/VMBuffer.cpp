/*
 * Returns a buffer to its unprepared state, dropping its share of the tables, and on destruction
 * frees the words it owns.
 */
#include "Files/Code/VMBuffer.h"

#include "Platform/MemoryManager.h"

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
