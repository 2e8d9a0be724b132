#include "Files/Code/Code_Value.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Routines.h"
#include "Platform/MemoryManager_Lock.h"

#include <cstring>

namespace {
// The value lock: a lock of its own, apart from the allocator's.
constinit RecursiveLock g_valueLock;
} // namespace

void MemoryManager_Lock()
{
    g_valueLock.Lock();
}

void MemoryManager_Unlock()
{
    g_valueLock.Unlock();
}

void RValue_FreeRef(RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_STRING:
        if (v->pRefString != nullptr)
            v->pRefString->Release();
        v->pRefString = nullptr;
        break;
    case KIND_ARRAY:
        // Arrays belong to the collector: the count only tells whether the array is shared.
        if (v->pArray != nullptr) {
            v->pArray->DecRef();
            v->pArray->SetOwnerIfNone();
        }
        break;
    case KIND_OBJECT:
        if ((v->flags & RVALUE_FLAG_OWNS_OBJECT) != 0 && v->pObj != nullptr)
            delete v->pObj;
        break;
    default:
        break;
    }
}

void RValue_TakeTracedRef(RValue* v)
{
    if ((v->kind & KIND_MASK) == KIND_ARRAY) {
        if (v->pArray == nullptr)
            return;
        v->pArray->IncRef();
        v->pArray->SetOwnerIfNone();
        GCWriteBarrier(GetContextStackTop(), v->pArray);
        return;
    }
    // A copy never owns the object: only the value it was made from deletes it.
    v->flags &= ~RVALUE_FLAG_OWNS_OBJECT;
    if (v->pObj != nullptr)
        GCWriteBarrier(GetContextStackTop(), v->pObj);
}

void KKSetString(RValue* v, const char* text)
{
    // Made before the old content goes, so a text taken from the value itself stays readable.
    RefString* string = new RefString(text);
    RValue_SetUndefined(v);
    v->pRefString = string;
    v->kind = KIND_STRING;
}

void KKSetStringBytes(RValue* v, const char* bytes, size_t length)
{
    if (const void* zero = std::memchr(bytes, 0, length))
        length = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
    auto* string = new RefString(nullptr);
    if (length <= UINT32_MAX) {
        if (char* text = RefString_InitLength(string, static_cast<uint32_t>(length)))
            std::memcpy(text, bytes, length);
    }
    RValue_SetUndefined(v);
    v->pRefString = string;
    v->kind = KIND_STRING;
}

const char* RValue_KindName(const RValue* v)
{
    static const char* const kNames[] = {"number", "string", "array",    "ptr",   "vec3",  "undefined",
                                         "struct", "int32",  "vec4",     "vec44", "int64", "accessor",
                                         "null",   "bool",   "iterator", "ref"};
    const uint32_t kind = v->kind & KIND_MASK;
    if (kind >= sizeof(kNames) / sizeof(kNames[0]))
        return "unknown";
    if (kind == KIND_OBJECT && v->pObj != nullptr && v->pObj->m_objectKind == OBJECT_KIND_METHOD)
        return "method";
    return kNames[kind];
}
