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
    char* end = nullptr;
    return std::strtoull(text, &end, 16);
}

// The number conversion of an object; false (after raising the caller's error for a refusal) when
// it gave nothing. A pending script exception is left to the caller's caller without an error.
template <typename RaiseError> bool ObjectToNumber(const RValue* value, RValue* number, RaiseError raise)
{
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

int32_t RValue_ToInt32(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return Double_TruncToInt32(value->val);
    case KIND_STRING: {
        const char* text = TextOf(value);
        if (text == nullptr)
            return 0;
        int32_t v = 0;
        if (KKTryParseInt32(text, &v))
            return v;
        KKError("unable to convert string \"%s\" to integer", text);
        return 0;
    }
    case KIND_ARRAY:
        KKError("I32 argument is array");
        return 0;
    case KIND_PTR:
    case KIND_INT64:
        return Int64_Low32(value->v64);
    case KIND_UNDEFINED:
        KKError("I32 argument is undefined");
        return 0;
    case KIND_OBJECT: {
        RValue number;
        if (!ObjectToNumber(value, &number, [] { KKError("I32 argument incorrect type %d", int(KIND_OBJECT)); }))
            return 0;
        return RValue_ToInt32(&number);
    }
    case KIND_INT32:
    case KIND_REF:
        return value->v32;
    case KIND_UNSET:
        KKError("I32 argument is unset");
        return 0;
    default:
        KKError("I32 argument incorrect type %d", static_cast<int>(kind));
        return 0;
    }
}

int64_t RValue_ToInt64(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return Double_TruncToInt64(value->val);
    case KIND_STRING: {
        const char* text = TextOf(value);
        if (text == nullptr)
            return 0;
        int64_t v = 0;
        if (KKTryParseInt64(text, &v))
            return v;
        KKError("unable to convert string \"%s\" to int64", text);
        return 0;
    }
    case KIND_ARRAY:
        KKError("INT64 argument is array");
        return 0;
    case KIND_PTR:
    case KIND_INT64:
        return value->v64;
    case KIND_UNDEFINED:
        KKError("I64 argument is undefined");
        return 0;
    case KIND_OBJECT: {
        RValue number;
        if (!ObjectToNumber(value, &number, [] { KKError("I64 argument incorrect type %d", int(KIND_OBJECT)); }))
            return 0;
        return RValue_ToInt64(&number);
    }
    case KIND_INT32:
    case KIND_REF:
        return value->v32;
    case KIND_UNSET:
        KKError("I64 argument is unset");
        return 0;
    default:
        KKError("I64 argument incorrect type %d", static_cast<int>(kind));
        return 0;
    }
}

double RValue_ToReal(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return value->val;
    case KIND_STRING: {
        const char* text = TextOf(value);
        if (text == nullptr)
            return 0.0;
        double d = 0.0;
        if (KKTryParseReal(text, &d))
            return d;
        KKError("unable to convert string \"%s\" to number", text);
        return 0.0;
    }
    case KIND_OBJECT: {
        RValue number;
        if (!ObjectToNumber(value, &number,
                            [value] { KKError("REAL argument incorrect type %s", RValue_KindName(value)); }))
            return 0.0;
        return RValue_ToReal(&number);
    }
    case KIND_INT32:
    case KIND_REF:
        return value->v32;
    case KIND_INT64:
        return static_cast<double>(value->v64);
    case KIND_UNSET:
        KKError("REAL argument is unset");
        return 0.0;
    default:
        KKError("REAL argument incorrect type %s", RValue_KindName(value));
        return 0.0;
    }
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
        return text != nullptr ? static_cast<int64_t>(ReadHex(text)) : 0;
    }
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_INT64:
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
        return value->pArray != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->pArray->m_pItems))
                                        : 0;
    case KIND_UNDEFINED:
        return 1;
    case KIND_UNSET:
        KKError("HASH argument is unset");
        return static_cast<uint32_t>(value->v64);
    default:
        return static_cast<uint32_t>(value->v64);
    }
}
