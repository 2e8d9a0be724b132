/*
 * Converts single RValues to C++ scalars, choosing by the value's kind. The int32, int64 and real
 * conversions share one template, steered by a table of functions and error texts for each target,
 * while bool, pointer and hash have switches of their own. In the shared template an object is
 * first reduced by F_JS_ToNumber and the result converted again. Kinds that the template rejects
 * raise an error and give zero, which callers see when the error handler returns.
 */
#include "Files/Code/Code_Convert.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Routines_Parse.h"
#include "Platform/CRC32.h"

#include <cstdlib>

namespace {
// The text of a string value; null for a null record or text.
const char* TextOf(const RValue* value)
{
    const RefString* s = value->pRefString;
    return s != nullptr ? s->m_pText : nullptr;
}

// A hexadecimal integer read as far as the text forms one; 0 when nothing can be read.
uint64_t ReadHex(const char* text)
{
    // The end position is ignored, so "1Fxyz" reads as 31 and "xyz" as 0. Digits beyond 64 bits
    // give the largest value, which RValue_ToPtr turns into -1.
    char* end = nullptr;
    return std::strtoull(text, &end, 16);
}

// The number conversion of an object; false (after raising the caller's error for a refusal) when
// it gave nothing. A pending script exception is left to the caller's caller without an error.
template <typename RaiseError> bool ObjectToNumber(const RValue* value, RValue* number, RaiseError raise)
{
    // Set up by hand, so the caller may pass a number that it has not initialised.
    number->v64 = 0;
    number->flags = 0;
    number->kind = KIND_UNDEFINED;
    if (value->pObj == nullptr) {
        raise();
        return false;
    }
    const int code = F_JS_ToNumber(number, value, false);
    if (code == JS_DONE)
        return true;
    RValue_SetUndefined(number);
    if (code != JS_EXCEPTION_PENDING)
        raise();
    return false;
}
} // namespace

bool RValue_ToBool(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // The border is a half, not zero: 0.5 and -3 are false, 0.51 is true, and NaN is false
        // because the comparison fails.
        return value->val > 0.5;
    case KIND_STRING: {
        const char* text = TextOf(value);
        if (text == nullptr)
            return false;
        bool b = false;
        if (KKTryParseBool(text, &b))
            return b;
        KKError("unable to convert string \"%s\" to bool", text);
        return false;
    }
    case KIND_ARRAY:
        KKError("bool argument is array");
        return false;
    case KIND_PTR:
    case KIND_OBJECT:
        return value->ptr != nullptr;
    case KIND_UNDEFINED:
        return false;
    case KIND_INT32:
    case KIND_REF:
        // Integers go by sign, as numbers do, so -1 is false although it is not zero.
        return value->v32 > 0;
    case KIND_INT64:
        return value->v64 > 0;
    case KIND_UNSET:
        KKError("bool argument is unset");
        return false;
    default:
        KKError("bool argument incorrect type %d", static_cast<int>(kind));
        return false;
    }
}

namespace {
// How one number conversion treats the kinds it does not take as they are.
template <typename T> struct NumberTarget {
    // Returns false when the text cannot be read as a T; out is then ignored.
    bool (*parse)(const char* text, T* out);
    T (*fromReal)(double d);
    T (*fromInt64)(int64_t v);
    const char* stringTarget;   // the target's name in the error for an unreadable string
    const char* arrayError;     // null when an array is an incorrect kind
    const char* undefinedError; // null when undefined is an incorrect kind
    // Needs a text for every target, since there is no null case for it as there is for the two
    // above.
    const char* unsetError;
    bool takesPtr;                              // a pointer reads as its 64 bits, else it is an incorrect kind
    void (*incorrectKind)(const RValue* value); // raises the error for any other kind
};

// Kinds without a case, and those that a target turns down through a null text or takesPtr, leave
// the switch and end at incorrectKind. That is why an array gets a message of its own from
// RValue_ToInt32 but the incorrect-type one from RValue_ToReal.
template <typename T> T ToNumber(const RValue* value, const NumberTarget<T>& target)
{
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return target.fromReal(value->val);
    case KIND_STRING: {
        const char* text = TextOf(value);
        // A string value without text counts as zero and raises no error, unlike text that cannot
        // be parsed.
        if (text == nullptr)
            return T{};
        T v{};
        if (target.parse(text, &v))
            return v;
        KKError("unable to convert string \"%s\" to %s", text, target.stringTarget);
        return T{};
    }
    case KIND_ARRAY:
        if (target.arrayError == nullptr)
            break;
        KKErrorText(target.arrayError);
        return T{};
    case KIND_UNDEFINED:
        if (target.undefinedError == nullptr)
            break;
        KKErrorText(target.undefinedError);
        return T{};
    case KIND_PTR:
        if (!target.takesPtr)
            break;
        return target.fromInt64(value->v64);
    case KIND_INT64:
        return target.fromInt64(value->v64);
    case KIND_OBJECT: {
        RValue number;
        if (!ObjectToNumber(value, &number, [&] { target.incorrectKind(value); }))
            return T{};
        // The second pass applies the target's own rule to the reduced value: an object that
        // yields 2.9 becomes 2 as an int32.
        return ToNumber(&number, target);
    }
    case KIND_INT32:
    case KIND_REF:
        return static_cast<T>(value->v32);
    case KIND_UNSET:
        KKErrorText(target.unsetError);
        return T{};
    default:
        break;
    }
    target.incorrectKind(value);
    return T{};
}

