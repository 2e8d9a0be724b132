// json_*: ds_maps to JSON text and back (json_encode, json_decode), and any value (json_stringify,
// json_parse).
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/IO/IO_Json.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <string>

namespace {
// Takes over the text and releases it, so a caller must not use it afterwards. The result is set
// before the release, and null becomes the empty text.
void SetTextAndFree(RValue* result, char* text)
{
    KKSetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

void F_JsonEncode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Starts as null, so if no text is stored for the id the game receives the empty string.
    char* text = nullptr;
    DsMap_WriteJsonString(KKGetInt32(args, 0), &text);
    SetTextAndFree(result, text);
}

// A number becomes the text of it with two decimals under "default", in a text as long as the
// number needs.
void F_JsonDecode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RValue& argument = args[0];
    const uint32_t kind = RValue_Kind(argument);
    if (kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL) {
        const double value = KKGetReal(args, 0);
        // The first call measures and the second writes: 3.14159 measures 4 and becomes "3.14",
        // while 5 becomes "5.00".
        std::string text(static_cast<size_t>(std::snprintf(nullptr, 0, "%.2f", value)), '\0');
        std::snprintf(text.data(), text.size() + 1, "%.2f", value);
        RValue_SetNumber(result, Json_DecodeText(text.c_str()));
        return;
    }
    // A string value may carry no text at all; it is answered with -1 before the decoder is
    // reached.
    if (kind == KIND_STRING && (argument.pRefString == nullptr || argument.pRefString->m_pText == nullptr)) {
        RValue_SetNumber(result, -1);
        return;
    }
    RValue_SetNumber(result, Json_DecodeText(KKGetString(args, 0)));
}

void F_JsonStringify(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Tested before args[0] is touched, since without arguments there is no such entry.
    if (argc < 1) {
        KKError("json_stringify expects a parameter");
        return;
    }
    SetTextAndFree(result, Json_ValueToText(&args[0]));
}

void F_JsonParse(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RValue& argument = args[0];
    if (RValue_Kind(argument) != KIND_STRING) {
        KKError("json_parse : expects a string argument");
        return;
    }
    // A string without text is no parse error: the function ends quietly and the result stays as
    // it came in.
    if (argument.pRefString == nullptr || argument.pRefString->m_pText == nullptr)
        return;
    // Parsed into a local value, so a failed parse leaves the result untouched. After the copy the
    // local value has to be freed, or what it holds would leak.
    RValue value{};
    if (!Json_TextToValue(&value, argument.pRefString->m_pText)) {
        KKError("JSON parse error");
        return;
    }
    RValue_Copy(result, &value);
    RValue_Free(&value);
}
} // namespace

void InitFileJsonFunctions()
{
    Function_Add("json_encode", F_JsonEncode, 1);
    Function_Add("json_decode", F_JsonDecode, 1);
    Function_Add("json_stringify", F_JsonStringify, 1);
    Function_Add("json_parse", F_JsonParse, 1);
}
