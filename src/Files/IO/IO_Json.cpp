#include "Files/IO/IO_Json.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr uint32_t kMemberFlags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// The maps, lists, arrays and structs being converted further up, so that a cycle, or nesting too
// deep for the writer, becomes null.
struct Visiting {
    std::vector<const void*> items;
    bool Enter(const void* item)
    {
        if (items.size() >= static_cast<size_t>(kJsonMaxDepth) ||
            std::find(items.begin(), items.end(), item) != items.end())
            return false;
        items.push_back(item);
        return true;
    }
    void Leave() { items.pop_back(); }
};

// Real numbers as "%.32g" with ".0" added when no "." was written, infinities and NaN as strings,
// so that every number reads back as the same double.
int WriteDouble(json_object* node, printbuf* out, int, int)
{
    const double value = json_object_get_double(node);
    char text[64];
    if (std::isinf(value))
        std::snprintf(text, sizeof text, "%s", value < 0 ? "\"-infinity\"" : "\"infinity\"");
    else if (std::isnan(value))
        std::snprintf(text, sizeof text, "\"nan\"");
    else {
        std::snprintf(text, sizeof text, "%.32g", value);
        if (std::strchr(text, '.') == nullptr)
            std::strncat(text, ".0", sizeof text - std::strlen(text) - 1);
    }
    return printbuf_memappend(out, text, static_cast<int>(std::strlen(text)));
}

json_object* NewDouble(double value)
{
    json_object* node = json_object_new_double(value);
    json_object_set_serializer(node, WriteDouble, nullptr, nullptr);
    return node;
}

json_object* FromMap(const CDS_Map* map, Visiting* visiting);
json_object* FromValue(const RValue& value, Visiting* visiting);

bool IsMethod(const RValue& value)
{
    return RValue_Kind(value) == KIND_OBJECT && value.pObj != nullptr && value.pObj->m_objectKind == OBJECT_KIND_METHOD;
}

// Every set property that is not a method, in the order of the property table.
json_object* FromObject(KKObjectBase* object, Visiting* visiting)
{
    if (object == nullptr || object->m_objectKind == OBJECT_KIND_METHOD || !visiting->Enter(object))
        return nullptr;
    json_object* out = json_object_new_object();
    if (const PropertyMap* map = object->m_pProperties) {
        for (int32_t i = 0; i < map->Capacity(); ++i) {
            const PropertyMap::Element& element = map->Elements()[i];
            const RValue* member = element.value;
            if (element.hash == 0 || member == nullptr || RValue_Kind(*member) == KIND_UNSET || IsMethod(*member))
                continue;
            const char* name = Variable_GetName(0, element.key);
            json_object_object_add(out, name != nullptr ? name : "", FromValue(*member, visiting));
        }
    }
    visiting->Leave();
    return out;
}

json_object* FromValue(const RValue& value, Visiting* visiting)
{
    const uint32_t kind = RValue_Kind(value);
    if ((value.kind & (DS_MARK_MAP | DS_MARK_LIST)) != 0) {
        RValue bare = value;
        bare.kind = kind;
        const int32_t id = RValue_ToInt32(&bare);
        if ((value.kind & DS_MARK_MAP) != 0) {
            const CDS_Map* map = DsMapTable().Get(id);
            return map != nullptr ? FromMap(map, visiting) : nullptr;
        }
        const CDS_List* list = DsListTable().Get(id);
        if (list == nullptr || !visiting->Enter(list))
            return nullptr;
        json_object* array = json_object_new_array();
        for (int32_t i = 0; i < list->Size(); ++i)
            json_object_array_add(array, FromValue(*list->Get(i), visiting));
        visiting->Leave();
        return array;
    }
    switch (kind) {
    case KIND_NUMBER:
        return NewDouble(value.val);
    case KIND_INT32:
    case KIND_REF:
        return json_object_new_int(value.v32);
    case KIND_INT64: {
        const int64_t integer = value.v64;
        if (integer >= -2147483647 && integer <= 2147483646)
            return json_object_new_int(static_cast<int32_t>(integer));
        const double asDouble = static_cast<double>(integer);
        if (asDouble >= -9223372036854775808.0 && asDouble < 9223372036854775808.0 &&
            static_cast<int64_t>(asDouble) == integer)
            return NewDouble(asDouble);
        char text[32];
        std::snprintf(text, sizeof text, "@i64@%" PRIx64 "$i64$", static_cast<uint64_t>(integer));
        return json_object_new_string(text);
    }
    case KIND_BOOL:
        return json_object_new_boolean(value.val != 0 || std::isnan(value.val));
    case KIND_STRING:
        return json_object_new_string(
            value.pRefString != nullptr && value.pRefString->m_pText != nullptr ? value.pRefString->m_pText : "");
    case KIND_ARRAY: {
        RefDynamicArrayOfRValue* items = value.pArray;
        if (items == nullptr || !visiting->Enter(items))
            return nullptr;
        json_object* array = json_object_new_array();
        for (int32_t i = 0; i < items->GetLength(); ++i)
            json_object_array_add(array, FromValue(*items->GetItem(i), visiting));
        visiting->Leave();
        return array;
    }
    case KIND_OBJECT:
        return FromObject(value.pObj, visiting);
    case KIND_PTR: {
        if (value.ptr == nullptr)
            return nullptr;
        char text[32];
        std::snprintf(text, sizeof text, "%p", value.ptr);
        return json_object_new_string(text);
    }
    default:
        return nullptr;
    }
}

