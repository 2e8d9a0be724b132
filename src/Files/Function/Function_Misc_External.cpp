// The Misc family's extension built-ins: the options of the game's extension packages, and
// functions of native libraries defined, called and freed at run time.

#include "Files/Function/Function_Misc_Family.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Extension/Extension_Call.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Extension/Support_DLLM.h"

namespace {
// Also the size of the flag array in F_ExternalDefine, so the count has to be checked against it
// before the array is filled. The error text there repeats the number.
constexpr int32_t kMaxExternalArguments = 16;
constexpr int32_t kMaxStringArguments = 4;
// Library, function, call type, result type and argument count come before the list of argument
// types.
constexpr int32_t kDefineFixedArguments = 5;
constexpr int32_t kTypeString = 1;

// Answer of PackageArgument when the argument count is wrong.
constexpr int32_t kWrongArgumentCount = -2;

// The package named by the first argument (-1 when there is none); kWrongArgumentCount, after the
// error, when the call did not pass exactly the arguments the query takes.
int32_t PackageArgument(int32_t argc, RValue* args, int32_t wanted, const char* countError)
{
    // The count is tested before any argument is read, so a short call can't reach past the end of
    // args.
    if (argc != wanted) {
        KKError("%s", countError);
        // Distinct from -1, which means a well-formed call that named an unknown package. Both are
        // negative, so callers that need a package can simply test for >= 0.
        return kWrongArgumentCount;
    }
    return Extension_FindByName(KKGetString(args, 0));
}

void F_ExtensionExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_exists() - requires one argument to be passed in");
    // A wrong count leaves result untouched, whereas an unknown package goes on and answers 0.
    if (package == kWrongArgumentCount)
        return;
    RValue_SetNumber(result, package >= 0 ? 1.0 : 0.0);
}

// Answers a 64-bit integer and not the usual real number, which is why value and kind are set by
// hand. A negative count leaves result as it was.
void F_ExtensionGetOptionCount(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_get_option_count() - requires one argument to be passed in");
    if (package == kWrongArgumentCount)
        return;
    const int32_t count = Extension_GetOptionCount(package);
    if (count < 0)
        return;
    result->v64 = count;
    result->kind = KIND_INT64;
}

void F_ExtensionGetOptionNames(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_get_option_names() - requires one argument to be passed in");
    // Covers both the unknown package (-1) and the wrong argument count (-2). In either case
    // result is not written here.
    if (package >= 0)
        Extension_GetOptionNames(package, result);
}

void F_ExtensionGetOptions(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t package =
        PackageArgument(argc, args, 1, "extension_get_options() - requires one argument to be passed in");
    if (package >= 0)
        Extension_GetOptions(package, result);
}

// The only query here that takes two arguments: the package name, then the option name. The lookup
// writes the value straight into result.
void F_ExtensionGetOptionValue(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t package =
        PackageArgument(argc, args, 2, "extension_get_option_value() - requires two arguments to be passed in");
    if (package >= 0)
        Extension_GetOptionValue(package, KKGetString(args, 1), result);
}

// Checks the script's description of a native function, turns its type numbers into string flags
// and registers it. The id it answers is what external_call expects as its first argument.
void F_ExternalDefine(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Set first, so that each early return below leaves -1 as the answer.
    RValue_SetNumber(result, -1.0);
    if (argc < kDefineFixedArguments) {
        KKError("Wrong number of arguments to external_define()");
        return;
    }
    const char* library = KKGetString(args, 0);
    const char* function = KKGetString(args, 1);
    const int32_t callType = KKGetInt32(args, 2);
    const int32_t resultType = KKGetInt32(args, 3);
    const int32_t count = KKGetInt32(args, 4);
    // The declared count must agree with the types actually passed: a function with two arguments
    // needs argc 7, five fixed values and two types. This also guarantees that the loop below
    // reads existing arguments.
    if (count < 0 || argc != count + kDefineFixedArguments) {
        KKError("Wrong number of arguments to external_define()");
        return;
    }
    // Must come before the loop, since stringArguments has room for 16 flags and no more.
    if (count > kMaxExternalArguments) {
        KKError("DLL functions can have at most 16 arguments");
        return;
    }
    int32_t stringArguments[kMaxExternalArguments] = {};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = KKGetInt32(args, kDefineFixedArguments + i);
        // Beyond four arguments each type has to be 0. With a count of 4 a string type passes;
        // with 5 the same type ends the definition before anything is registered.
        if (count > kMaxStringArguments && type != 0) {
            KKError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        // The library layer is given flags and not type numbers: 1 for a string, 0 for anything
        // else.
        stringArguments[i] = type == kTypeString ? 1 : 0;
    }
    const int32_t id = DLL_Define(library, function, callType, count, stringArguments, resultType == kTypeString);
    RValue_SetNumber(result, id);
    // The id is already in result, so a failed definition answers -1 as well as raising the error.
    if (id == -1)
        KKError("Error defining an external function.");
}

// Calls a function by the id external_define answered. A missing or negative id, such as that of a
// failed definition, quietly answers -1.
void F_ExternalCall(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    const int32_t id = argc >= 1 ? KKGetInt32(args, 0) : -1;
    if (id < 0) {
        RValue_SetNumber(result, -1.0);
        return;
    }
    // Skips the id, so the native function's own arguments start at index 0: a call with an id and
    // two values passes on two.
    Extension_CallFunction(self, other, id, argc - 1, args + 1, result);
}

void F_ExternalFree(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Freeing goes by library name and not by function id, so it concerns the library as a whole.
    const char* library = KKGetString(args, 0);
    if (library != nullptr)
        DLL_Free(library);
}
} // namespace

void InitMiscExternalFunctions()
{
    // external_define and external_call are registered with -1 because their argument counts vary.
    // Both test argc themselves.
    Function_Add("external_define", F_ExternalDefine, -1);
    Function_Add("external_call", F_ExternalCall, -1);
    Function_Add("external_free", F_ExternalFree, 1);
}

void InitMiscExtensionFunctions()
{
    Function_Add("extension_exists", F_ExtensionExists, 1);
    Function_Add("extension_get_options", F_ExtensionGetOptions, 1);
    Function_Add("extension_get_option_count", F_ExtensionGetOptionCount, 1);
    Function_Add("extension_get_option_names", F_ExtensionGetOptionNames, 1);
    Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2);
}
