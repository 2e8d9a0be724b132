// Preparation of code buffers: the handler and ordinal tables and the cache that shares them.
#include "Files/Code/VMBuffer.h"

#include "Files/Code/VM_Access.h"

#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_FastOps.h"
#include "Files/Code/VM_Format.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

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

// True for the variable instructions whose operand is a variable reference: push.v, pushlocal
// and every pop but the stack move.
bool HasVariableReference(uint32_t word)
{
    if ((word & VM_OPERAND_FLAG) == 0)
        return false;
    const uint32_t opcode = word >> 24;
    const uint32_t first = (word >> 16) & 0xF;
    if (opcode == 0xC0 || opcode == 0x80 || opcode == 0xC1)
        return first == VMTYPE_VARIABLE;
    return (opcode == 0x45 || opcode == 0x05) && first != 0xF;
}

// VMBuffer::localSlots of the words: the references whose scope may be the running level's locals
// object (local, local-or-self, enclosing, argument scope, or a scope popped from the stack) and
// pushlocal. A popped scope may turn out to be anything, so its slot counts too.
int32_t LevelLocalSlots(const uint32_t* words, int32_t wordCount)
{
    int32_t slots = -1;
    for (int32_t at = 0; at < wordCount;) {
        const uint32_t word = words[at];
        const int32_t length = VM_InstructionSize(word) / 4;
        if (at + 1 < wordCount && HasVariableReference(word)) {
            const uint32_t operand = words[at + 1];
            const int32_t scope = static_cast<int16_t>(word & 0xFFFF);
            const bool inWord = (operand & 0x20000000u) != 0 && (word >> 24) != 0xC1;
            if ((word >> 24) == 0xC1 || !inWord || scope == VM_SCOPE_LOCAL || scope == VM_SCOPE_LOCAL_OR_SELF ||
                scope == VM_SCOPE_ENCLOSING || scope == VM_SCOPE_ARGUMENT_DEPTH) {
                const int32_t slot = int32_t(operand & 0x7FFFFFFu);
                const bool named = slot >= VARIABLE_ID_BASE && scope != VM_SCOPE_ARGUMENT_DEPTH;
                slots = std::max(slots, named ? slot - VARIABLE_ID_BASE + 1 : 0);
            }
        }
        at += length;
    }
    return slots;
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
    auto* fastOps = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(wordCount) + 1, __FILE__, __LINE__, true));
    if (handlers == nullptr || ordinals == nullptr || fastOps == nullptr) {
        MemoryManager::Free(handlers);
        MemoryManager::Free(ordinals);
        MemoryManager::Free(fastOps);
        return false;
    }
    for (int32_t i = 0; i < wordCount; ++i)
        ordinals[i] = -1;
    int32_t n = 0;
    for (int32_t pc = 0; pc < wordCount * 4; ++n) {
        const uint32_t word = words[pc / 4];
        const int32_t length = VM_InstructionSize(word);
        ordinals[pc / 4] = n;
        const bool whole = pc + length <= wordCount * 4;
        handlers[n] = whole ? VM_SelectHandler(word, words + pc / 4 + 1) : DoTruncatedCode;
        fastOps[pc / 4] = whole ? VM_SelectFastOp(word, words + pc / 4 + 1) : VM_FAST_NONE;
        pc += length;
    }
    handlers[count] = DoTruncatedCode;
    ordinals[wordCount] = count;
    // A branch runs inline only when its target is an instruction start or the end of the code;
    // any other target is the handler's to report.
    for (int32_t at = 0; at < wordCount; ++at) {
        if (fastOps[at] != VM_FAST_B && fastOps[at] != VM_FAST_BT && fastOps[at] != VM_FAST_BF)
            continue;
        const int64_t to = int64_t(at) * 4 + 4 * int64_t(VM_BranchOffset(words[at]));
        if (to < 0 || to > int64_t(wordCount) * 4 || ordinals[to / 4] < 0)
            fastOps[at] = VM_FAST_NONE;
    }
    int32_t* fused = VM_FuseInstructions(words, size, fastOps);
    tables->size = size;
    tables->count = count;
    tables->handlers = handlers;
    tables->ordinals = ordinals;
    tables->fastOps = fastOps;
    tables->fused = fused;
    tables->localSlots = LevelLocalSlots(words, wordCount);
    tables->references = 1;
    return true;
}
// A self variable (scope -1 in the word) with a named slot id whose reference bits (31 no index,
// 30 object scope, 29 scope in the word, 28 for writing) are exactly these.
bool IsSelfVariable(uint32_t word, uint32_t operand, uint32_t referenceBits)
{
    return (word & 0xFFFF) == 0xFFFF && (operand & 0xF0000000u) == referenceBits &&
           int32_t(operand & 0x7FFFFFFu) >= VARIABLE_ID_BASE;
}

// A field of the object that a stack-target value below the popped scope denotes, whole; struct
// fields named like built-in variables have their small ids.
bool IsWholeStackField(uint32_t operand)
{
    return (operand & 0xF0000000u) == 0x80000000u;
}

