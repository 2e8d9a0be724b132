#include "Files/Object/Object_InstanceSave_Value.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Saved.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_InstanceSave_Reader.h"

namespace {
// A saved value must not hand the game an address or object taken from the file: such kinds load
// as undefined, in arrays too.
void DropAddressKinds(RValue* value)
{
    switch (RValue_Kind(*value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
    case KIND_NULL:
    case KIND_UNDEFINED:
        return;
    case KIND_ARRAY:
        if (value->pArray != nullptr)
            for (int32_t i = 0; i < value->pArray->GetLength(); ++i)
                DropAddressKinds(value->pArray->GetItem(i));
        return;
    default:
        value->v64 = 0;
        value->flags = 0;
        value->kind = KIND_UNDEFINED;
        return;
    }
}
} // namespace

void SavedValue_Write(const RValue* value, IBuffer* buffer)
{
    RValue_Write(value, buffer);
}

bool SavedValue_Read(RValue* out, SaveReader& reader)
{
    SavedError error;
    if (!reader.Ok() || !RValue_Read(out, reader.Buffer(), &error))
        return reader.Fail(error.text.empty() ? "bad value" : error.text.c_str(), "value");
    DropAddressKinds(out);
    return true;
}
