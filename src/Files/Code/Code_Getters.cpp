#include "Files/Code/Code_Getters.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Scratch.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
const char* CurrentFunctionName()
{
    return g_pCurrentFunction != nullptr ? g_pCurrentFunction->name : "<unknown function>";
}

void RaiseTypeError(const RValue* value, int index, const char* expecting)
{
    KKError("%s argument %d incorrect type (%s) expecting a %s", CurrentFunctionName(), index + 1,
            RValue_KindName(value), expecting);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void SetUndefinedRaw(RValue* value)
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = KIND_UNDEFINED;
}

// How a number getter turns a string or a struct into a number before reading it again.
enum class Converted {
    Number,   // `number` holds the converted value
    Rejected, // raise the getter's error
    Pending,  // a script exception is pending: the neutral value, no error
};

// The digit rule: only a text that starts with a decimal digit (for floats also a minus sign and a
// digit) is converted by the language's number conversion.
Converted StringToNumber(const RValue* value, bool allowMinus, bool wantInt64, RValue* number)
{
    const RefString* s = value->pRefString;
    const char* text = s != nullptr ? s->m_pText : nullptr;
    if (text == nullptr || !(IsDigit(text[0]) || (allowMinus && text[0] == '-' && IsDigit(text[1]))))
        return Converted::Rejected;
    SetUndefinedRaw(number);
    if (F_JS_ToNumber(number, value, wantInt64) == JS_DONE)
        return Converted::Number;
    RValue_SetUndefined(number);
    return Converted::Rejected;
}

// The struct rule: the object's own conversion methods decide.
Converted ObjectToNumber(const RValue* value, RValue* number)
{
    SetUndefinedRaw(number);
    const int code = F_JS_ToNumber(number, value, false);
    if (code == JS_DONE)
        return Converted::Number;
    RValue_SetUndefined(number);
    return code == JS_EXCEPTION_PENDING ? Converted::Pending : Converted::Rejected;
}

// The number getters share one shape: accepted kinds are read, strings and structs are converted
// and read again, everything else raises the getter's error and gives the fallback.
template <typename T, typename Read>
T GetNumber(const RValue* value, int index, const char* expecting, T fallback, bool allowMinus, bool wantInt64,
            Read read)
{
    T result{};
    if (read(value, &result))
        return result;
    RValue number;
    Converted converted = Converted::Rejected;
    const uint32_t kind = RValue_Kind(*value);
    if (kind == KIND_STRING)
        converted = StringToNumber(value, allowMinus, wantInt64, &number);
    else if (kind == KIND_OBJECT && value->pObj != nullptr)
        converted = ObjectToNumber(value, &number);
    if (converted == Converted::Number && read(&number, &result))
        return result;
    if (converted != Converted::Pending)
        RaiseTypeError(value, index, expecting);
    return fallback;
}

// The kinds every number getter reads as they are: numbers and bools through FromReal, integers
// through FromInt64 (an int32 sign-extended first).
template <typename T, T (*FromReal)(double), T (*FromInt64)(int64_t)> bool ReadNumber(const RValue* v, T* out)
{
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        *out = FromReal(v->val);
        return true;
    case KIND_INT64:
        *out = FromInt64(v->v64);
        return true;
    case KIND_INT32:
    case KIND_REF:
        *out = FromInt64(v->v32);
        return true;
    default:
        return false;
    }
}

template <typename T> T Cast(int64_t v)
{
    return static_cast<T>(v);
}

double RealFromReal(double d)
{
    return d;
}

// Negative numbers wrap through 32 bits, so -1 reads as 4294967295.
uint32_t Uint32FromReal(double d)
{
    return d < 0.0 ? static_cast<uint32_t>(Double_TruncToInt32(d)) : static_cast<uint32_t>(Double_WrapToInt32(d));
}

uint32_t Uint32FromInt64(int64_t v)
{
    return static_cast<uint32_t>(Int64_Low32(v));
}

// The text copied into the scratch arena; "" when the arena cannot grow.
const char* ScratchCopy(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(ScratchAlloc(static_cast<uint32_t>(length + 1)));
    if (copy == nullptr)
        return "";
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// A struct's text through its "toString", built in a temporary block.
const char* ObjectText(const RValue* value)
{
    size_t capacity = 16;
    char* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
    if (block == nullptr)
        return "";
    block[0] = '\0';
    char* position = block;
    RValue_ToText(&position, &block, &capacity, value);
    const char* copy = ScratchCopy(block, static_cast<size_t>(position - block));
    MemoryManager::Free(block);
    return copy;
}
} // namespace

bool KKGetBool(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
        return v->val > 0.5;
    case KIND_BOOL:
        return v->val != 0.0;
    case KIND_INT64:
        return v->v64 > 0;
    case KIND_INT32:
    case KIND_REF:
        return v->v32 > 0;
    case KIND_PTR:
    case KIND_OBJECT:
        return v->ptr != nullptr;
    case KIND_UNDEFINED:
        return false;
    default:
        RaiseTypeError(v, index, "Boolean (KKGB)");
        return false;
    }
}

double KKGetReal(const RValue* args, int index)
{
    return GetNumber<double>(&args[index], index, "Number (KKGR)", 0.0, false, false,
                             ReadNumber<double, RealFromReal, Cast<double>>);
}

float KKGetFloat(const RValue* args, int index)
{
    return GetNumber<float>(&args[index], index, "Number (KKGF)", 0.0f, true, false,
                            ReadNumber<float, Double_ToFloat, Cast<float>>);
}

int32_t KKGetInt32(const RValue* args, int index)
{
    return GetNumber<int32_t>(&args[index], index, "Number (KKGI32)", 0, false, false,
                              ReadNumber<int32_t, Double_WrapToInt32, Int64_Low32>);
}

bool KKPeekInt32NotNumber(const RValue* args, int index, int32_t* out)
{
    return ReadNumber<int32_t, Double_WrapToInt32, Int64_Low32>(&args[index], out);
}

uint32_t KKGetUint32(const RValue* args, int index)
{
    return GetNumber<uint32_t>(&args[index], index, "Number (KKGU32)", 0u, false, false,
                               ReadNumber<uint32_t, Uint32FromReal, Uint32FromInt64>);
}

int64_t KKGetInt64(const RValue* args, int index)
{
    return GetNumber<int64_t>(&args[index], index, "Number", 0, false, true,
                              ReadNumber<int64_t, Double_TruncToInt64, Cast<int64_t>>);
}

void* KKGetPtr(const RValue* args, int index)
{
    const RValue* v = &args[index];
    if (RValue_Kind(*v) == KIND_PTR)
        return v->ptr;
    RaiseTypeError(v, index, "Pointer");
    return nullptr;
}

int64_t KKGetPtrOrInt(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
        return Double_TruncToInt64(v->val);
    case KIND_PTR:
    case KIND_INT64:
        return v->v64;
    case KIND_INT32:
    case KIND_REF:
        return v->v32;
    default:
        RaiseTypeError(v, index, "Number or Pointer");
        return -1;
    }
}

const char* KKGetString(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(*v)) {
    case KIND_STRING: {
        const RefString* s = v->pRefString;
        return s != nullptr && s->m_pText != nullptr ? s->m_pText : "";
    }
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF: {
        char text[VALUE_NUMBER_TEXT_SIZE];
        return ScratchCopy(text, RValue_NumberText(v, text));
    }
    case KIND_OBJECT:
        return ObjectText(v);
    default:
        RaiseTypeError(v, index, "String (KKGS)");
        return "";
    }
}