// A field of the object that the stack-target value on top denotes (scope -9 in the word), whole.
bool IsWholeTargetField(uint32_t word, uint32_t operand)
{
    return (word & 0xFFFF) == 0xFFF7 && (operand & 0xF0000000u) == 0xA0000000u;
}

// The whole value, no index.
bool IsWholeSelfVariable(uint32_t word, uint32_t operand)
{
    return IsSelfVariable(word, operand, 0xA0000000u);
}

// An item [i], i an int32 on the stack above nothing else of the reference.
bool IsSelfItem(uint32_t word, uint32_t operand)
{
    return IsSelfVariable(word, operand, 0x20000000u);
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

VMFastOp VM_SelectFastOp(uint32_t word, const uint32_t* operand)
{
    const uint32_t types = (word >> 16) & 0xFF;
    const uint32_t mode = (word >> 8) & 0xF;
    const bool four = types == VMTYPE_INT32 || types == VMTYPE_FLOAT || types == VMTYPE_BOOL;
    const bool eight = types == VMTYPE_DOUBLE || types == VMTYPE_INT64;
    constexpr uint32_t II = VMTYPE_INT32 << 4 | VMTYPE_INT32;
    constexpr uint32_t DD = VMTYPE_DOUBLE << 4 | VMTYPE_DOUBLE;
    constexpr uint32_t VV = VMTYPE_VARIABLE << 4 | VMTYPE_VARIABLE;
    constexpr uint32_t VI = VMTYPE_VARIABLE << 4 | VMTYPE_INT32;
    constexpr uint32_t VD = VMTYPE_VARIABLE << 4 | VMTYPE_DOUBLE;
    if (VM_HandlerIndex(word) == VM_HandlerIndex(0x19000000u)) {
        if (types == VMTYPE_VARIABLE)
            return VM_FAST_CALL_METHOD;
        const VMHandler handler = VM_SelectHandler(word, operand);
        return handler == DoCallScriptFast    ? VM_FAST_CALL_SCRIPT
               : handler == DoCallBuiltinFast ? VM_FAST_CALL_BUILTIN
                                              : VM_FAST_NONE;
    }
    if (VM_HandlerIndex(word) == VM_HandlerIndex(0x1C000000u))
        return types == VMTYPE_VARIABLE ? VM_FAST_RET_V : VM_FAST_NONE;
    if (VM_HandlerIndex(word) == VM_HandlerIndex(0x1D000000u))
        return VM_FAST_EXIT;
    switch (word >> 24) {
    case 0x84:
        return VM_FAST_PUSH_I16;
    case 0xC0:
        // A local or an argument read whole: the scope in the word, no index, not for writing.
        if (types == VMTYPE_VARIABLE && (word & 0xFFFF) == 0xFFF9 && (*operand & 0xF0000000u) == 0xA0000000u)
            return VM_FAST_PUSH_LOCAL;
        // A local's item [i], i an int32 on the stack, not for writing.
        if (types == VMTYPE_VARIABLE && (word & 0xFFFF) == 0xFFF9 && (*operand & 0xF0000000u) == 0x20000000u)
            return VM_FAST_PUSH_LOCAL_ITEM;
        if (types == VMTYPE_VARIABLE && (word & 0xFFFF) == 0xFFF1 && (*operand & 0xF0000000u) == 0xA0000000u)
            return VM_FAST_PUSH_ARGUMENT;
        // Argument k of depth 0, the scope in the word, no index: 0xA0000000 | k.
        if (types == VMTYPE_VARIABLE && (word & 0xFFFF) == 0xFFF3 && (*operand & 0xF7FFFF00u) == 0xA0000000u)
            return VM_FAST_PUSH_ARG;
        if (types == VMTYPE_VARIABLE && IsWholeSelfVariable(word, *operand))
            return VM_FAST_PUSH_SELF;
        if (types == VMTYPE_VARIABLE && IsSelfItem(word, *operand))
            return VM_FAST_PUSH_SELF_ITEM;
        if (types == VMTYPE_VARIABLE && IsWholeStackField(*operand))
            return VM_FAST_PUSH_FIELD;
        if (types == VMTYPE_VARIABLE && IsWholeTargetField(word, *operand))
            return VM_FAST_PUSH_TARGET_FIELD;
        return four ? VM_FAST_PUSH_4 : eight ? VM_FAST_PUSH_8 : VM_FAST_NONE;
    case 0xC1:
        return types == VMTYPE_VARIABLE ? VM_FAST_PUSH_LOCAL : VM_FAST_NONE;
    case 0x86:
        if ((word & 0xFFFF) != 0)
            return VM_FAST_NONE;
        return four ? VM_FAST_DUP_4 : eight ? VM_FAST_DUP_8 : VM_FAST_NONE;
    case 0x9E:
        if (types == VMTYPE_VARIABLE)
            return VM_FAST_POPZ_V;
        return four ? VM_FAST_POPZ_4 : eight ? VM_FAST_POPZ_8 : VM_FAST_NONE;
    case 0xB6:
        return VM_FAST_B;
    case 0xB7:
        return VM_FAST_BT;
    case 0xB8:
        return VM_FAST_BF;
    case 0x0C:
        if (mode != 0)
            return VM_FAST_NONE;
        return types == II   ? VM_FAST_ADD_II
               : types == DD ? VM_FAST_ADD_DD
               : types == VV ? VM_FAST_ADD_VV
               : types == VI ? VM_FAST_ADD_VI
               : types == VD ? VM_FAST_ARITH_VD
                             : VM_FAST_NONE;
    case 0x0D:
        if (mode != 0)
            return VM_FAST_NONE;
        return types == II   ? VM_FAST_SUB_II
               : types == DD ? VM_FAST_SUB_DD
               : types == VV ? VM_FAST_SUB_VV
               : types == VI ? VM_FAST_SUB_VI
               : types == VD ? VM_FAST_ARITH_VD
                             : VM_FAST_NONE;
    case 0x08:
        if (mode != 0)
            return VM_FAST_NONE;
        return types == VV   ? VM_FAST_MUL_VV
               : types == VI ? VM_FAST_MUL_VI
               : types == VD ? VM_FAST_ARITH_VD
                             : VM_FAST_NONE;
    case 0x15:
        if (mode < 1 || mode > 6)
            return VM_FAST_NONE;
        return types == II   ? VM_FAST_SET_II
               : types == DD ? VM_FAST_SET_DD
               : types == VV ? VM_FAST_SET_VV
               : types == VI ? VM_FAST_SET_VI
               : types == VD ? VM_FAST_SET_VD
                             : VM_FAST_NONE;
    case 0x07:
        // Pair: destination in the high four bits, source in the low four.
        if (mode != 0)
            return VM_FAST_NONE;
        return types == (VMTYPE_VARIABLE << 4 | VMTYPE_INT32)    ? VM_FAST_CONV_IV
               : types == (VMTYPE_INT32 << 4 | VMTYPE_VARIABLE)  ? VM_FAST_CONV_VI
               : types == (VMTYPE_DOUBLE << 4 | VMTYPE_VARIABLE) ? VM_FAST_CONV_VD
                                                                 : VM_FAST_NONE;
    case 0x45:
        if (types == VV && IsWholeSelfVariable(word, *operand))
            return VM_FAST_POP_SELF;
        if (types == VV && (word & 0xFFFF) == 0xFFF9 && (*operand & 0xF0000000u) == 0xA0000000u)
            return VM_FAST_POP_LOCAL;
        if (types == VV && (word & 0xFFFF) == 0xFFF9 && (*operand & 0xF0000000u) == 0x20000000u)
            return VM_FAST_POP_LOCAL_ITEM;
        if ((types == II || types == (VMTYPE_DOUBLE << 4 | VMTYPE_INT32)) && IsSelfItem(word, *operand))
            return VM_FAST_POP_SELF_ITEM;
        if (types == VV && IsWholeStackField(*operand))
            return VM_FAST_POP_FIELD;
        if (types == VV && IsWholeTargetField(word, *operand))
            return VM_FAST_POP_TARGET_FIELD;
        return VM_FAST_NONE;

    default:
        return VM_FAST_NONE;
    }
}

void VMBuffer::Prepare()
{
    if (handlerTable != nullptr)
        return;
    CodeCacheMap& cache = CodeCache();
    auto* element = cache.Find(words);
    VMCodeTables* found = element != nullptr ? element->value : nullptr;
    if (found != nullptr && found->size == size) {
        ++found->references;
        tables = found;
    } else {
        // A code address already described for another length keeps its record; these tables
        // are private to this buffer.
        auto* record = static_cast<VMCodeTables*>(MemoryManager::Alloc(sizeof(VMCodeTables), "VMBuffer.cpp", 150, true));
        if (record == nullptr)
            return;
        if (!BuildTables(record, words, size)) {
            MemoryManager::Free(record);
            return;
        }
        if (found == nullptr && cache.Insert(words, record) != nullptr) {
            record->cached = true;
            record->address = words;
        }
        tables = record;
    }
    handlerTable = tables->handlers;
    ordinalTable = tables->ordinals;
    fastOpTable = tables->fastOps;
    fusedTable = tables->fused;
    localSlots = tables->localSlots;
}

void VMBuffer_FreeTables(VMCodeTables* tables)
{
    MemoryManager::Free(tables->handlers);
    MemoryManager::Free(tables->ordinals);
    MemoryManager::Free(tables->fastOps);
    MemoryManager::Free(tables->fused);
    if (tables->cached) {
        CodeCacheMap& cache = CodeCache();
        auto* element = cache.Find(tables->address);
        if (element != nullptr && element->value == tables)
            cache.Remove(tables->address);
    }
    MemoryManager::Free(tables);
}

int32_t VMBuffer_CacheCount()
{
    return CodeCache().Count();
}