std::string KeyText(const RValue& key)
{
    if (RValue_Kind(key) == KIND_STRING)
        return key.pRefString != nullptr && key.pRefString->m_pText != nullptr ? key.pRefString->m_pText : "";
    char* block = nullptr;
    size_t capacity = 0;
    char* position = nullptr;
    RValue_ToText(&position, &block, &capacity, &key);
    std::string text = block != nullptr ? block : "";
    MemoryManager::Free(block);
    return text;
}

json_object* FromMap(const CDS_Map* map, Visiting* visiting)
{
    if (!visiting->Enter(map))
        return nullptr;
    json_object* object = json_object_new_object();
    for (const DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry))
        json_object_object_add(object, KeyText(entry->key).c_str(), FromValue(entry->value, visiting));
    visiting->Leave();
    return object;
}

RValue Undefined()
{
    RValue value{};
    value.kind = KIND_UNDEFINED;
    return value;
}

// null, boolean, double, int and string nodes; "@i64@" texts become int64 values.
RValue FromScalar(json_object* node)
{
    RValue value = Undefined();
    switch (json_object_get_type(node)) {
    case json_type_null:
        value.ptr = nullptr;
        value.kind = KIND_PTR;
        break;
    case json_type_boolean:
        RValue_SetNumber(&value, json_object_get_boolean(node) ? 1.0 : 0.0);
        break;
    case json_type_double:
        RValue_SetNumber(&value, json_object_get_double(node));
        break;
    case json_type_int:
        RValue_SetNumber(&value, static_cast<double>(json_object_get_int64(node)));
        break;
    case json_type_string: {
        const char* text = json_object_get_string(node);
        const size_t length = std::strlen(text);
        unsigned long long bits = 0;
        if (length >= 11 && std::strncmp(text, "@i64@", 5) == 0 && std::strcmp(text + length - 5, "$i64$") == 0 &&
            std::sscanf(text, "@i64@%llx", &bits) == 1) {
            value.v64 = static_cast<int64_t>(bits);
            value.kind = KIND_INT64;
        } else
            KKSetString(&value, text);
        break;
    }
    default:
        break;
    }
    return value;
}

int32_t NewMap(json_object* object);
int32_t NewList(json_object* array);

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the digits (no sign, no leading zeros) name an integer of 64 bits with that sign.
bool FitsInt64(std::string_view digits, bool negative)
{
    const std::string_view limit = negative ? "9223372036854775808" : "9223372036854775807";
    return digits.size() != limit.size() ? digits.size() < limit.size() : digits <= limit;
}

// Where a quoted text that starts at start ends (just past its closing quote, or the end).
size_t SkipQuoted(std::string_view text, size_t start)
{
    const char quote = text[start];
    size_t i = start + 1;
    while (i < text.size() && text[i] != quote)
        i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
}

