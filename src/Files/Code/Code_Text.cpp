/*
 * Turns script values into text. RValue_ToText picks a formatter by kind and appends to a growing
 * buffer; arrays recurse through their items, and objects call their "toString", for which
 * KKObjectBase_StructToText writes out a struct's properties and comes back to RValue_ToText for
 * each value. The visited set, call depth and nesting count are globals shared by all these
 * levels, which is how a container met again inside itself becomes a warning text instead of
 * endless recursion. The outermost call resets the set and the nesting count.
 */
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_TextBuilder.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// The visited set: object pointers kept in address order, searched by bisection.
struct VisitedSet {
    const void** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

VisitedSet g_visited;
// Counts the formatting calls now active, including those reached through a script "toString"; 0
// means the next call is an outermost one.
int32_t g_callDepth = 0;
// Strings are quoted only inside an array or a struct.
int32_t g_nesting = 0;

// Both warnings carry their own quotes, because they are appended directly and bypass the quoting
// of string values.
constexpr char kRecursiveArray[] = "\"Warning: recursive array found\"";
constexpr char kRecursiveStruct[] = "\"Warning: recursive struct found\"";

// First index whose entry is not below the pointer.
int32_t LowerBound(const void* pointer)
{
    // With entries 0x10, 0x20, 0x30 and key 0x20, the range 0..3 shrinks to 0..1, then to 1..1,
    // and the result is 1. A key above them all gives 3, the count, which is not a readable entry.
    int32_t low = 0;
    int32_t high = g_visited.count;
    // Compared as integers, since C++ leaves the order of unrelated pointers under < unspecified.
    const auto key = reinterpret_cast<uintptr_t>(pointer);
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (reinterpret_cast<uintptr_t>(g_visited.entries[mid]) < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Keeps the depth and nesting counts right however the formatting of a value ends, a script
// exception thrown by a "toString" included.
struct CallDepthScope {
    CallDepthScope()
    {
        // An exception can skip ToTextVisited_Remove and leave a pointer behind, so the outermost
        // call starts with an empty set. Only the count is cleared; the storage is kept for reuse.
        if (g_callDepth++ == 0) {
            g_visited.count = 0;
            g_nesting = 0;
        }
    }
    ~CallDepthScope() { --g_callDepth; }
};

struct NestingScope {
    NestingScope() { ++g_nesting; }
    ~NestingScope() { --g_nesting; }
};

void AppendArray(char** position, char** block, size_t* capacity, const RValue* value)
{
    NestingScope nesting;
    RefDynamicArrayOfRValue* array = value->pArray;
    if (array == nullptr || ToTextVisited_Contains(array)) {
        TextBuffer_Append(position, block, capacity, kRecursiveArray);
        return;
    }
    // Nested values may insert entries below this index, but each removes its own when it finishes
    // normally, so the index is right again at the removal.
    const int32_t index = ToTextVisited_Add(array);
    // The items 1, "a" and 1.5 come out as [ 1,"a",1.50 ], and an empty array as [  ] with two
    // spaces.
    TextBuffer_Append(position, block, capacity, "[ ");
    if (array->m_pItems != nullptr) {
        RValue source = *value;
        // The length is read again each time: an item's "toString" may change the array.
        for (int32_t i = 0; i < array->m_length; ++i) {
            if (i > 0)
                TextBuffer_Append(position, block, capacity, ",");
            RValue item;
            item.v64 = 0;
            item.flags = 0;
            item.kind = KIND_UNDEFINED;
            RValue_GetElement(&item, &source, nullptr, i, false, false);
            RValue_ToText(position, block, capacity, &item);
            RValue_Free(&item);
        }
    }
    TextBuffer_Append(position, block, capacity, " ]");
    ToTextVisited_Remove(index, array);
}

void AppendObject(char** position, char** block, size_t* capacity, KKObjectBase* object)
{
    if (object == nullptr) {
        TextBuffer_Append(position, block, capacity, "null");
        return;
    }
    NestingScope nesting;
    if (ToTextVisited_Contains(object)) {
        TextBuffer_Append(position, block, capacity, kRecursiveStruct);
        return;
    }
    const int32_t index = ToTextVisited_Add(object);
    RValue method;
    JS_GetProperty(object, &method, "toString");
    if (JS_IsCallable(&method)) {
        RValue result;
        result.v64 = 0;
        result.flags = 0;
        result.kind = KIND_UNDEFINED;
        JS_CallMethodValue(object, &result, &method, 0, nullptr);
        // The returned text is appended as it is, not through RValue_ToText, so it gets no quotes
        // although the nesting count is above 0 here. A result that is not a string adds nothing.
        if (RValue_Kind(result) == KIND_STRING && result.pRefString != nullptr && result.pRefString->m_pText != nullptr)
            TextBuffer_Append(position, block, capacity, result.pRefString->m_pText);
        RValue_Free(&result);
    }
    ToTextVisited_Remove(index, object);
}

size_t CopyText(char* buffer, const char* text)
{
    const size_t n = std::strlen(text);
    std::memcpy(buffer, text, n + 1);
    return n;
}

size_t IntegerText(int64_t v, char* buffer)
{
    // The last byte of the buffer is held back from the conversion for the terminator.
    const auto r = std::to_chars(buffer, buffer + VALUE_NUMBER_TEXT_SIZE - 1, v);
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - buffer);
}

// Integral values as integers, others with two decimals, both correctly rounded.
size_t RealText(double d, char* buffer)
{
    // NaN and the infinities have to leave before the conversion to an integer below.
    if (std::isnan(d))
        return CopyText(buffer, "NaN");
    if (std::isinf(d))
        return CopyText(buffer, d < 0 ? "-inf" : "inf");
    const int64_t truncated = Double_TruncToInt64(d);
    // 3.0 survives the round trip and gives "3"; 2.5 truncates to 2, differs, and gives "2.50".
    // Negative zero compares equal to 0 and gives "0".
    if (static_cast<double>(truncated) == d)
        return IntegerText(truncated, buffer);
    const auto r = std::to_chars(buffer, buffer + VALUE_NUMBER_TEXT_SIZE - 1, d, std::chars_format::fixed, 2);
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - buffer);
}

void AppendValue(TextBuilder* text, RValue* cell, KKObjectBase* self)
{
    const uint32_t kind = RValue_Kind(*cell);
    if (kind == KIND_UNDEFINED) {
        text->Append("undefined");
        return;
    }
    // A struct already being formatted further out is answered here, before its value is fetched
    // or its "toString" looked up.
    if (kind == KIND_OBJECT && cell->pObj != nullptr && ToTextVisited_Contains(cell->pObj)) {
        text->Append(kRecursiveStruct);
        return;
    }
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = KIND_UNDEFINED;
    RValue_GetElement(&value, cell, self, ARRAY_INDEX_NO_INDEX, false, false);
    size_t capacity = 256;
    char* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
    if (block != nullptr) {
        // Some values append nothing, such as a string without text; the block must then still
        // read as an empty string.
        block[0] = '\0';
        char* position = block;
        RValue_ToText(&position, &block, &capacity, &value);
        // Appending may have moved the block, so it is read and freed through the updated pointer,
        // not the address first allocated.
        text->Append(block);
        MemoryManager::Free(block);
    }
    RValue_Free(&value);
}

// Out of line, so that the number buffer does not weigh on every level of a nested value.
[[gnu::noinline]] void AppendNumber(char** position, char** block, size_t* capacity, const RValue* value)
{
    char text[VALUE_NUMBER_TEXT_SIZE];
    RValue_NumberText(value, text);
    TextBuffer_Append(position, block, capacity, text);
}
} // namespace

