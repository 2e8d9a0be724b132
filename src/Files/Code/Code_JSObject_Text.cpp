// The "toString" of structs.
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {
// A text that starts at 4 bytes and grows to 1.5 times its capacity, or to 1.5 times the needed
// length when that is more.
class StructText {
public:
    StructText() { Reserve(4); }
    ~StructText() { MemoryManager::Free(m_text); }
    StructText(const StructText&) = delete;
    StructText& operator=(const StructText&) = delete;

    void Append(const char* text)
    {
        const size_t length = std::strlen(text);
        const size_t need = m_used + length + 1;
        if (need > m_capacity && !Reserve(std::max(m_capacity * 3 / 2, need * 3 / 2)))
            return;
        std::memcpy(m_text + m_used, text, length + 1);
        m_used += length;
    }
    const char* Text() const { return m_text != nullptr ? m_text : ""; }

private:
    bool Reserve(size_t capacity)
    {
        auto* text = static_cast<char*>(MemoryManager::ReAlloc(m_text, capacity, __FILE__, __LINE__));
        if (text == nullptr)
            return false;
        m_text = text;
        m_capacity = capacity;
        return true;
    }

    char* m_text = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

void AppendValue(StructText* text, const RValue* value)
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
    StructText text;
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
