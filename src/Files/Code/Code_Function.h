#pragma once
// The function registry: every built-in that compiled code can call by number, the id space
// shared by built-ins, scripts and extension functions, and the built-in calling convention.

#include <cstdint>

struct RValue;
class CInstance;

// Every built-in: (result, self, other, argument count, arguments). The caller has set the
// result to undefined; the built-in overwrites it to return a value. The arguments belong to
// the caller and are read through the argument getters, never released.
using BuiltinFunction = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// A built-in's quick entry, which the fast loop calls without the call's context, profiler scope
// and error record: for the arguments it takes, it does what the built-in does, and it makes no
// object, passes no write barrier and raises no error; for any others it returns false and does
// nothing, and the built-in itself runs. Arguments as the built-in gets them; the result undefined.
using BuiltinQuick = bool (*)(RValue* result, RValue* args, int32_t argc);
// A quick entry for a call of two number arguments, handed their numbers (first, second as
// pushed: args[0] is `first`). It keeps the quick entry's rules and also uses no scratch memory.
using BuiltinQuickNumbers = bool (*)(RValue* result, double first, double second);

constexpr int32_t FUNCTION_NAME_SIZE = 64;
// First ids of the scripts and of the extension functions; -1 is no function.
constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;
// Argument count of a function that takes any number of arguments.
constexpr int32_t FUNCTION_ANY_ARGS = -1;
// Argument count answered for an id that names no function.
constexpr int32_t FUNCTION_NO_ARGS_INFO = -100;

struct FunctionRecord {
    char name[FUNCTION_NAME_SIZE]; // NUL-terminated, at most 63 characters
    BuiltinFunction function;
    int32_t argumentCount; // -1 = any number
    int32_t reserved;      // always -1
};
static_assert(sizeof(FunctionRecord) == 80, "records are laid out back to back");

// The registry: records in registration order; a record's position is its built-in's id.
struct BuiltinFunctionTable {
    FunctionRecord* records;
    int32_t count;
    int32_t capacity;
    BuiltinQuick* quick;               // beside the records, by id; null where a built-in has no quick entry
    BuiltinQuickNumbers* quickNumbers; // the same for the entries of two numbers
};

extern BuiltinFunctionTable g_BuiltinFunctions;
// The record of the built-in being called; null outside calls. Error texts name it.
extern const FunctionRecord* g_pCurrentFunction;

// Every built-in is registered in src/Files/Function/, in one file per area (Function_<Area>.cpp)
// that includes the header of the area that implements it; no other folder registers built-ins.
// Appends a record (no duplicate check); the flag is not read. A name longer than 63
// characters is cut to 63 so that it fits the record.
void Function_Add(const char* name, BuiltinFunction function, int32_t argumentCount, bool flag = false);
// Id of a name: a script of that name first, then an extension function, then the lowest
// built-in of that name. False with id -1 for a null or empty name or when nothing matches.
bool Function_Find(const char* name, int32_t* id);
// Outputs of a built-in id (null outputs are skipped); any other id leaves them untouched.
void Function_Get(int32_t id, const char** name, BuiltinFunction* function, int32_t* argumentCount);
// Argument count of any callable id: extension functions by their own table, -1 for scripts,
// the record's count for built-ins, -100 otherwise.
int32_t Function_GetArgCount(int32_t id);
// Gives the lowest record of that name a new function; its id stays.
void Function_Replace(const char* name, BuiltinFunction function);
// Gives every record of that function the quick entry; a record that gets another function
// (Function_Replace) loses it.
void Function_SetQuick(BuiltinFunction function, BuiltinQuick quick);
// The same for the entry of two numbers.
void Function_SetQuickNumbers(BuiltinFunction function, BuiltinQuickNumbers quick);
// The quick entry of built-in id; null for none and for any other id.
inline BuiltinQuick Function_Quick(int32_t id)
{
    return uint32_t(id) < uint32_t(g_BuiltinFunctions.count) ? g_BuiltinFunctions.quick[id] : nullptr;
}
inline BuiltinQuickNumbers Function_QuickNumbers(int32_t id)
{
    return uint32_t(id) < uint32_t(g_BuiltinFunctions.count) ? g_BuiltinFunctions.quickNumbers[id] : nullptr;
}
// The built-ins the game's code names (calls, or takes as a value), noted as the game is loaded:
// features that cost every frame are left out for games that can never reach them.
void Function_NoteNamed(const char* name);
bool Function_WasNamed(const char* name);
void Function_ForgetNamed();
// Frees the registry (shutdown).
void Function_Free();

// Calls built-in id with the calling convention: the result is made undefined (it must hold no
// reference), the current-record pointer names the record during the call and is restored
// after. False, with the result undefined and nothing called, when id is not a built-in.
bool Function_CallBuiltin(int32_t id, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Runs a built-in's function with a list of at least `count` values (its registered count;
// FUNCTION_ANY_ARGS for none): a shorter list is copied and padded with undefined values, so a
// function never reads past its caller's arguments. argc stays the real count for optional
// arguments; what the function leaves in the real arguments goes back to the caller's list.
void Function_CallPadded(BuiltinFunction function, int32_t count, RValue* result, CInstance* self, CInstance* other,
                         int32_t argc, RValue* args);
inline void Function_Invoke(BuiltinFunction function, int32_t count, RValue* result, CInstance* self, CInstance* other,
                            int32_t argc, RValue* args)
{
    if (argc < count) [[unlikely]]
        Function_CallPadded(function, count, result, self, other, argc, args);
    else
        function(result, self, other, argc, args);
}

// Body of "asset_get_index": the result becomes the number of the asset's index, -1 when no
// asset has that name; true when one was found.
bool Asset_GetIndexByName(const char* name, RValue* result);
