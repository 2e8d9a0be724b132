// Typed reads of the description's values, each with an error at the value's file and line.

#include "MkGame.h"

#include "support/Zasm_Text.h"

#include <json-c/json.h>

#include <cmath>
#include <fstream>
#include <iterator>

// The readers here share one pattern: each checks the json-c type of a value, writes the result
// through a reference and returns true, or reports through this method and returns false. Errors
// pile up in the order found, so a caller may go on after a failure and gather more of them. The
// path is used both to look up the line and to prefix the message, so it must name the value being
// read; an empty path drops the prefix. JsonFlags and JsonOptionalText build on the simpler
// readers.
void MkGameContext::Error(const std::string& path, const std::string& message)
{
    errors.push_back(descriptionFile + ":" + std::to_string(document.LineOf(path)) + ": " +
                     (path.empty() ? "" : path + ": ") + message);
}

// Records no error itself, so the caller must report a false result. Binary mode keeps line
// endings and other bytes as they are on disk.
bool MkGameReadFile(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Reports each unknown key rather than stopping at the first. A missing key passes, so callers
// must test for the ones they require.
bool JsonCheckObject(MkGameContext& c, json_object* value, const std::string& path,
                     std::initializer_list<const char*> keys)
{
    if (!json_object_is_type(value, json_type_object)) {
        c.Error(path, "expected an object");
        return false;
    }
    bool good = true;
    json_object_object_foreach(value, key, member)
    {
        (void)member;
        bool known = false;
        std::string list;
        for (const char* k : keys) {
            known = known || std::string_view(k) == key;
            list += (list.empty() ? "" : ", ") + std::string(k);
        }
        if (!known) {
            c.Error(JsonMember(path, key), "unknown key '" + std::string(key) + "' (known: " + list + ")");
            good = false;
        }
    }
    return good;
}

bool JsonInteger(MkGameContext& c, json_object* value, const std::string& path, int64_t low, int64_t high, int64_t& out)
{
    const int64_t v = json_object_get_int64(value);
    // json-c clamps a larger integer to INT64_MAX, so 9223372036854775808 would pass as
    // 9223372036854775807 when high is INT64_MAX; the unsigned read tells the two apart. When low
    // is above high, every value is refused.
    if (!json_object_is_type(value, json_type_int) || v < low || v > high ||
        (v == INT64_MAX && json_object_get_uint64(value) != static_cast<uint64_t>(INT64_MAX))) {
        c.Error(path, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
        return false;
    }
    out = v;
    return true;
}

bool JsonUnsigned64(MkGameContext& c, json_object* value, const std::string& path, uint64_t& out)
{
    uint64_t bits = 0;
    // The signed read serves only to refuse negatives. 18446744073709551615 clamps to a positive
    // signed value, passes, and is then read in full as unsigned.
    if (json_object_is_type(value, json_type_int) && json_object_get_int64(value) >= 0) {
        out = json_object_get_uint64(value);
        return true;
    }
    if (json_object_is_type(value, json_type_string) &&
        ZasmParseInteger(json_object_get_string(value), 0, UINT64_MAX, bits)) {
        out = bits;
        return true;
    }
    c.Error(path, "expected an unsigned 64-bit integer, or a text such as \"0xFFFFFFFFFFFFFFFF\"");
    return false;
}

bool JsonNumber(MkGameContext& c, json_object* value, const std::string& path, double& out)
{
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double)) {
        c.Error(path, "expected a number");
        return false;
    }
    out = json_object_get_double(value);
    return true;
}

bool JsonBool(MkGameContext& c, json_object* value, const std::string& path, bool& out)
{
    if (!json_object_is_type(value, json_type_boolean)) {
        c.Error(path, "expected true or false");
        return false;
    }
    out = json_object_get_boolean(value) != 0;
    return true;
}

bool JsonText(MkGameContext& c, json_object* value, const std::string& path, std::string& out)
{
    if (!json_object_is_type(value, json_type_string)) {
        c.Error(path, "expected a text");
        return false;
    }
    out.assign(json_object_get_string(value), static_cast<size_t>(json_object_get_string_len(value)));
    if (out.find('\0') != std::string::npos) {
        c.Error(path, "a text cannot hold a NUL character");
        return false;
    }
    return true;
}

// json-c gives JSON null as a null pointer, so null counts as no text. A bad text leaves out
// unchanged, because it is read into a local first.
bool JsonOptionalText(MkGameContext& c, json_object* value, const std::string& path, std::optional<std::string>& out)
{
    if (value == nullptr) {
        out.reset();
        return true;
    }
    std::string text;
    if (!JsonText(c, value, path, text))
        return false;
    out = std::move(text);
    return true;
}

bool JsonArray(MkGameContext& c, json_object* value, const std::string& path, size_t& length)
{
    if (!json_object_is_type(value, json_type_array)) {
        c.Error(path, "expected an array");
        return false;
    }
    length = json_object_array_length(value);
    return true;
}

// An integer is taken as the whole mask, without checking its bits against the names. An array ORs
// the named bits: names for 1 and 4 give 5, a repeated name changes nothing, and an empty array
// gives 0.
bool JsonFlags(MkGameContext& c, json_object* value, const std::string& path, std::initializer_list<JsonFlagName> names,
               uint32_t& out)
{
    if (json_object_is_type(value, json_type_int)) {
        int64_t bits = 0;
        if (!JsonInteger(c, value, path, 0, UINT32_MAX, bits))
            return false;
        out = static_cast<uint32_t>(bits);
        return true;
    }
    size_t length = 0;
    // The type is tested first so that a value of the wrong type gets this message alone, without
    // the one from JsonArray.
    if (!json_object_is_type(value, json_type_array) || !JsonArray(c, value, path, length)) {
        c.Error(path, "expected an integer or an array of flag names");
        return false;
    }
    std::string list;
    for (const JsonFlagName& n : names)
        list += (list.empty() ? "" : ", ") + std::string(n.name);
    bool good = true;
    out = 0;
    for (size_t i = 0; i < length; ++i) {
        const std::string at = JsonElement(path, i);
        std::string name;
        // A bad element does not end the loop, so one pass reports them all; out then holds only
        // the bits that were recognised.
        if (!JsonText(c, json_object_array_get_idx(value, i), at, name)) {
            good = false;
            continue;
        }
        bool found = false;
        for (const JsonFlagName& n : names)
            if (name == n.name) {
                out |= n.bit;
                found = true;
            }
        if (!found) {
            c.Error(at, "unknown flag '" + name + "' (known: " + list + ")");
            good = false;
        }
    }
    return good;
}
