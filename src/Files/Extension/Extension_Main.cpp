/*
 * Holds the loaded packages and answers questions about them, and builds the tables through which
 * their native functions are called. The chunk loader fills g_ExtensionPackages, Extension_Prepare
 * then turns each library function into a native definition and records its index under the
 * function's id, and the initialisers and finalisers run on top of those tables. The order load,
 * prepare, run therefore has to be kept, and a new load needs a new prepare before ids are used
 * again. Lookups by name and option queries read the packages directly and need only the load.
 */
#include "Files/Extension/Extension_Main.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Extension/Extension_Call.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Extension/Extension_RunnerInterface.h"
#include "Files/Extension/Support_DLLM.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/Script/Script_Perform.h"
#include "Platform/Random.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;
const char* const EXTENSION_RESERVED_TAG = "zorvane";

// Gives the package a placeholder tag. The buffer suffices for any 32-bit value: "temp", ten
// digits and the terminator take 15 of the 16 bytes.
CExtensionPackage::CExtensionPackage()
{
    char text[16];
    std::snprintf(text, sizeof text, "temp%u", Random_Int(999));
    tag = text;
}

namespace {
// The per-id call tables, rebuilt by every set-up.
int32_t s_highestId = 0;
std::vector<int32_t> s_kinds;
std::vector<int32_t> s_dllIndices;

// The names of the Itanium-mangled initialisation export, void/bool/double
// KKExtensionInitialise(const KKRunnerInterface*, unsigned long long): the result is not part of the
// mangled name, so one name serves all three forms.
constexpr const char* kInitialiseExport = "_Z21KKExtensionInitialisePK17KKRunnerInterfacey";

bool Reserved(const CExtensionPackage& package)
{
    return package.tag == EXTENSION_RESERVED_TAG;
}

// Returns null both for an index out of range and for an empty chunk entry, so callers treat the
// two alike.
const CExtensionPackage* Package(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= g_ExtensionPackages.size())
        return nullptr;
    return g_ExtensionPackages[static_cast<size_t>(index)].get();
}

// The typed value of an option.
bool OptionValue(const CExtensionOption& option, RValue* result)
{
    // For an unknown kind the result is left as it was and the return is false.
    switch (option.kind) {
    case 0:
        RValue_SetUndefined(result);
        // The comparison is exact: "True" gives 1, while "true" and "1" give 0.
        result->val = option.value == "True" ? 1.0 : 0.0;
        result->kind = KIND_BOOL;
        return true;
    case 1:
        // The text is parsed in single precision and then widened, so "0.1" becomes about
        // 0.100000001 and not the nearest double. Text that is not a number gives 0.
        RValue_SetNumber(result, static_cast<double>(std::strtof(option.value.c_str(), nullptr)));
        return true;
    case 2:
        KKCreateString(result, option.value.c_str());
        return true;
    default:
        return false;
    }
}

// The first option of a name wins when there are duplicates. A null name matches nothing.
const CExtensionOption* FindOption(const CExtensionPackage& package, const char* name)
{
    for (const auto& option : package.options)
        if (name != nullptr && option->name == name)
            return option.get();
    return nullptr;
}

// A library file rather than a script file: the text after the last '.' does not begin with "zvl".
bool IsLibraryFile(const std::string& fileName)
{
    // "a.zvl" and "a.zvlx" count as script files; "a.dll", "a.ZVL" and a name without a dot count
    // as libraries. For a name ending in a dot the comparison starts at the end of the string,
    // which compare allows.
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || fileName.compare(dot + 1, 3, "zvl") != 0;
}

