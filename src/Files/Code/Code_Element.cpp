// Least form of the element read: whole values, "Property" getters and in-range array items.
#include "Files/Code/Code_Element.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"

namespace {
// The pointer in slot id, or null when the slot is absent or holds another kind, so a number
// stored there counts as missing.
void* CellPointer(KKObjectBase* property, int32_t id)
{
    const RValue* cell = property->FindSlot(id);
    return cell != nullptr && (cell->kind & KIND_MASK) == KIND_PTR ? cell->ptr : nullptr;
}
} // namespace

// The order of the tests matters: a property object comes first, so its getter runs even for
// ARRAY_INDEX_NO_INDEX. The error paths return true and leave destination untouched; only the
// fallback at the end returns false, with the number 0.
bool RValue_GetElement(RValue* destination, RValue* source, KKObjectBase* self, int32_t index, bool, bool)
{
    const uint32_t kind = source->kind & KIND_MASK;
    if (kind == KIND_OBJECT && source->pObj != nullptr && source->pObj->m_objectKind == OBJECT_KIND_PROPERTY) {
        KKObjectBase* property = source->pObj;
        auto getter = reinterpret_cast<PropertyAccessor>(CellPointer(property, 1));
        if (getter == nullptr) {
            KKError("Unable to get property");
            return true;
        }
        // An owner stored in slot 0 wins over the caller's self, which is used only when that slot
        // gives null.
        auto* propertySelf = static_cast<KKObjectBase*>(CellPointer(property, 0));
        if (propertySelf == nullptr)
            propertySelf = self;
        if (propertySelf == nullptr) {
            KKError("Dynamically bound property called with NULL self");
            return true;
        }
        // The getter receives the index unchecked, as a single int64 argument that lives only for
        // this call.
        RValue indexValue;
        indexValue.v64 = index;
        indexValue.flags = 0;
        indexValue.kind = KIND_INT64;
        RValue* args[1] = {&indexValue};
        getter(propertySelf, propertySelf, destination, 1, args);
        return true;
    }
    if (index == ARRAY_INDEX_NO_INDEX) {
        RValue_Copy(destination, source);
        return true;
    }
    if (kind == KIND_ARRAY && source->pArray != nullptr && index >= 0 && index < source->pArray->m_length) {
        RValue_Copy(destination, source->pArray->GetItem(index));
        return true;
    }
    destination->v64 = 0;
    destination->flags = 0;
    destination->kind = KIND_NUMBER;
    return false;
}