size_t TextBuffer_Append(char** position, char** block, size_t* capacity, const char* text)
{
    const size_t n = std::strlen(text);
    // Counts the terminator too: with 250 characters written, used is 251. Adding 10 to a capacity
    // of 256 needs 261, so the block doubles to 512; adding 400 needs more than that and gets 652.
    const size_t used = *block != nullptr ? static_cast<size_t>(*position - *block) + 1 : 1;
    if (*block == nullptr || used + n > *capacity) {
        size_t grown = *capacity * 2;
        if (grown < used + n + 1)
            grown = used + n + 1;
        auto* bigger = static_cast<char*>(MemoryManager::ReAlloc(*block, grown, __FILE__, __LINE__));
        // On failure the caller's position, block and capacity stay unchanged and this piece of
        // text is left out.
        if (bigger == nullptr)
            return 0;
        *block = bigger;
        *capacity = grown;
        *position = bigger + used - 1;
    }
    // Copies the terminator as well; the position then rests on it, so the next append overwrites
    // it.
    std::memcpy(*position, text, n + 1);
    *position += n;
    return n;
}

size_t RValue_NumberText(const RValue* value, char* buffer)
{
    switch (RValue_Kind(*value)) {
    case KIND_NUMBER:
        return RealText(value->val, buffer);
    case KIND_BOOL:
        // Booleans are held in the floating-point field, unlike the integer kinds below.
        return CopyText(buffer, value->val == 0.0 ? "0" : "1");
    case KIND_INT32:
        return IntegerText(value->v32, buffer);
    case KIND_INT64:
        return IntegerText(value->v64, buffer);
    case KIND_REF:
        return static_cast<size_t>(std::snprintf(buffer, VALUE_NUMBER_TEXT_SIZE, "ref %d", value->v32));
    default:
        buffer[0] = '\0';
        return 0;
    }
}