// Runs the initialisation or finalisation function of one file on instance.
bool RunFileFunction(const CExtensionPackage& package, const std::string& name, CInstance* instance,
                     const char* missingFormat)
{
    // A script takes precedence over an extension function of the same name. The package is
    // searched only when no script is found.
    const int32_t script = Script_FindName(name.c_str());
    if (script >= 0) {
        RValue result{};
        RValue_SetNumber(&result, 0.0);
        const bool ran = Script_Perform(script, instance, instance, 0, &result, nullptr);
        RValue_Free(&result);
        if (!ran)
            KKError("The script %s could not be run", name.c_str());
        return ran;
    }
    for (const auto& file : package.files)
        for (const auto& function : file->functions) {
            if (function->name != name)
                continue;
            const int32_t id = function->id;
            // s_highestId leaves out reserved packages, whose functions can have larger ids, so
            // the id is tested before it indexes the tables. The tables must have been built by
            // Extension_Prepare, as they are empty before that.
            if (id >= 0 && id <= s_highestId && s_kinds[static_cast<size_t>(id)] == 0) {
                RValue result{};
                RValue_SetNumber(&result, 0.0);
                Extension_CallFunction(instance, instance, s_dllIndices[static_cast<size_t>(id)], 0, nullptr, &result);
                RValue_Free(&result);
            }
            // Finding the name is enough for success: a function that is not callable is skipped
            // without an error, and the native result is dropped.
            return true;
        }
    char message[1024];
    std::snprintf(message, sizeof message, missingFormat, name.c_str());
    // The finished message goes through "%s" so that a percent sign in the function name is not
    // taken as a format.
    KKError("%s", message);
    return false;
}

bool RunFileFunctions(bool initialise)
{
    for (const auto& package : g_ExtensionPackages) {
        if (!package)
            continue;
        for (const auto& file : package->files) {
            const std::string& name = initialise ? file->initFunction : file->finalFunction;
            if (name.empty())
                continue;
            // Each function runs on a temporary instance of its own, which is deleted before the
            // result is tested, so a failing run does not leave it behind.
            CInstance* instance = new CInstance(0.0f, 0.0f, 0, initialise ? g_InternalObjectIndex : 0, false);
            const bool ran = RunFileFunction(*package, name, instance,
                                             initialise ? "Could not locate initialization function %s"
                                                        : "Could not locate finalization function %s");
            delete instance;
            if (!ran)
                return false;
        }
    }
    return true;
}
} // namespace

// The loader refuses negative ids, so the first function of the name is the one.
int32_t Extension_FindFunctionId(const char* name)
{
    if (name == nullptr)
        return -1;
    for (const auto& package : g_ExtensionPackages) {
        if (!package)
            continue;
        for (const auto& file : package->files)
            for (const auto& function : file->functions)
                if (function->name == name)
                    return function->id;
    }
    return -1;
}

int32_t Extension_GetFunctionArgCount(int32_t id)
{
    // Looks at the first function with the id in each package. A negative count is only remembered
    // and the search goes on: with -1 in one package and 2 in a later one the answer is 2, and
    // with no later match it is -1.
    int32_t found = -100;
    for (const auto& package : g_ExtensionPackages) {
        if (!package)
            continue;
        const CExtensionFunction* first = nullptr;
        for (const auto& file : package->files)
            for (const auto& function : file->functions)
                if (first == nullptr && function->id == id)
                    first = function.get();
        if (first == nullptr)
            continue;
        if (first->argumentCount >= 0)
            return first->argumentCount;
        found = first->argumentCount;
    }
    return found;
}

int32_t Extension_FindByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < g_ExtensionPackages.size(); ++i)
        if (g_ExtensionPackages[i] && g_ExtensionPackages[i]->name == name)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t Extension_GetOptionCount(int32_t index)
{
    const CExtensionPackage* package = Package(index);
    return package != nullptr ? static_cast<int32_t>(package->options.size()) : -1;
}

void Extension_GetOptionNames(int32_t index, RValue* result)
{
    // A bad index returns without touching the result, so the caller has to set it to undefined
    // beforehand. The same holds for the two functions below.
    const CExtensionPackage* package = Package(index);
    if (package == nullptr)
        return;
    RefDynamicArrayOfRValue* names = CreateArray();
    RValue_SetUndefined(result);
    result->pArray = names;
    result->kind = KIND_ARRAY;
    for (size_t i = 0; i < package->options.size(); ++i)
        if (RValue* item = names->ItemForWrite(static_cast<int32_t>(i)))
            KKSetString(item, package->options[i]->name.c_str());
}

