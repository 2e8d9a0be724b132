/*
 * Turns a call made with interpreter values into a native call. The id form finds the definition
 * index in the per-id tables and passes it to the index form, which sorts the arguments into
 * numbers and texts, picks a thunk by the argument count and converts the native result back. The
 * set-up must have filled the tables first; until then no id is callable.
 */
#include "Files/Extension/Extension_Call.h"

#include "Files/Base/StartFlags.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Extension/Extension_Thunks.h"
#include "Files/Extension/Support_DLLM.h"

namespace {
using BuiltinEntry = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

bool IsNumberKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}
} // namespace

int32_t Extension_CallById(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result)
{
    if (id < 0 || id > Extension_HighestId() || Extension_FunctionKind(id) != 0)
        return 0;
    Extension_CallFunction(self, other, Extension_FunctionDllIndex(id), argc, args, result);
    return 1;
}

void Extension_CallFunction(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args,
                            RValue* result)
{
    RValue_Free(result);
    RValue_SetNumber(result, 0.0);
    const DLL_RFunction* record = DLL_GetFunction(index);
    if (record == nullptr || record->module == nullptr || record->entryPoint == nullptr)
        return;
    if (record->lookupKind == DLL_LOOKUP_BUILTIN) {
        reinterpret_cast<BuiltinEntry>(record->entryPoint)(result, self, other, argc, args);
        return;
    }
    if (argc != record->argumentCount)
        return;
    // Both arrays start zeroed, so an argument of any other kind, or a string without text,
    // arrives as 0 and a null text. The arguments 5 and "ab" give numbers {5, 0} and texts {null,
    // "ab"}.
    double numbers[DLL_MAX_ARGUMENTS] = {};
    const char* texts[DLL_MAX_ARGUMENTS] = {};
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t kind = RValue_Kind(args[i]);
        if (IsNumberKind(kind))
            numbers[i] = KKGetReal(args, i);
        else if (kind == KIND_PTR)
            texts[i] = static_cast<const char*>(args[i].ptr);
        else if (kind == KIND_STRING && args[i].pRefString != nullptr)
            texts[i] = args[i].pRefString->m_pText;
    }
    if (g_ExtensionTrace)
        return;
    NativeResult native;
    // Up to four arguments can mix numbers and texts, told apart by argumentKinds. From five on
    // only the numbers are handed over.
    const bool called = argc <= 4 ? DLL_CallThunk4(record->entryPoint, argc, record->argumentKinds,
                                                   record->returnsString, numbers, texts, &native)
                                  : DLL_CallThunk16(record->entryPoint, argc, record->returnsString, numbers, &native);
    if (!called)
        return;
    if (!record->returnsString) {
        RValue_SetNumber(result, native.number);
        return;
    }
    // The library keeps its text; a null text gives a string without text.
    KKSetString(result, native.text);
}
