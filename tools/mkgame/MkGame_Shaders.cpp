// Readers of the "shaders" and "effects" sections: shader stages assembled by the DXBC toolkit and
// wrapped in reflection blobs, and effect descriptions written as the JSON text they hold.

#include "MkGame.h"
#include "support/Dxbc.h"

#include <json-c/json.h>

#include <strings.h>

namespace {
// Each of x, y, z and w has a bit of its own, from 1 up to 8, so "xyw" gives 1 + 2 + 8 = 11. Order
// and repeats make no difference, and other characters, capitals included, add nothing.
uint8_t MaskOf(const std::string& letters)
{
    uint8_t mask = 0;
    for (char l : letters)
        mask |= static_cast<uint8_t>(l == 'x' ? 1 : l == 'y' ? 2 : l == 'z' ? 4 : l == 'w' ? 8 : 0);
    return mask;
}

// [semantic, index, register, mask]; SV_POSITION is the position system value.
void ReadSignature(MkGameContext& c, json_object* list, const std::string& at, std::vector<DxbcSignatureElement>& out)
{
    size_t length = 0;
    // Inputs and outputs are both optional, so an absent list simply gives an empty signature.
    if (list == nullptr || !JsonArray(c, list, at, length))
        return;
    for (size_t i = 0; i < length; i++) {
        const std::string where = JsonElement(at, i);
        json_object* item = json_object_array_get_idx(list, i);
        size_t parts = 0;
        // An element of the wrong shape is reported and skipped, and the rest of the signature is
        // still read.
        if (!JsonArray(c, item, where, parts) || parts != 4) {
            c.Error(where, "a signature element is [semantic, index, register, mask]");
            continue;
        }
        DxbcSignatureElement e;
        int64_t index = 0, reg = 0;
        std::string mask;
        JsonText(c, json_object_array_get_idx(item, 0), JsonElement(where, 0), e.semantic);
        JsonInteger(c, json_object_array_get_idx(item, 1), JsonElement(where, 1), 0, 31, index);
        JsonInteger(c, json_object_array_get_idx(item, 2), JsonElement(where, 2), 0, 31, reg);
        JsonText(c, json_object_array_get_idx(item, 3), JsonElement(where, 3), mask);
        e.semanticIndex = static_cast<uint32_t>(index);
        e.reg = static_cast<uint32_t>(reg);
        e.mask = MaskOf(mask);
        // The comparison ignores case, as HLSL does for semantics, so "sv_position" is recognised
        // too. Every other semantic gets 0, other SV_ names included.
        e.systemValue = strcasecmp(e.semantic.c_str(), "SV_POSITION") == 0 ? 1 : 0;
        out.push_back(e);
    }
}

// [name, offset, type, elements?] with type float, int, floatN, intN or float4x4.
bool ReadVariable(MkGameContext& c, json_object* item, const std::string& where, DxbcVariable& v)
{
    // A false result tells ReadStage to leave the variable out. The error has been reported by
    // then, so the caller adds none.
    size_t parts = 0;
    if (!JsonArray(c, item, where, parts) || parts < 3 || parts > 4) {
        c.Error(where, "a variable is [name, offset, type] or [name, offset, type, elements]");
        return false;
    }
    // Without a fourth part `elements` stays 0, which marks a variable that is not an array. That
    // differs from an array of one, although both take up the same size below.
    int64_t offset = 0, elements = 0;
    std::string type;
    JsonText(c, json_object_array_get_idx(item, 0), JsonElement(where, 0), v.name);
    JsonInteger(c, json_object_array_get_idx(item, 1), JsonElement(where, 1), 0, 65535, offset);
    JsonText(c, json_object_array_get_idx(item, 2), JsonElement(where, 2), type);
    if (parts == 4)
        JsonInteger(c, json_object_array_get_idx(item, 3), JsonElement(where, 3), 0, 4096, elements);
    v.offset = static_cast<uint32_t>(offset);
    v.elements = static_cast<uint16_t>(elements);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // What follows the prefix is the shape: "int3" leaves "3" and "float4x4" leaves "4x4".
    const bool isInt = type.rfind("int", 0) == 0;
    const std::string shape = type.substr(isInt ? 3 : 5);
    if (!isInt && type.rfind("float", 0) != 0) {
        c.Error(JsonElement(where, 2), "a type is float, int, floatN, intN or float4x4");
        return false;
    }
    // These are Direct3D's own numbers for shader variable types, 2 for int and 3 for float, just
    // as the type class is 0 for a scalar, 1 for a vector and 2 for a matrix.
    v.type = isInt ? 2 : 3;
    const uint32_t count = elements > 0 ? static_cast<uint32_t>(elements) : 1;
    if (shape == "4x4" && !isInt) {
        v.typeClass = 2;
        v.rows = v.columns = 4;
        // A matrix fills four registers of 16 bytes, so it takes 64 bytes and an array of three
        // takes 192.
        v.size = 64 * count;
    } else if (shape.empty() || (shape.size() == 1 && shape[0] >= '1' && shape[0] <= '4')) {
        v.columns = static_cast<uint16_t>(shape.empty() ? 1 : shape[0] - '0');
        // The class depends on whether a digit was written, not on the number of columns: "float"
        // is a scalar, while "float1" is a vector with one column.
        v.typeClass = shape.empty() ? 0 : 1;
        v.rows = 1;
        // In a constant buffer each array element starts on a new 16-byte register, but the last
        // one ends after its own components. A float3 array of 4 takes 3 * 16 + 12 = 60 bytes, and
        // a single float3 takes 12.
        v.size = (count - 1) * 16 + v.columns * 4u;
    } else {
        c.Error(JsonElement(where, 2), "a type is float, int, floatN, intN or float4x4");
        return false;
    }
    return true;
}

// The blob is assigned only by the last statement, so each early return leaves it as the caller
// passed it. Mistakes in signatures, buffers and samplers do not stop the stage; a missing
// assembly or a failed build does.
void ReadStage(MkGameContext& c, json_object* stage, const std::string& at, std::vector<uint8_t>& blob)
{
    if (!JsonCheckObject(c, stage, at, {"assembly", "inputs", "outputs", "constantBuffers", "samplers"}))
        return;
    DxbcShaderDesc desc;
    size_t lines = 0;
    json_object* assembly = JsonGet(stage, "assembly");
    if (assembly == nullptr || !JsonArray(c, assembly, at + ".assembly", lines)) {
        c.Error(at, "needs \"assembly\", an array of lines");
        return;
    }
    for (size_t i = 0; i < lines; i++) {
        std::string line;
        // The lines are joined into one text, each closed by a newline. A line that is not a text
        // is left out.
        if (JsonText(c, json_object_array_get_idx(assembly, i), JsonElement(at + ".assembly", i), line))
            desc.assembly += line + "\n";
    }
    ReadSignature(c, JsonGet(stage, "inputs"), at + ".inputs", desc.inputs);
    ReadSignature(c, JsonGet(stage, "outputs"), at + ".outputs", desc.outputs);
    size_t count = 0;
    if (json_object* buffers = JsonGet(stage, "constantBuffers");
        buffers != nullptr && JsonArray(c, buffers, at + ".constantBuffers", count)) {
        for (size_t i = 0; i < count; i++) {
            const std::string where = JsonElement(at + ".constantBuffers", i);
            json_object* item = json_object_array_get_idx(buffers, i);
            if (!JsonCheckObject(c, item, where, {"name", "slot", "size", "variables"}))
                continue;
            DxbcConstantBuffer cb;
            int64_t slot = 0, size = 0;
            if (json_object* v = JsonGet(item, "name"))
                JsonText(c, v, where + ".name", cb.name);
            // Direct3D 11 has 14 constant buffer slots per stage, hence 0 to 13. The size below
            // goes up to 65536 bytes, which is 4096 registers of 16 bytes.
            if (json_object* v = JsonGet(item, "slot"))
                JsonInteger(c, v, where + ".slot", 0, 13, slot);
            if (json_object* v = JsonGet(item, "size"))
                JsonInteger(c, v, where + ".size", 16, 65536, size);
            cb.slot = static_cast<uint32_t>(slot);
            cb.size = static_cast<uint32_t>(size);
            size_t variables = 0;
            json_object* list = JsonGet(item, "variables");
            if (list != nullptr && JsonArray(c, list, where + ".variables", variables))
                for (size_t k = 0; k < variables; k++) {
                    DxbcVariable v;
                    // A variable that was refused is dropped on its own, and the buffer keeps the
                    // others.
                    if (ReadVariable(c, json_object_array_get_idx(list, k), JsonElement(where + ".variables", k), v))
                        cb.variables.push_back(v);
                }
            desc.constantBuffers.push_back(cb);
        }
    }
    if (json_object* samplers = JsonGet(stage, "samplers");
        samplers != nullptr && JsonArray(c, samplers, at + ".samplers", count)) {
        for (size_t i = 0; i < count; i++) {
            const std::string where = JsonElement(at + ".samplers", i);
            json_object* item = json_object_array_get_idx(samplers, i);
            size_t parts = 0;
            std::string name;
            int64_t slot = 0;
            if (!JsonArray(c, item, where, parts) || parts != 2) {
                c.Error(where, "a sampler is [name, register]");
                continue;
            }
            JsonText(c, json_object_array_get_idx(item, 0), JsonElement(where, 0), name);
            // Direct3D 11 has 16 sampler slots per stage, numbered 0 to 15.
            JsonInteger(c, json_object_array_get_idx(item, 1), JsonElement(where, 1), 0, 15, slot);
            desc.samplers.emplace_back(name, static_cast<uint32_t>(slot));
        }
    }
    std::string error;
    const std::vector<uint8_t> container = DxbcBuild(desc, error);
    // An empty container is how a failed build shows. Its message is reported under the assembly,
    // and the stage gets no blob.
    if (container.empty()) {
        c.Error(at + ".assembly", error);
        return;
    }
    // The blob needs the description as well as the built container, so `desc` has to be complete
    // by this point.
    blob = DxbcReflectionBlob(desc, container);
}

} // namespace