void Extension_GetOptions(int32_t index, RValue* result)
{
    const CExtensionPackage* package = Package(index);
    if (package == nullptr)
        return;
    KKCreateStruct(result);
    for (const auto& option : package->options) {
        // Duplicate names are skipped, so the struct agrees with Extension_GetOptionValue, where
        // the first option of a name counts.
        if (result->pObj->HasProperty(option->name.c_str()))
            continue;
        RValue value{};
        // An option of unknown kind is still added, with the value undefined.
        value.kind = KIND_UNDEFINED;
        OptionValue(*FindOption(*package, option->name.c_str()), &value);
        result->pObj->Add(option->name.c_str(), &value, 0);
        RValue_Free(&value);
    }
}

void Extension_GetOptionValue(int32_t index, const char* name, RValue* result)
{
    const CExtensionPackage* package = Package(index);
    if (package == nullptr)
        return;
    if (const CExtensionOption* option = FindOption(*package, name))
        OptionValue(*option, result);
}

bool Extension_Prepare()
{
    s_highestId = 0;
    // Functions of script files count here too. They make the tables larger but keep the kind -1,
    // since the loop below defines only library files.
    for (const auto& package : g_ExtensionPackages)
        if (package && !Reserved(*package))
            for (const auto& file : package->files)
                for (const auto& function : file->functions)
                    s_highestId = std::max(s_highestId, function->id);
    // One entry more than the highest id, so that this id is itself a valid index: ids 3 and 7
    // give eight entries. The loader's limit on ids bounds the size.
    s_kinds.assign(static_cast<size_t>(s_highestId) + 1, -1);
    s_dllIndices.assign(static_cast<size_t>(s_highestId) + 1, -1);
    for (const auto& package : g_ExtensionPackages) {
        if (!package || Reserved(*package))
            continue;
        for (const auto& file : package->files) {
            if (!IsLibraryFile(file->fileName))
                continue;
            for (const auto& function : file->functions) {
                function->package = package.get();
                int32_t kinds[EXTENSION_MAX_ARGUMENTS];
                // The definition knows only text (1) and number (0), so type 1 becomes 1 and all
                // others, such as 2, become 0.
                for (int32_t k = 0; k < EXTENSION_MAX_ARGUMENTS; ++k)
                    kinds[k] = function->argumentTypes[static_cast<size_t>(k)] == EXTENSION_TYPE_STRING ? 1 : 0;
                const int32_t index =
                    DLL_Define(file->fileName.c_str(), function->externalName.c_str(), 0, function->argumentCount,
                               kinds, function->returnType == EXTENSION_TYPE_STRING);
                // When two functions share an id, the later one replaces the earlier. The kind
                // becomes 0 whatever index came back; for a bad index the call itself yields the
                // number 0.
                s_dllIndices[static_cast<size_t>(function->id)] = index;
                s_kinds[static_cast<size_t>(function->id)] = 0;
            }
            // Looked up once per library file, after its functions are defined. A library without
            // this export simply receives no interface.
            const int32_t initialise = DLL_Define(file->fileName.c_str(), kInitialiseExport, 0, 0, nullptr, false);
            if (initialise >= 0)
                Extension_HandRunnerInterface(DLL_GetFunction(initialise));
        }
    }
    return true;
}

bool Extension_RunInitialisers()
{
    return RunFileFunctions(true);
}

bool Extension_RunFinalisers()
{
    return RunFileFunctions(false);
}

int32_t Extension_HighestId()
{
    return s_highestId;
}

int32_t Extension_FunctionKind(int32_t id)
{
    // Tested against the table size and not against s_highestId: before the first set-up the
    // highest id is already 0 while the tables are empty, and id 0 must then give -1.
    return id >= 0 && static_cast<size_t>(id) < s_kinds.size() ? s_kinds[static_cast<size_t>(id)] : -1;
}

int32_t Extension_FunctionDllIndex(int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < s_dllIndices.size() ? s_dllIndices[static_cast<size_t>(id)] : -1;
}
