// The script built-ins: scripts and built-ins called by function number, and their names.
// Function numbers below 100000 name built-ins by registry position; from 100000 up, scripts.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/Script/Script_Perform.h"

#include <cstdint>
#include <vector>

namespace {
// Calls scripts and built-ins through one kind of function number and turns such numbers into
// names. A number that is a valid registry position goes to Function_CallBuiltin; any other,
// negative ones included, goes to PerformScript, which reports an error if no script matches.
// script_execute takes its arguments from the call itself, script_execute_ext from a slice of an
// array. The two paths differ in who releases the argument copies: a script run does it itself,
// while for a built-in the caller does.
bool IsBuiltinNumber(int32_t number)
{
    return static_cast<uint32_t>(number) < static_cast<uint32_t>(FUNCTION_SCRIPT_BASE) &&
           number < g_BuiltinFunctions.count;
}

// Runs the script of function number `number` with counted copies of the arguments (the script
// run releases them) and moves its return value into the result.
void PerformScript(int32_t number, RValue* result, CInstance* self, CInstance* other, int32_t count,
                   const RValue* args)
{
    // Function number 100003 is script 3. A number below the base that is no built-in turns
    // negative here.
    const int32_t script = number - FUNCTION_SCRIPT_BASE;
    if (!Script_Exists(script)) {
        KKError("Trying to execute non-existing script.");
        return;
    }
    std::vector<RValue> copies(static_cast<size_t>(count), RValue{{0}, 0, KIND_UNDEFINED});
    for (int32_t i = 0; i < count; ++i)
        RValue_Copy(&copies[size_t(i)], &args[i]);
    // The block points into the storage of the vector, which therefore must not be resized while
    // the script runs.
    ScriptArgumentBlock block{count, copies.data()};
    RValue returned{{0}, 0, KIND_UNDEFINED};
    // A false return means the copies have not been released, so it is done here. After a
    // successful run, doing it again would release them twice.
    if (!Script_Perform(script, self, other, count, &returned, &block))
        for (RValue& copy : copies)
            RValue_SetUndefined(&copy);
    // The old result is released first, and then the value is taken over bit by bit. `returned`
    // must not be released afterwards, since the result now holds its contents.
    RValue_SetUndefined(result);
    *result = returned;
}

void F_ScriptExecute(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    const int32_t number = KKGetInt32(args, 0);
    // Argument 0 is the function number, so a call with four arguments passes three on, starting
    // at args + 1.
    const int32_t count = argc > 1 ? argc - 1 : 0;
    if (IsBuiltinNumber(number))
        Function_CallBuiltin(number, result, self, other, count, args + 1);
    else
        PerformScript(number, result, self, other, count, args + 1);
}

void F_ScriptExecuteExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* array =
        argc >= 2 && RValue_Kind(args[1]) == KIND_ARRAY ? args[1].pArray : nullptr;
    // Without an array the length is 0, so a nonzero offset is reported as out of range before the
    // missing array is.
    int32_t length = array != nullptr ? array->GetLength() : 0;
    int32_t offset = 0;
    if (argc >= 3) {
        offset = KKGetInt32(args, 2);
        if (offset < 0 || offset > length) {
            KKError("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        // From here the length counts the items after the offset. With 5 items, offset 2 and limit
        // 2, it goes from 5 to 3 to 2, and items 2 and 3 are passed.
        length -= offset;
    }
    if (argc >= 4) {
        const int32_t limit = KKGetInt32(args, 3);
        // The limit can only shorten the slice. A negative one is raised to 0 further down.
        if (limit < length)
            length = limit;
    }
    if (array == nullptr) {
        KKError("script_execute_ext : argument 2 is not an array");
        return;
    }
    if (length < 0)
        length = 0;
    const int32_t number = KKGetInt32(args, 0);
    if (!IsBuiltinNumber(number)) {
        // PerformScript makes its own copies, so it can be given the array's items directly. For
        // an empty slice a null pointer is passed, because the offset may then equal the array's
        // length.
        PerformScript(number, result, self, other, length, length > 0 ? array->GetItem(offset) : nullptr);
        return;
    }
    std::vector<RValue> block(static_cast<size_t>(length), RValue{{0}, 0, KIND_UNDEFINED});
    for (int32_t i = 0; i < length; ++i)
        RValue_Copy(&block[size_t(i)], array->GetItem(offset + i));
    Function_CallBuiltin(number, result, self, other, length, block.data());
    // The block belongs to this function, so its copies are released once the built-in has
    // returned.
    for (RValue& value : block)
        RValue_SetUndefined(&value);
}

void F_ScriptExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Script_Exists(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (RValue_Kind(args[0]) == KIND_OBJECT && JS_IsCallable(&args[0])) {
        auto* function = static_cast<CScriptRef*>(args[0].pObj);
        // The name is looked up on first use and kept in the function object. It is the script's
        // own string, not a copy.
        if (function->m_pName == nullptr && function->m_pNativeFunction != nullptr)
            if (const CScript* script = Script_FindByFunction(function->m_pNativeFunction))
                function->m_pName = script->m_pName;
        if (function->m_pName != nullptr)
            KKSetString(result, function->m_pName);
        return;
    }
    const int32_t number = KKGetInt32(args, 0);
    // Negative numbers are ruled out first so that they cannot index the records. What remains at
    // the end are numbers past the last built-in but below the script base.
    if (number < 0)
        KKSetString(result, "<undefined>");
    else if (number >= FUNCTION_SCRIPT_BASE)
        KKSetString(result, Script_GetName(number));
    else if (number < g_BuiltinFunctions.count)
        KKSetString(result, g_BuiltinFunctions.records[number].name);
    else
        KKSetString(result, "<unknown>");
}
} // namespace

// The two execute built-ins accept a varying number of arguments and rely on argc; the other two
// take exactly one.
void InitScriptFunctions()
{
    Function_Add("script_execute", F_ScriptExecute, FUNCTION_ANY_ARGS);
    Function_Add("script_execute_ext", F_ScriptExecuteExt, FUNCTION_ANY_ARGS);
    Function_Add("script_exists", F_ScriptExists, 1);
    Function_Add("script_get_name", F_ScriptGetName, 1);
}
