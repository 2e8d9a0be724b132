/*
 * Builds and copies strings, script values and new objects, and holds a few plain text helpers.
 * String records start with a count of 1 and own their text. The value makers differ in how they
 * treat old content: some release it first, others overwrite it unread, so the caller must know
 * which state the value is in.
 */
#include "Files/Code/VM_Routines.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Stores a new object into the value: kind 6, flags 0, the old content released.
void StoreNewObject(RValue* value, KKObjectBase* object)
{
    RValue_SetUndefined(value);
    value->pObj = object;
    value->kind = KIND_OBJECT;
    GCWriteBarrier(GetContextStackTop(), object);
}
} // namespace

char* RefString_InitLength(RefString* record, uint32_t length)
{
    MemoryManager::PushTag("string copy");
    // The sum is made in 64 bits: a length of 0xFFFFFFFF plus the terminator would wrap to 0 in
    // 32.
    auto* text = static_cast<char*>(MemoryManager::Alloc(uint64_t(length) + 1, __FILE__, __LINE__, true));
    MemoryManager::PopTag();
    record->m_pText = text;
    record->m_length = text != nullptr ? length : 0;
    record->m_refCount = 1;
    return text;
}

void RefString_Adopt(RefString* record, char* text)
{
    record->m_pText = text;
    record->m_length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    record->m_refCount = 1;
}

void RefString_InitCopy(RefString* record, const char* text)
{
    MemoryManager::PushTag("string copy");
    char* copy = KKStrDup(text);
    MemoryManager::PopTag();
    record->m_pText = copy;
    record->m_length = copy != nullptr ? uint32_t(std::strlen(copy)) : 0;
    record->m_refCount = 1;
}

void KKCreateString(RValue* value, const char* text)
{
    value->pRefString = new RefString(text);
    value->flags = 0;
    value->kind = KIND_STRING;
}

void KKSetStringRecord(RValue* value, const RefString* record)
{
    // Made before the old content goes: the record may be the value's own.
    RefString* string = new RefString(record != nullptr ? record->m_pText : nullptr);
    RValue_SetUndefined(value);
    value->pRefString = string;
    value->kind = KIND_STRING;
}

void KKFreePtr(void* pointer)
{
    MemoryManager::Free(pointer);
}

void KKDebugPrintf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s" so that percent signs in it are not taken as conversions
    // again.
    DebugConsole.Output("%s", text);
}

size_t StrNLen(const char* buffer, size_t n)
{
    if (buffer == nullptr)
        return 0;
    // Looks at no byte past the first n, so the buffer needs no terminator when it is full.
    const void* zero = std::memchr(buffer, 0, n);
    return zero != nullptr ? size_t(static_cast<const char*>(zero) - buffer) : n;
}

char* KKItoa(int32_t value, char* buffer, int32_t radix)
{
    if (buffer == nullptr)
        return nullptr;
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    const bool negative = radix == 10 && value < 0;
    // Negating as unsigned keeps the lowest value right: -2147483648 becomes 2147483648, which an
    // int32_t cannot hold. In radix 16, -1 stays 0xFFFFFFFF and gives "ffffffff".
    uint32_t rest = negative ? 0u - uint32_t(value) : uint32_t(value);
    // Radix 2 needs the most digits, 32 for a 32-bit value; the terminator is written only to the
    // caller's buffer.
    char digits[32];
    int32_t count = 0;
    // Digits come out lowest first and are copied back in reverse below. The body runs once even
    // for 0, which gives "0" rather than an empty text.
    do {
        digits[count++] = "0123456789abcdefghijklmnopqrstuvwxyz"[rest % uint32_t(radix)];
        rest /= uint32_t(radix);
    } while (rest != 0);
    char* out = buffer;
    if (negative)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
    return buffer;
}

void RValue_CopyNew(RValue* destination, const RValue* source)
{
    // The old fields are overwritten without being read, so the destination may be raw memory;
    // RValue_Copy then meets an undefined value whatever the bytes were.
    destination->v64 = 0;
    destination->flags = 0;
    destination->kind = KIND_UNDEFINED;
    RValue_Copy(destination, source);
}

void KKCreateStruct(RValue* value)
{
    // The object is made before StoreNewObject releases what the value held.
    StoreNewObject(value, KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
}

void KKCreateScriptRef(RValue* value)
{
    StoreNewObject(value, new CScriptRef(0, KIND_UNSET));
}
