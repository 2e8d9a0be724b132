// Feeds arbitrary bytes to the string, hashing and Base64 built-ins: a text (any bytes, so
// malformed UTF-8 too), a second text and two numbers taken from the input, passed to every row
// with the positions and counts they take. Run-time errors are only counted.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Scratch.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Kiko_Functions_Hash.h"
#include "Files/Runner/Runner_VMServices.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
void IgnoreError(const char*) {}

RValue Text(const std::string& text)
{
    RValue v{};
    v.kind = KIND_UNDEFINED;
    KKSetString(&v, text.c_str());
    return v;
}

RValue Number(double n)
{
    RValue v{};
    v.val = n;
    v.kind = KIND_NUMBER;
    return v;
}

void Call(const char* name, std::vector<RValue> args)
{
    int32_t id = -1;
    if (!Function_Find(name, &id))
        __builtin_trap();
    RValue result{};
    result.kind = KIND_UNDEFINED;
    Function_CallBuiltin(id, &result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    ScratchReset();
    RValue_Free(&result);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        KKError_SetHandler(IgnoreError);
        // As at start-up: a built-in's name is looked up among the scripts first, through a seam.
        Runner_InstallVMServices();
        InitMathFunctions();
        InitHashFunctions();
        return true;
    }();
    (void)ready;
    if (size < 8 || size > (1u << 16))
        return 0;
    int32_t first = 0;
    int32_t second = 0;
    std::memcpy(&first, data, 4);
    std::memcpy(&second, data + 4, 4);
    // The rest splits at its first 0xFF byte into the text and the second text.
    const std::string rest(reinterpret_cast<const char*>(data + 8), size - 8);
    const size_t split = rest.find('\xFF');
    RValue text = Text(rest.substr(0, split));
    RValue other = Text(split == std::string::npos ? "" : rest.substr(split + 1));
    const RValue a = Number(first);
    const RValue b = Number(second);

    for (const char* name :
         {"string_length", "string_byte_length", "ord", "string_lower", "string_upper", "string_letters",
          "string_digits", "string_lettersdigits", "string_hash_to_newline", "md5_string_utf8", "md5_string_unicode",
          "sha1_string_utf8", "sha1_string_unicode", "base64_encode", "base64_decode", "string", "real"})
        Call(name, {text});
    for (const char* name : {"string_char_at", "string_ord_at", "string_byte_at"})
        Call(name, {text, a});
    Call("string_repeat", {text, Number(first % 64)});
    for (const char* name : {"string_pos", "string_last_pos", "string_count"})
        Call(name, {other, text});
    for (const char* name : {"string_pos_ext", "string_last_pos_ext", "string_insert"})
        Call(name, {other, text, a});
    for (const char* name : {"string_copy", "string_delete", "string_set_byte_at"})
        Call(name, {text, a, b});
    Call("string_replace", {text, other, text});
    Call("string_replace_all", {text, other, other});
    Call("string_format", {a, Number(first & 0xFF), Number(second & 0x3F)});
    Call("chr", {a});
    Call("ansi_char", {a});
    RValue_Free(&text);
    RValue_Free(&other);
    return 0;
}
