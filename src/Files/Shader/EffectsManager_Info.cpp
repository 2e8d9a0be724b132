/*
 * Turns effect descriptions written as JSON into EffectInfo records and keeps them in one registry
 * keyed by name. FX_Load fills it from a chunk of the game file; FX_FindEffectInfo answers from it
 * and, on a miss, builds a description from a global variable's text or from the name alone and
 * registers that. Both sources of text go through FX_ParseEffectInfo, which hands each parameter
 * object to Parameter. The registry owns the records and callers get plain pointers, so a record
 * must stay registered while a pointer to it is in use.
 */
#include "Files/Shader/EffectsManager_Info.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/GameFile/GameFile_Form.h"

#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// The registry: descriptions by name for the life of the process.
std::unordered_map<std::string, std::unique_ptr<EffectInfo>>& Registry()
{
    static std::unordered_map<std::string, std::unique_ptr<EffectInfo>> registry;
    return registry;
}

// Registering a name again destroys the earlier description, so pointers handed out for it end
// there. Growth of the map moves no description, since each sits behind its own unique_ptr.
void Register(const std::string& name, std::unique_ptr<EffectInfo> info)
{
    Registry()[name] = std::move(info);
}

// The result is borrowed from the parent object and must not be released. json-c represents a JSON
// null as a null pointer, so a member written as null counts as missing.
json_object* Member(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

std::optional<std::string> TextOf(json_object* object, const char* key)
{
    json_object* value = Member(object, key);
    if (value == nullptr)
        return std::nullopt;
    // For a value that is not a string json-c returns its JSON text, so the number 5 comes back as
    // "5". The text belongs to the JSON object, hence the copy.
    return std::string(json_object_get_string(value));
}

// A missing member gives 0. For "arraysize" that means no array; for "elements" it makes
// ValueCount 0, and Values then refuses a lone value.
uint32_t WordOf(json_object* object, const char* key)
{
    json_object* value = Member(object, key);
    return value != nullptr ? static_cast<uint32_t>(json_object_get_int(value)) : 0;
}

// One value converted by type; texts only for samplers, numbers only for the number types when
// numbersOnly is set.
void Convert(json_object* value, uint32_t type, bool numbersOnly, EffectValues& out, size_t at)
{
    // The caller has already zeroed the slot, so a case that writes nothing, such as a bool limit
    // under numbersOnly, leaves 0.
    switch (type) {
    case EFFECT_PARAMETER_FLOAT:
        out.numbers[at] = static_cast<float>(json_object_get_double(value));
        break;
    case EFFECT_PARAMETER_INT:
        out.numbers[at] = static_cast<int32_t>(json_object_get_int(value));
        break;
    case EFFECT_PARAMETER_BOOL:
        if (!numbersOnly)
            out.numbers[at] = json_object_get_boolean(value) ? 1 : 0;
        break;
    case EFFECT_PARAMETER_SAMPLER:
        // json-c returns a null text for a null value, and a std::string cannot be assigned from
        // that.
        if (!numbersOnly && value != nullptr)
            out.texts[at] = json_object_get_string(value);
        break;
    default:
        break;
    }
}

// An array fills at most ValueCount slots: with arraySize 2 and elements 3 there are six, so four
// given numbers leave the last two at 0 and a seventh would be ignored. A value outside an array
// is accepted only for one element and no array size; otherwise the result is nullopt, which
// differs from a buffer of zeros.
std::optional<EffectValues> Values(json_object* value, const EffectParameterInfo& p, bool numbersOnly)
{
    if (value == nullptr)
        return std::nullopt;
    const bool single = p.elements == 1 && p.arraySize == 0;
    if (json_object_is_type(value, json_type_array)) {
        const size_t total = p.ValueCount();
        EffectValues out{std::vector<double>(total, 0.0), std::vector<std::string>(total)};
        const size_t length = json_object_array_length(value);
        for (size_t i = 0; i < total && i < length; i++)
            Convert(json_object_array_get_idx(value, i), p.type, numbersOnly, out, i);
        return out;
    }
    if (!single)
        return std::nullopt;
    EffectValues out{std::vector<double>(1, 0.0), std::vector<std::string>(1)};
    Convert(value, p.type, numbersOnly, out, 0);
    return out;
}

// Relies on the names standing in the order of EffectParameterType: "bool" at index 2 gives 3,
// EFFECT_PARAMETER_BOOL. Case matters, and a missing or unknown type gives EFFECT_PARAMETER_NONE,
// for which Convert writes nothing.
uint32_t ParameterType(const std::optional<std::string>& type)
{
    const char* const names[] = {"float", "int", "bool", "sampler"};
    for (uint32_t i = 0; i < 4; i++)
        if (type && *type == names[i])
            return i + 1;
    return EFFECT_PARAMETER_NONE;
}

EffectParameterInfo Parameter(json_object* object)
{
    EffectParameterInfo p;
    p.name = TextOf(object, "name");
    p.displayName = TextOf(object, "displayname");
    // Type, elements and array size must be set before the first call of Values, which reads them
    // from p to size and convert the buffers.
    p.type = ParameterType(TextOf(object, "type"));
    p.elements = WordOf(object, "elements");
    p.arraySize = WordOf(object, "arraysize");
    json_object* defaults = Member(object, "defaults");
    json_object* single = Member(object, "default");
    // An array wins over a lone value whichever key holds it, with "defaults" tried first; between
    // two lone values "default" wins.
    if (defaults != nullptr && json_object_is_type(defaults, json_type_array))
        p.defaults = Values(defaults, p, false);
    else if (single != nullptr && json_object_is_type(single, json_type_array))
        p.defaults = Values(single, p, false);
    else
        p.defaults = Values(single != nullptr ? single : defaults, p, false);
    p.minimum = Values(Member(object, "min"), p, true);
    p.maximum = Values(Member(object, "max"), p, true);
    json_object* options = Member(object, "options");
    if (p.type == EFFECT_PARAMETER_SAMPLER && options != nullptr && json_object_is_type(options, json_type_string)) {
        std::string text = json_object_get_string(options);
        size_t start = 0;
        // For "repeat|filter" the first pass takes characters 0 to 5 and moves start to 7; the
        // second finds no separator, so end becomes the size, 13, and start becomes 14, which ends
        // the loop. Unknown words are ignored.
        while (start <= text.size()) {
            const size_t end = std::min(text.find('|', start), text.size());
            const std::string token = text.substr(start, end - start);
            p.repeat = p.repeat || token == "repeat";
            p.filter = p.filter || token == "filter";
            start = end + 1;
        }
    }
    return p;
}

// The text of the global variable with that name, when there is one holding a string.
std::optional<std::string> GlobalText(const std::string& name)
{
    const int32_t id = Variable_FindSlotByName(name.c_str());
    if (id < 0 || g_pGlobalObject == nullptr || g_pGlobalObject->m_pProperties == nullptr)
        return std::nullopt;
    const auto* element = g_pGlobalObject->m_pProperties->Find(id);
    if (element == nullptr || element->value == nullptr || RValue_Kind(*element->value) != KIND_STRING)
        return std::nullopt;
    const RefString* string = element->value->pRefString;
    const char* text = string != nullptr ? string->m_pText : nullptr;
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// All that is kept from the tree is copied into info, so the tree can be released at the end. Text
// that parses to something other than an object leaves info untouched, without a message.
void FX_ParseEffectInfo(EffectInfo& info, const char* text, bool raiseErrors)
{
    json_object* root = text != nullptr ? json_tokener_parse(text) : nullptr;
    if (root == nullptr) {
        if (raiseErrors)
            KKError("JSON parse error");
        else
            DebugConsole.Output("JSON parse error\n");
        return;
    }
    if (!json_object_is_type(root, json_type_object)) {
        json_object_put(root);
        return;
    }
    info.name = TextOf(root, "name");
    info.displayName = TextOf(root, "displayname");
    const std::optional<std::string> type = TextOf(root, "type");
    // A missing or unknown type gives EFFECT_KIND_NONE, from which FX_CreateEffect makes no
    // effect.
    info.kind = type == "filter" ? EFFECT_KIND_FILTER : type == "effect" ? EFFECT_KIND_EFFECT : EFFECT_KIND_NONE;
    const std::string name = info.name.value_or("");
    // The name "blur" gives the shader "blur_shader" for a filter and the script "blur" for an
    // effect.
    info.shaderOrScriptName = info.kind == EFFECT_KIND_EFFECT ? name : name + "_shader";
    json_object* parameters = Member(root, "parameters");
    if (parameters != nullptr && json_object_is_type(parameters, json_type_array)) {
        const size_t count = json_object_array_length(parameters);
        for (size_t i = 0; i < count; i++) {
            json_object* element = json_object_array_get_idx(parameters, i);
            if (element == nullptr || !json_object_is_type(element, json_type_object)) {
                // A malformed element is dropped without leaving a gap, so positions in
                // info.parameters can differ from those in the JSON array.
                DebugConsole.Output("Malformed parameter in filter/effect %s\n", name.c_str());
                continue;
            }
            info.parameters.push_back(Parameter(element));
        }
    }
    json_object_put(root);
}

// The body holds a skipped word, a count and then one file offset per entry; each leads to a pair
// of offsets, for the name and the JSON text. A failure partway returns false but keeps the
// entries registered before it.
bool FX_Load(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    r.U32(); // not read
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the effect count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    ByteReader file = chunk.File();
    for (uint32_t i = 0; i < count; i++) {
        ByteReader entry = file.At(r.U32());
        const uint32_t nameOffset = entry.U32(), textOffset = entry.U32();
        const char* name = nullptr;
        const char* text = nullptr;
        if (!entry.Ok()) {
            Form_LoadError("an effect entry runs past the end of the file");
            return false;
        }
        if (!Form_ReadString(file, nameOffset, &name, "effect name") ||
            !Form_ReadString(file, textOffset, &text, "effect text"))
            return false;
        if (name == nullptr)
            continue; // an entry without a name cannot be found
        auto info = std::make_unique<EffectInfo>();
        // Bad JSON does not stop the load. The entry is still registered, with an empty
        // description, and FX_FindEffectInfo then returns that one without looking for a global
        // variable.
        FX_ParseEffectInfo(*info, text, false);
        Register(name, std::move(info));
    }
    return true;
}

// A null name is treated as the empty one. Once a description is registered, later changes to the
// global variable have no effect on it.
EffectInfo* FX_FindEffectInfo(const char* name)
{
    const std::string key = name != nullptr ? name : "";
    if (auto it = Registry().find(key); it != Registry().end())
        return it->second.get();
    auto info = std::make_unique<EffectInfo>();
    if (std::optional<std::string> text = GlobalText(key + "_info")) {
        DebugConsole.Output("Info string found for filter/effect \"%s\":\n%s\n", key.c_str(), text->c_str());
        FX_ParseEffectInfo(*info, text->c_str(), true);
    } else {
        info->name = key;
        info->displayName = key;
        // "_effect_rain" becomes an effect whose constructor script is "_effect_rain";
        // "_filter_blur" becomes a filter drawn by "_filter_blur_shader". Descriptions made this
        // way list no parameters.
        if (StartsWith(key.c_str(), "effect_") || StartsWith(key.c_str(), "_effect_")) {
            info->kind = EFFECT_KIND_EFFECT;
            info->shaderOrScriptName = key;
        } else {
            info->kind = EFFECT_KIND_FILTER;
            info->shaderOrScriptName = key + "_shader";
        }
    }
    // Taken before the move empties info; the address stays valid because only the ownership
    // changes hands.
    EffectInfo* found = info.get();
    Register(key, std::move(info));
    return found;
}

const EffectInfo* FX_GetEffectInfo(const char* name)
{
    auto it = Registry().find(name != nullptr ? name : "");
    return it != Registry().end() ? it->second.get() : nullptr;
}