// Where a comment that starts at start ends; start itself when none starts there.
size_t SkipComment(std::string_view text, size_t start)
{
    if (text.substr(start, 2) == "//") {
        const size_t end = text.find('\n', start);
        return end == std::string_view::npos ? text.size() : end;
    }
    if (text.substr(start, 2) == "/*") {
        const size_t end = text.find("*/", start + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    return start;
}

// Where the number that starts at start ends, and whether it is a whole number (no fraction, no
// exponent).
size_t NumberEnd(std::string_view text, size_t start, bool* whole)
{
    size_t end = text[start] == '-' ? start + 1 : start;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    *whole = end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E');
    while (!*whole && end < text.size()) {
        const char c = text[end];
        const bool sign = (c == '+' || c == '-') && (text[end - 1] == 'e' || text[end - 1] == 'E');
        if (!IsDigit(c) && c != '.' && c != 'e' && c != 'E' && !sign)
            break;
        ++end;
    }
    return end;
}

// json-c reads a whole number that does not fit 64 bits as the nearest one that does; such a
// number becomes a real instead, as the language's own number reader makes it: ".0" is put after
// its digits. False, leaving out untouched, when the text holds none (the usual case, told by a
// first look for a run of 19 digits).
bool WideIntegersAsReals(std::string_view text, std::string* out)
{
    size_t run = 0;
    for (size_t i = 0; i < text.size() && run < 19; ++i)
        run = IsDigit(text[i]) ? run + 1 : 0;
    if (run < 19)
        return false;
    bool changed = false;
    out->reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        size_t end = i + 1;
        bool whole = false;
        if (c == '"' || c == '\'')
            end = SkipQuoted(text, i);
        else if (c == '/')
            end = std::max(SkipComment(text, i), i + 1);
        else if (IsDigit(c) || (c == '-' && i + 1 < text.size() && IsDigit(text[i + 1])))
            end = NumberEnd(text, i, &whole);
        out->append(text.substr(i, end - i));
        if (whole) {
            size_t first = c == '-' ? i + 1 : i;
            while (first + 1 < end && text[first] == '0')
                ++first;
            if (!FitsInt64(text.substr(first, end - first), c == '-')) {
                out->append(".0");
                changed = true;
            }
        }
        i = end;
    }
    return changed;
}

// The parsed text, nested at most kJsonMaxDepth deep; null when it does not parse or is only null.
json_object* Parse(const char* text)
{
    json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
    if (tokener == nullptr)
        return nullptr;
    std::string readable;
    json_object* root =
        json_tokener_parse_ex(tokener, WideIntegersAsReals(text, &readable) ? readable.c_str() : text, -1);
    if (json_tokener_get_error(tokener) != json_tokener_success) {
        json_object_put(root);
        root = nullptr;
    }
    json_tokener_free(tokener);
    return root;
}

// A JSON node as a script value: objects become structs of the class "___struct___", arrays
// arrays (filled from the last index down, so sized once), null a null pointer.
void ToValue(RValue* out, json_object* node)
{
    if (json_object_is_type(node, json_type_object)) {
        KKCreateStruct(out);
        KKObjectBase* object = out->pObj;
        PushContextStack(object);
        object->m_pClassName = "___struct___";
        json_object_object_foreach(node, name, member)
        {
            RValue value = Undefined();
            ToValue(&value, member);
            object->Add(name, &value, kMemberFlags);
            RValue_Free(&value);
        }
        PopContextStack(1);
        return;
    }
    if (json_object_is_type(node, json_type_array)) {
        out->pArray = CreateArray();
        out->kind = KIND_ARRAY;
        out->flags = 0;
        for (size_t i = json_object_array_length(node); i-- > 0;) {
            RValue value = Undefined();
            ToValue(&value, json_object_array_get_idx(node, i));
            if (RValue* item = out->pArray->ItemForWrite(static_cast<int32_t>(i)))
                RValue_Copy(item, &value);
            RValue_Free(&value);
        }
        return;
    }
    *out = FromScalar(node);
}

// A member or element: objects and arrays become nested maps and lists, stored marked.
RValue FromNode(json_object* node, bool inList)
{
    if (node == nullptr && inList)
        return Undefined();
    if (json_object_is_type(node, json_type_object) || json_object_is_type(node, json_type_array)) {
        const bool isMap = json_object_is_type(node, json_type_object);
        RValue value = Undefined();
        RValue_SetNumber(&value, isMap ? NewMap(node) : NewList(node));
        value.kind |= isMap ? DS_MARK_MAP : DS_MARK_LIST;
        return value;
    }
    return FromScalar(node);
}

void FillMap(CDS_Map* map, json_object* object)
{
    json_object_object_foreach(object, name, member)
    {
        RValue key = Undefined();
        KKSetString(&key, name);
        RValue value = FromNode(member, false);
        map->Add(key, value);
        RValue_Free(&key);
        RValue_Free(&value);
    }
}

int32_t NewMap(json_object* object)
{
    auto* map = new CDS_Map();
    FillMap(map, object);
    return DsMapTable().Add(map);
}

int32_t NewList(json_object* array)
{
    auto* list = new CDS_List();
    const size_t length = json_object_array_length(array);
    for (size_t i = 0; i < length; ++i) {
        RValue value = FromNode(json_object_array_get_idx(array, i), true);
        list->Add(value);
        RValue_Free(&value);
    }
    return DsListTable().Add(list);
}
} // namespace