void RValue_ToText(char** position, char** block, size_t* capacity, const RValue* value)
{
    CallDepthScope depth;
    switch (RValue_Kind(*value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        AppendNumber(position, block, capacity, value);
        break;
    case KIND_STRING: {
        const RefString* s = value->pRefString;
        if (s == nullptr || s->m_pText == nullptr)
            break;
        // The same string reads hi on its own and "hi" as an array item or struct member.
        if (g_nesting > 0)
            TextBuffer_Append(position, block, capacity, "\"");
        TextBuffer_Append(position, block, capacity, s->m_pText);
        if (g_nesting > 0)
            TextBuffer_Append(position, block, capacity, "\"");
        break;
    }
    case KIND_ARRAY:
        AppendArray(position, block, capacity, value);
        break;
    case KIND_PTR: {
        if (value->ptr == nullptr) {
            TextBuffer_Append(position, block, capacity, "null");
            break;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%p", value->ptr);
        TextBuffer_Append(position, block, capacity, text);
        break;
    }
    case KIND_UNDEFINED:
        TextBuffer_Append(position, block, capacity, "undefined");
        break;
    case KIND_OBJECT:
        AppendObject(position, block, capacity, value->pObj);
        break;
    // Struct members that are unset do not get this far, as KKObjectBase_StructToText skips their
    // cells.
    case KIND_UNSET:
        KKError("STRING argument is unset");
        break;
    default:
        break;
    }
}

int32_t ToTextVisited_Add(const void* pointer)
{
    if (g_visited.count == g_visited.capacity) {
        // Capacity runs 10, 15, 22, 33: half is added each time, rounded down.
        const int32_t capacity = g_visited.capacity == 0 ? 10 : g_visited.capacity + g_visited.capacity / 2;
        auto* entries = static_cast<const void**>(
            MemoryManager::ReAlloc(g_visited.entries, sizeof(void*) * uint64_t(capacity), __FILE__, __LINE__));
        if (entries == nullptr)
            return -1;
        g_visited.entries = entries;
        g_visited.capacity = capacity;
    }
    // Duplicates are not looked for, so callers ask ToTextVisited_Contains first.
    const int32_t index = LowerBound(pointer);
    // Opens a gap at the index, which keeps the entries in address order for the bisection.
    std::memmove(g_visited.entries + index + 1, g_visited.entries + index,
                 sizeof(void*) * size_t(g_visited.count - index));
    g_visited.entries[index] = pointer;
    ++g_visited.count;
    return index;
}

bool ToTextVisited_Contains(const void* pointer)
{
    const int32_t index = LowerBound(pointer);
    // The bound is tested first because the index equals the count when every entry is lower.
    return index < g_visited.count && g_visited.entries[index] == pointer;
}

void ToTextVisited_Remove(int32_t index, const void* pointer)
{
    // The index is checked against the pointer because it is stale if entries were left behind
    // below it, and it is -1 when the add ran out of memory.
    if (index < 0 || index >= g_visited.count || g_visited.entries[index] != pointer) {
        ErrorConsole->Output("This should not happen\n");
        return;
    }
    std::memmove(g_visited.entries + index, g_visited.entries + index + 1,
                 sizeof(void*) * size_t(g_visited.count - index - 1));
    --g_visited.count;
}

void KKObjectBase_StructToText(RValue* result, CInstance* selfInstance, CInstance*, int32_t, RValue*)
{
    auto* self = reinterpret_cast<KKObjectBase*>(selfInstance);
    // Called directly or through a value's text, the members are inside a struct.
    CallDepthScope depth;
    NestingScope nesting;
    // A struct with a = 1 and b = "x" gives { a : 1, b : "x" }, in the order of the map's storage.
    // The struct itself is not entered in the visited set here; AppendObject does that before it
    // calls "toString".
    TextBuilder text;
    text.Append("{ ");
    // One ", " between two properties, also where the walk moves on to a prototype.
    bool first = true;
    // Own properties come first, then those of each prototype up the chain.
    for (KKObjectBase* object = self; object != nullptr; object = object->m_pPrototype) {
        // The map is looked up again for every entry: a member's "toString" may add properties
        // and so move the map's storage.
        for (int32_t i = 0; object->m_pProperties != nullptr && i < object->m_pProperties->Capacity(); ++i) {
            const PropertyMap::Element& element = object->m_pProperties->Elements()[i];
            // A zero hash marks an unused entry, so it is tested before the cell pointer is
            // followed.
            if (element.hash == 0 || RValue_Kind(*element.value) == KIND_UNSET)
                continue;
            if (!first)
                text.Append(", ");
            first = false;
            const char* name = Variable_GetName(0, element.key);
            text.Append(name != nullptr ? name : "");
            text.Append(" : ");
            // The starting struct is passed as self even for a property found on one of its
            // prototypes.
            AppendValue(&text, element.value, self);
        }
    }
    text.Append(" }");
    KKSetString(result, text.Text());
}