// Large inputs differ by kind. The int64 0x100000005 is cut to its low half and gives 5, while the
// same number as a double, 4294967301.0, is out of range and gives INT32_MIN.
const NumberTarget<int32_t> kInt32Target = {
    KKTryParseInt32,
    Double_TruncToInt32,
    Int64_Low32,
    "integer",
    "I32 argument is array",
    "I32 argument is undefined",
    "I32 argument is unset",
    true,
    [](const RValue* value) { KKError("I32 argument incorrect type %d", static_cast<int>(RValue_Kind(*value))); }};

const NumberTarget<int64_t> kInt64Target = {
    KKTryParseInt64,
    Double_TruncToInt64,
    [](int64_t v) { return v; },
    "int64",
    "INT64 argument is array",
    "I64 argument is undefined",
    "I64 argument is unset",
    true,
    [](const RValue* value) { KKError("I64 argument incorrect type %d", static_cast<int>(RValue_Kind(*value))); }};

// Integers beyond 2^53 may be rounded, as a double has 53 significant bits: 9007199254740993
// becomes 9007199254740992. Arrays, undefined and pointers are all incorrect kinds here, and the
// error gives the kind's name instead of its number.
const NumberTarget<double> kRealTarget = {
    KKTryParseReal,
    [](double d) { return d; },
    [](int64_t v) { return static_cast<double>(v); },
    "number",
    nullptr,
    nullptr,
    "REAL argument is unset",
    false,
    [](const RValue* value) { KKError("REAL argument incorrect type %s", RValue_KindName(value)); }};
} // namespace

int32_t RValue_ToInt32(const RValue* value)
{
    return ToNumber(value, kInt32Target);
}

int64_t RValue_ToInt64(const RValue* value)
{
    return ToNumber(value, kInt64Target);
}

double RValue_ToReal(const RValue* value)
{
    return ToNumber(value, kRealTarget);
}

int64_t RValue_ToPtr(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return Double_TruncToInt64(value->val);
    case KIND_STRING: {
        const char* text = TextOf(value);
        // Text is read as hexadecimal even without a prefix, so "10" gives 16.
        return text != nullptr ? static_cast<int64_t>(ReadHex(text)) : 0;
    }
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_INT64:
        // Arrays and objects answer with the raw 64 bits of the value. An object's number
        // conversion is not run here, unlike in the integer conversions above.
        return value->v64;
    case KIND_UNDEFINED:
        KKError("PTR argument is undefined");
        return 0;
    case KIND_INT32:
    case KIND_REF:
        return value->v32;
    case KIND_UNSET:
        KKError("PTR argument is unset");
        return 0;
    default:
        KKError("PTR argument incorrect type %d", static_cast<int>(kind));
        return 0;
    }
}

// Different values can share a hash, so equal hashes do not prove equal values: 2.1 and 2.9 both
// give 2, and undefined gives the same 1 as the number 1.
uint32_t RValue_ToHash(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return static_cast<uint32_t>(Double_TruncToInt32(value->val));
    case KIND_STRING: {
        if (value->pRefString == nullptr)
            return 0;
        const char* text = TextOf(value);
        return CRC32_String(text != nullptr ? text : "");
    }
    case KIND_ARRAY:
        // An array hashes by the address of its item storage, cut to 32 bits. Two arrays with
        // equal items therefore hash apart as a rule, and the hash changes when the storage moves.
        return value->pArray != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->pArray->m_pItems))
                                        : 0;
    case KIND_UNDEFINED:
        return 1;
    case KIND_UNSET:
        KKError("HASH argument is unset");
        return static_cast<uint32_t>(value->v64);
    default:
        // Keeps the low 32 bits, so 64-bit values that differ only above them collide.
        return static_cast<uint32_t>(value->v64);
    }
}
