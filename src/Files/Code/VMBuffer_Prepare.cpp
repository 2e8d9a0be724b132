// Preparation of code buffers: the handler and ordinal tables and the cache that shares them.
#include "Files/Code/VMBuffer.h"

#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {
uint32_t HashCodeAddress(const uint32_t* address)
{
    return (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)) + 1) & 0x7FFFFFFFu;
}

bool SameCodeAddress(const uint32_t* a, const uint32_t* b)
{
    return a == b;
}

using CodeCacheMap = CHashMap<const uint32_t*, VMCodeTables*, HashCodeAddress, SameCodeAddress>;

CodeCacheMap& CodeCache()
{
    static CodeCacheMap* cache = nullptr;
    if (cache == nullptr)
        cache = new CodeCacheMap(16);
    return *cache;
}

// Fills the tables for the words. An instruction whose operand would run past the end gets the
// truncated-code handler, so no handler ever reads outside the code.
bool BuildTables(VMCodeTables* tables, const uint32_t* words, int32_t size)
{
    const int32_t wordCount = size / 4;
    int32_t count = 0;
    for (int32_t pc = 0; pc < wordCount * 4; pc += VM_InstructionSize(words[pc / 4]))
        ++count;
    auto* handlers = static_cast<VMHandler*>(
        MemoryManager::Alloc(sizeof(VMHandler) * (uint64_t(count) + 1), "VMBuffer.cpp", 156, false));
    auto* ordinals = static_cast<int32_t*>(
        MemoryManager::Alloc(sizeof(int32_t) * (uint64_t(wordCount) + 1), "VMBuffer.cpp", 157, false));
    if (handlers == nullptr || ordinals == nullptr) {
        MemoryManager::Free(handlers);
        MemoryManager::Free(ordinals);
        return false;
    }
    for (int32_t i = 0; i < wordCount; ++i)
        ordinals[i] = -1;
    int32_t n = 0;
    for (int32_t pc = 0; pc < wordCount * 4; ++n) {
        const uint32_t word = words[pc / 4];
        const int32_t length = VM_InstructionSize(word);
        ordinals[pc / 4] = n;
        handlers[n] = pc + length <= wordCount * 4 ? VM_SelectHandler(word, words + pc / 4 + 1) : DoTruncatedCode;
        pc += length;
    }
    handlers[count] = DoTruncatedCode;
    ordinals[wordCount] = count;
    tables->size = size;
    tables->count = count;
    tables->handlers = handlers;
    tables->ordinals = ordinals;
    tables->references = 1;
    return true;
}
} // namespace

VMHandler VM_SelectHandler(uint32_t word, const uint32_t* operand)
{
    const uint32_t opcode = word & 0x1F000000u;
    if (opcode == 0x05000000u && (word & 0x00FF0000u) == 0x00550000u && (word & 0xFFFF) == 0xFFF9 &&
        (word & VM_OPERAND_FLAG) != 0)
        return DoPopLocalFast;
    if (opcode == 0x07000000u && (word & 0x0F00u) == 0 && (word & 0x00FF0000u) == 0x00520000u)
        return DoConvIntToVarFast;
    if (opcode == 0x19000000u && VM_FirstType(word) == VMTYPE_INT32 && (word & VM_OPERAND_FLAG) != 0) {
        const auto id = static_cast<int32_t>(*operand);
        if (id >= 100000 && id <= 500000 && id != 499999)
            return DoCallScriptFast;
        if (id >= 0 && id < 100000)
            return DoCallBuiltinFast;
    }
    return g_VMHandlers[VM_HandlerIndex(word)];
}

void VMBuffer::Prepare()
{
    if (handlerTable != nullptr)
        return;
    CodeCacheMap& cache = CodeCache();
    VMCodeTables* found = nullptr;
    if (auto* element = cache.Find(words))
        found = element->value;
    if (found != nullptr && found->size == size && found->references > 0) {
        ++found->references;
        tables = found;
    } else {
        VMCodeTables* record = found;
        if (record == nullptr || record->size != size || record->references > 0) {
            // A code address already described for another length keeps its record; these
            // tables are private to this buffer.
            record = static_cast<VMCodeTables*>(MemoryManager::Alloc(sizeof(VMCodeTables), "VMBuffer.cpp", 150, true));
            if (record == nullptr)
                return;
            if (found == nullptr) {
                record->cached = true;
                cache.Insert(words, record);
            }
        }
        if (!BuildTables(record, words, size)) {
            if (!record->cached)
                MemoryManager::Free(record);
            return;
        }
        tables = record;
    }
    handlerTable = tables->handlers;
    ordinalTable = tables->ordinals;
}

int32_t VMBuffer_CacheCount()
{
    return CodeCache().Count();
}