// Only the name is required. A shader may have either stage, both or none, and the blob of a stage
// that is absent stays empty. Error texts are read independently of the stages, so a shader can
// hold a text with no blob beside it.
void MkGameReadShaders(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.shaders, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at,
                             {"name", "type", "vertex", "pixel", "vertexError", "pixelError", "attributes"}))
            return;
        ShaderEntry entry;
        json_object* name = JsonGet(item, "name");
        if (name == nullptr) {
            c.Error(at, "needs \"name\"");
            return;
        }
        JsonText(c, name, at + ".name", entry.name);
        int64_t type = 0;
        if (json_object* v = JsonGet(item, "type");
            v != nullptr && JsonInteger(c, v, at + ".type", 0, 0x7FFFFFFF, type))
            entry.type = static_cast<uint32_t>(type);
        // ReadStage gives no result, so a stage that fails shows only as a reported error and an
        // empty blob. The pixel stage is read all the same, and mistakes in both come out in one
        // run.
        if (json_object* v = JsonGet(item, "vertex"))
            ReadStage(c, v, at + ".vertex", entry.vertexBlob);
        if (json_object* v = JsonGet(item, "pixel"))
            ReadStage(c, v, at + ".pixel", entry.pixelBlob);
        if (json_object* v = JsonGet(item, "vertexError"))
            JsonOptionalText(c, v, at + ".vertexError", entry.vertexError);
        if (json_object* v = JsonGet(item, "pixelError"))
            JsonOptionalText(c, v, at + ".pixelError", entry.pixelError);
        size_t attributes = 0;
        if (json_object* v = JsonGet(item, "attributes");
            v != nullptr && JsonArray(c, v, at + ".attributes", attributes))
            for (size_t k = 0; k < attributes; k++) {
                std::string attribute;
                if (JsonText(c, json_object_array_get_idx(v, k), JsonElement(at + ".attributes", k), attribute))
                    entry.attributes.push_back(attribute);
            }
        // The entry is moved in last, once everything in it has been read. The shader is added
        // even when one of its stages was reported.
        c.shaders.push_back(std::move(entry));
    });
}

void MkGameReadEffects(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    JsonEachObject(c, value, path, length, {"name", "description"}, [&](json_object* item, const std::string& at) {
        EffectEntry entry;
        json_object* name = JsonGet(item, "name");
        json_object* description = JsonGet(item, "description");
        // JsonGet gives a null pointer for a JSON null as well, so a null description is refused
        // here and never reaches the conversion to text below.
        if (name == nullptr || description == nullptr) {
            c.Error(at, "needs \"name\" and \"description\"");
            return;
        }
        JsonText(c, name, at + ".name", entry.name);
        // A text is written as it is (malformed descriptions included); anything else as its JSON.
        if (json_object_is_type(description, json_type_string))
            entry.description = json_object_get_string(description);
        else
            entry.description = json_object_to_json_string_ext(description, JSON_C_TO_STRING_PLAIN);
        c.effects.push_back(std::move(entry));
    });
}
