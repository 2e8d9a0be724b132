#include "Files/Object/Object_InstanceSave_Value.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_InstanceSave_Reader.h"

#include <string>

namespace {
// Nested arrays deeper than this are refused, so a crafted record cannot exhaust the stack.
constexpr int32_t SAVED_VALUE_MAX_DEPTH = 64;

bool ReadValue(RValue* out, SaveReader& reader, int32_t depth)
{
    RValue_SetUndefined(out);
    int32_t kind = 0;
    if (!reader.S32(&kind, "value kind"))
        return false;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double v = 0.0;
        if (!reader.F64(&v, "value number"))
            return false;
        out->val = v;
        out->kind = static_cast<uint32_t>(kind);
        return true;
    }
    case KIND_STRING: {
        std::string text;
        if (!reader.String(&text, "value text"))
            return false;
        KKSetString(out, text.c_str());
        return true;
    }
    case KIND_ARRAY: {
        if (depth >= SAVED_VALUE_MAX_DEPTH)
            return reader.Fail("arrays nested too deeply", "value array");
        int32_t length = 0;
        if (!reader.Count(&length, 4, "value array length"))
            return false;
        out->pArray = CreateArray();
        out->kind = KIND_ARRAY;
        if (length > 0 && out->pArray->ItemForWrite(length - 1) == nullptr)
            return reader.Fail("array too long", "value array length");
        for (int32_t i = 0; i < length; ++i)
            if (!ReadValue(out->pArray->GetItem(i), reader, depth + 1)) {
                RValue_SetUndefined(out);
                return false;
            }
        return true;
    }
    case KIND_INT64: {
        uint64_t v = 0;
        if (!reader.U64(&v, "value integer"))
            return false;
        out->v64 = static_cast<int64_t>(v);
        out->kind = KIND_INT64;
        return true;
    }
    case KIND_PTR:
    case KIND_REF: {
        uint64_t v = 0;
        if (!reader.U64(&v, "value payload"))
            return false;
        if (kind == KIND_REF) {
            out->v64 = static_cast<int64_t>(v);
            out->kind = KIND_REF;
        }
        return true;
    }
    case KIND_INT32: {
        int32_t v = 0;
        if (!reader.S32(&v, "value integer"))
            return false;
        out->v32 = v;
        out->kind = KIND_INT32;
        return true;
    }
    case KIND_NULL:
        out->ptr = nullptr;
        out->kind = KIND_NULL;
        return true;
    default:
        return true;
    }
}
} // namespace

void SavedValue_Write(const RValue* value, IBuffer* buffer)
{
    const uint32_t kind = RValue_Kind(*value);
    buffer->WriteNumber(BUFFER_S32, static_cast<double>(static_cast<int32_t>(kind)));
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        buffer->WriteNumber(BUFFER_F64, value->val);
        break;
    case KIND_STRING:
        buffer->WriteString(value->pRefString != nullptr ? value->pRefString->m_pText : "");
        break;
    case KIND_ARRAY: {
        const int32_t length = value->pArray != nullptr ? value->pArray->GetLength() : 0;
        buffer->WriteNumber(BUFFER_S32, length);
        for (int32_t i = 0; i < length; ++i)
            SavedValue_Write(value->pArray->GetItem(i), buffer);
        break;
    }
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        buffer->WriteU64(static_cast<uint64_t>(value->v64));
        break;
    case KIND_INT32:
        buffer->WriteNumber(BUFFER_S32, value->v32);
        break;
    default:
        break;
    }
}

bool SavedValue_Read(RValue* out, SaveReader& reader)
{
    return ReadValue(out, reader, 0);
}
