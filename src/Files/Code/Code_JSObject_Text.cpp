// The "toString" of structs.
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_TextBuilder.h"
#include "Files/Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
void AppendValue(TextBuilder* text, const RValue* value)
{
    if (RValue_Kind(*value) == KIND_UNDEFINED) {
        text->Append("undefined");
        return;
    }
    if (RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr && ToTextVisited_Contains(value->pObj)) {
        text->Append("\"Warning: recursive struct found\"");
        return;
    }
    size_t capacity = 16;
    char* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
    if (block == nullptr)
        return;
    block[0] = '\0';
    char* position = block;
    RValue_ToText(&position, &block, &capacity, value);
    text->Append(block);
    MemoryManager::Free(block);
}
} // namespace

void KKStructToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    auto* object = reinterpret_cast<KKObjectBase*>(self);
    TextBuilder text;
    text.Append("{ ");
    if (object != nullptr && object->m_pProperties != nullptr) {
        bool first = true;
        // The map is read afresh for every entry: a value's own "toString" may change it.
        for (int32_t i = 0; i < object->m_pProperties->Capacity(); ++i) {
            const PropertyMap::Element* elements = object->m_pProperties->Elements();
            if (elements[i].hash == 0 || RValue_Kind(*elements[i].value) == KIND_UNSET)
                continue;
            if (!first)
                text.Append(", ");
            first = false;
            const char* name = Variable_GetName(0, elements[i].key);
            text.Append(name != nullptr ? name : "");
            text.Append(" : ");
            AppendValue(&text, elements[i].value);
        }
    }
    text.Append(" }");
    KKSetString(result, text.Text());
}