void DsMap_WriteJsonString(int32_t id, char** text)
{
    DsMutexLock lock;
    const CDS_Map* map = DsMapTable().Get(id);
    if (map == nullptr)
        return;
    Visiting visiting;
    json_object* object = FromMap(map, &visiting);
    const char* json = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
    const size_t length = std::strlen(json);
    char* copy = static_cast<char*>(KK_ALLOC(length + 1, false));
    std::memcpy(copy, json, length + 1);
    json_object_put(object);
    MemoryManager::Free(*text);
    *text = copy;
}

int32_t DsMap_ReadJsonString(const char* text, int32_t id)
{
    if (text == nullptr)
        return -1;
    json_object* root = Parse(text);
    if (root == nullptr)
        return -1;
    int32_t result = -1;
    if (json_object_is_type(root, json_type_object)) {
        DsMutexLock lock;
        if (id == -1)
            result = NewMap(root);
        else if (CDS_Map* map = DsMapTable().Get(id))
            FillMap(map, root);
    }
    json_object_put(root);
    return result;
}

char* Json_ValueToText(const RValue* value)
{
    DsMutexLock lock;
    Visiting visiting;
    json_object* node = FromValue(*value, &visiting);
    char* text = KKStrDup(json_object_to_json_string_ext(node, JSON_C_TO_STRING_SPACED));
    json_object_put(node);
    return text;
}

bool Json_TextToValue(RValue* out, const char* text)
{
    *out = Undefined();
    json_object* root = text != nullptr ? Parse(text) : nullptr;
    if (root == nullptr)
        return false;
    ToValue(out, root);
    json_object_put(root);
    return true;
}

// A text that is neither an object nor a list is kept as the string under "default". The text is
// placed in the map as a value, never spliced into JSON text: one holding a double quote, which
// would end such a string early, gives -1 as a spliced text that does not parse does, and quotes
// can never add members.
int32_t Json_DecodeText(const char* text)
{
    if (text == nullptr)
        return -1;
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0)
        text += 3;
    const std::string_view whole(text);
    const size_t first = whole.find_first_not_of(" \t\n\v\f\r");
    const size_t last = whole.find_last_not_of(" \t\n\v\f\r");
    const char opening = first != std::string_view::npos ? whole[first] : '\0';
    const char closing = last != std::string_view::npos ? whole[last] : '\0';
    json_object* root = nullptr;
    if (opening == '{' && closing == '}') {
        root = Parse(text);
        // An object text that does not parse is kept as text when it holds no quote, which no
        // reading of it as JSON could have used.
        if (root == nullptr && whole.find('"') == std::string_view::npos) {
            root = json_object_new_object();
            json_object_object_add(root, "default", json_object_new_string(text));
        }
    } else if (opening == '[' && closing == ']') {
        if (json_object* array = Parse(text)) {
            root = json_object_new_object();
            json_object_object_add(root, "default", array);
        }
    } else if (whole.find('"') == std::string_view::npos) {
        root = json_object_new_object();
        json_object_object_add(root, "default", json_object_new_string(text));
    }
    if (root == nullptr || !json_object_is_type(root, json_type_object)) {
        json_object_put(root);
        return -1;
    }
    int32_t id = -1;
    {
        DsMutexLock lock;
        id = NewMap(root);
    }
    json_object_put(root);
    return id;
}
