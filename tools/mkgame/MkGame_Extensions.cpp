// The "extensions" section: packages of native libraries with their functions and options, written
// as the "EXTN" chunk.
#include "MkGame.h"

#include <json-c/json.h>

namespace {
// A type word: "string" (1), "number" (2), or the number itself.
bool TypeWord(MkGameContext& c, json_object* value, const std::string& at, uint32_t& out)
{
    // A string must be one of the two words; digits in quotes, such as "1", are an error. Either
    // failure leaves out untouched, and the callers in this section rely on that to keep their
    // default instead of testing the result.
    if (json_object_is_type(value, json_type_string)) {
        const std::string word = json_object_get_string(value);
        if (word == "string" || word == "number") {
            out = word == "string" ? 1 : 2;
            return true;
        }
        c.Error(at, "a type is \"string\", \"number\" or a number");
        return false;
    }
    int64_t number = 0;
    if (!JsonInteger(c, value, at, 0, UINT32_MAX, number))
        return false;
    out = static_cast<uint32_t>(number);
    return true;
}

// Reads an optional text. A missing key leaves out as it was, so a caller can put a default there
// beforehand.
void Word(MkGameContext& c, json_object* item, const std::string& at, const char* key, std::string& out)
{
    if (json_object* value = JsonGet(item, key))
        JsonText(c, value, at + "." + key, out);
}

// Reads an optional integer into a field of whatever type it has. The limits must fit that type,
// since the cast after the range check would silently cut a larger value.
template <typename T>
void Number(MkGameContext& c, json_object* item, const std::string& at, const char* key, T& out, int64_t low,
            int64_t high)
{
    int64_t number = 0;
    if (json_object* value = JsonGet(item, key);
        value != nullptr && JsonInteger(c, value, at + "." + key, low, high, number))
        out = static_cast<T>(number);
}

ExtensionFunctionEntry ReadFunction(MkGameContext& c, json_object* item, const std::string& at)
{
    ExtensionFunctionEntry function;
    Word(c, item, at, "name", function.name);
    // The name has to be read before this copy, and "externalName" after it: a function that gives
    // only "name" is then looked up in the library under that same name, while an explicit
    // external name replaces it.
    function.externalName = function.name;
    Word(c, item, at, "externalName", function.externalName);
    Number(c, item, at, "id", function.id, INT32_MIN, INT32_MAX);
    Number(c, item, at, "kind", function.kind, 0, UINT32_MAX);
    // The return type accepts the same words as an argument: "string" stores 1 and "number" stores
    // 2.
    if (json_object* value = JsonGet(item, "returns"))
        TypeWord(c, value, at + ".returns", function.returnType);
    size_t count = 0;
    if (json_object* arguments = JsonGet(item, "arguments");
        arguments != nullptr && JsonArray(c, arguments, at + ".arguments", count))
        for (size_t k = 0; k < count; ++k) {
            // Starts as a number (2) and is pushed even when the element is refused, so the count
            // and positions of the arguments match the array. For example ["string", "number"]
            // becomes 1, 2.
            uint32_t type = 2;
            TypeWord(c, json_object_array_get_idx(arguments, k), JsonElement(at + ".arguments", k), type);
            function.argumentTypes.push_back(type);
        }
    return function;
}

// Reads one library with its functions. Missing texts and a missing "functions" array leave the
// entry's defaults, so a file without functions is accepted.
ExtensionFileEntry ReadFile(MkGameContext& c, json_object* item, const std::string& at)
{
    ExtensionFileEntry file;
    Word(c, item, at, "name", file.fileName);
    Word(c, item, at, "init", file.initFunction);
    Word(c, item, at, "final", file.finalFunction);
    Number(c, item, at, "kind", file.kind, 0, UINT32_MAX);
    size_t count = 0;
    if (json_object* functions = JsonGet(item, "functions");
        functions != nullptr && JsonArray(c, functions, at + ".functions", count))
        JsonEachObject(c, functions, at + ".functions", count,
                       {"name", "externalName", "id", "kind", "returns", "arguments"},
                       [&](json_object* function, const std::string& where) {
                           // Functions keep the order in which they are written.
                           file.functions.push_back(ReadFunction(c, function, where));
                       });
    return file;
}

ExtensionOptionEntry ReadOption(MkGameContext& c, json_object* item, const std::string& at)
{
    ExtensionOptionEntry option;
    Word(c, item, at, "name", option.name);
    Word(c, item, at, "value", option.value);
    if (json_object* kind = JsonGet(item, "kind")) {
        // The position in this array is the stored kind, so "boolean" is 0, "number" 1 and
        // "string" 2. These differ from the codes of TypeWord, where "string" is 1 and "number" is
        // 2; the two must not be merged.
        const char* const words[] = {"boolean", "number", "string"};
        bool named = false;
        if (json_object_is_type(kind, json_type_string))
            for (uint32_t k = 0; k < 3; ++k)
                if (std::string(json_object_get_string(kind)) == words[k]) {
                    option.kind = k;
                    named = true;
                }
        // Numbers come here, and so does a word outside the list, which is then handled by the
        // integer reader. A recognised word must skip this, because its value is a string and not
        // an integer.
        if (!named)
            Number(c, item, at, "kind", option.kind, 0, UINT32_MAX);
    }
    return option;
}
} // namespace

void MkGameReadExtensions(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.extensions, [&](json_object* item, const std::string& at) {
        // An item that fails the check of its shape and keys is dropped before anything is read
        // from it.
        if (!JsonCheckObject(c, item, at, {"name", "tag", "extra", "files", "options"}))
            return;
        // The package is assembled locally from the inside out: functions into files, then files
        // and options into the package.
        ExtensionPackageEntry package;
        Word(c, item, at, "name", package.name);
        Word(c, item, at, "tag", package.tag);
        Word(c, item, at, "extra", package.extra);
        size_t count = 0;
        if (json_object* files = JsonGet(item, "files"); files != nullptr && JsonArray(c, files, at + ".files", count))
            JsonEachObject(c, files, at + ".files", count, {"name", "kind", "init", "final", "functions"},
                           [&](json_object* file, const std::string& where) {
                               package.files.push_back(ReadFile(c, file, where));
                           });
        // Reuses count, which JsonArray sets anew for this array; the files have been read by now.
        if (json_object* options = JsonGet(item, "options");
            options != nullptr && JsonArray(c, options, at + ".options", count))
            JsonEachObject(c, options, at + ".options", count, {"name", "value", "kind"},
                           [&](json_object* option, const std::string& where) {
                               package.options.push_back(ReadOption(c, option, where));
                           });
        // The package is stored even when some of its fields reported errors, since the readers
        // above report and carry on.
        c.extensions.push_back(std::move(package));
    });
}
