/*
 * Keeps a process-wide table of native functions, where a record's position is its handle. A
 * definition passes the signature checks, has its library path resolved, takes the module from an
 * earlier record of that path or loads it, and then looks up the symbol. Loading tries several
 * file names and accepts only files inside the game's folder; one-off calls use the same loader
 * but leave no record. Freeing a library keeps its records in place so that other handles do not
 * shift, and only clearing the table removes them.
 */
#include "Files/Extension/Support_DLLM.h"

#include "Files/Base/Console.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Host/Os/FileLinks.h"
#include "Host/Os/Library.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {
// The largest argument count that may include texts, not a limit on the texts themselves; it
// matches the range of DLL_CallThunk4.
constexpr int32_t kMaxStringArguments = 4;
constexpr size_t kPathSize = 1024;
// Reported as the loader's error code, as the consoles have always shown it.
constexpr int32_t kModuleNotFound = 126;

// Records are held by pointer so that their addresses stay the same when the vector grows.
std::vector<std::unique_ptr<DLL_RFunction>> s_functions;

// The callbacks handed to a "RegisterCallbacks" export, with plain C signatures.
void CallbackQueueMapEvent(int32_t map, int32_t subtype)
{
    Async_QueueMapEvent(map, subtype);
}
void CallbackAddDouble(int32_t map, const char* key, double value)
{
    DsMapAddDouble(map, key, value);
}
void CallbackAddString(int32_t map, const char* key, const char* value)
{
    DsMapAddString(map, key, value);
}
using RegisterCallbacksFunc = void (*)(void*, void*, void*, void*);

// Expects a real path that is already resolved; the folder is resolved here, so both sides are
// compared without links. A folder that does not resolve contains nothing.
bool InsideFolder(const std::string& real, std::string folder)
{
    folder = host::RealPath(folder);
    if (folder.empty())
        return false;
    // Without the closing slash, "/games/app2/x.so" would count as inside "/games/app".
    if (folder.back() != '/')
        folder += '/';
    return real.compare(0, folder.size(), folder) == 0;
}

// The file with its links resolved when that lies in the game's folder and not in the save area;
// empty otherwise. The library is loaded from this path, never from the name as written, so a
// link swapped in after the check cannot point the load elsewhere.
std::string PathInGameFolder(const std::string& path)
{
    const std::string bundle = LoadSave_BundleDirectory();
    const std::string save = LoadSave_SaveDirectory();
    const std::string real = host::RealPath(path);
    // Being under the bundle is not enough, because the save area could itself lie below it. An
    // empty save directory skips that second test.
    const bool inside =
        !real.empty() && !bundle.empty() && InsideFolder(real, bundle) && (save.empty() || !InsideFolder(real, save));
    return inside ? real : std::string();
}

// The library's own name and, when that file is missing, its stem's Linux forms in the same folder.
std::vector<std::string> Candidates(const std::string& path)
{
    // For "ext/foo.dll" the list is that name, then ext/libfoo.so, ext/foo.so, ext/foo_x64.so and
    // ext/libfoo_x64.so.
    std::vector<std::string> names = {path};
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is searched in the file name alone, so one in a folder name does not cut the path. A
    // name without an extension gets no variants.
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return names;
    const std::string stem = file.substr(0, dot);
    for (const char* form : {"lib%s.so", "%s.so", "%s_x64.so", "lib%s_x64.so"}) {
        char variant[kPathSize];
        std::snprintf(variant, sizeof variant, form, stem.c_str());
        names.push_back(folder + variant);
    }
    return names;
}

// Loads the first candidate that exists in the game's folder; null, with the reason printed, when
// none loads.
void* LoadLibrary(const std::string& path)
{
    std::string reason = "no such library in the game's folder";
    // A candidate that lies outside the folder or fails to load does not end the search; the next
    // form is still tried.
    for (const std::string& candidate : Candidates(path)) {
        if (!LoadSave_FileExists(candidate.c_str()))
            continue;
        const std::string real = PathInGameFolder(candidate);
        if (real.empty()) {
            reason = "a native library is loaded only from the game's folder";
            continue;
        }
        if (void* module = host::LibraryLoad(real.c_str(), &reason))
            return module;
    }
    // The first line shows the same code whatever went wrong; the reason kept from the attempts
    // goes to the debug console.
    OutputConsole.Output("LoadLibraryW %s failed with error code %d\n", path.c_str(), kModuleNotFound);
    DebugConsole.Output("%s: %s\n", path.c_str(), reason.c_str());
    return nullptr;
}

// The library's path as records keep it: the name resolved into the game's folder, else the name.
std::string ResolvedPath(const char* library)
{
    const std::string name = library != nullptr ? library : "";
    // Starts zeroed, so an empty first character after the call means nothing was resolved and the
    // given name is kept.
    char path[kPathSize] = {};
    LoadSave_ResolveBundlePath(path, sizeof path, name.c_str());
    return path[0] != '\0' ? std::string(path) : name;
}

std::string BuiltinMangling(const std::string& name)
{
    // "foo" becomes "_Z3fooR6RValueP9CInstanceS2_iPS_". The number is the name's length, S2_
    // repeats CInstance* and S_ repeats RValue, so the suffix fits only this exact parameter list.
    return "_Z" + std::to_string(name.size()) + name + "R6RValueP9CInstanceS2_iPS_";
}

// Searches from the newest record back. A null externalName matches any function of the library,
// which is how DLL_Define finds a module to share.
int32_t LastRecord(const std::string& path, const std::string* externalName)
{
    for (size_t i = s_functions.size(); i-- > 0;)
        if (s_functions[i]->path == path && (externalName == nullptr || s_functions[i]->externalName == *externalName))
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

int32_t DLL_Define(const char* library, const char* externalName, int32_t, int32_t argumentCount,
                   const int32_t* argumentKinds, bool returnsString)
{
    const std::string name = externalName != nullptr ? externalName : "";
    // The signature checks come before any loading, so a refused definition changes neither the
    // table nor the loaded libraries.
    if (argumentCount > DLL_MAX_ARGUMENTS) {
        DebugConsole.Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                            name.c_str(), argumentCount);
        return -1;
    }
    const int32_t count = argumentCount < 0 ? 0 : argumentCount;
    // Five arguments with kinds {0, 0, 1, 0, 0} are refused, since the call sites beyond 4
    // arguments take only numbers. Null kinds count as all numbers.
    if (count > kMaxStringArguments && argumentKinds != nullptr)
        for (int32_t i = 0; i < count; ++i)
            if (argumentKinds[i] != 0) {
                DebugConsole.Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not "
                                    "all numbers\n",
                                    name.c_str());
                return -1;
            }
    const std::string path = ResolvedPath(library);
    // The newest record of the path lends its module, so several functions of one library share a
    // single load.
    const int32_t sameLibrary = LastRecord(path, nullptr);
    void* module = sameLibrary >= 0 ? s_functions[static_cast<size_t>(sameLibrary)]->module : nullptr;
    if (module == nullptr && (module = LoadLibrary(path)) == nullptr)
        return -1;

    int32_t index = LastRecord(path, &name);
    if (index < 0) {
        auto record = std::make_unique<DLL_RFunction>();
        record->path = path;
        record->module = module;
        record->externalName = name;
        record->entryPoint = host::LibrarySymbol(module, name.c_str());
        record->lookupKind = DLL_LOOKUP_PLAIN;
        // The mangled name is tried only when the plain one is missing. The lookup kind is
        // recorded because such a function takes the built-in parameters instead of numbers and
        // texts.
        if (record->entryPoint == nullptr) {
            record->entryPoint = host::LibrarySymbol(module, BuiltinMangling(name).c_str());
            record->lookupKind = DLL_LOOKUP_BUILTIN;
        }
        if (record->entryPoint == nullptr)
            return -1;
        index = static_cast<int32_t>(s_functions.size());
        s_functions.push_back(std::move(record));
    }
    DLL_RFunction& record = *s_functions[static_cast<size_t>(index)];
    record.argumentCount = count;
    // All 16 cells are written, so a shorter redefinition leaves no kinds behind from a longer
    // one.
    for (int32_t i = 0; i < DLL_MAX_ARGUMENTS; ++i)
        record.argumentKinds[i] = i < count && argumentKinds != nullptr ? argumentKinds[i] : 0;
    record.returnsString = returnsString;
    // Any name containing the text matches, and a repeated definition makes the call again. The
    // library receives the pointers in this order: queue event, create map, add number, add
    // string.
    if (name.find("RegisterCallbacks") != std::string::npos && record.entryPoint != nullptr)
        reinterpret_cast<RegisterCallbacksFunc>(record.entryPoint)(
            reinterpret_cast<void*>(CallbackQueueMapEvent), reinterpret_cast<void*>(CreateDsMap),
            reinterpret_cast<void*>(CallbackAddDouble), reinterpret_cast<void*>(CallbackAddString));
    return index;
}

// The table keeps ownership of the record. One whose library was freed is still returned, with a
// null module.
DLL_RFunction* DLL_GetFunction(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= s_functions.size())
        return nullptr;
    return s_functions[static_cast<size_t>(index)].get();
}

void DLL_Free(const char* path)
{
    if (path == nullptr)
        return;
    void* freed = nullptr;
    for (const auto& record : s_functions) {
        if (record->path != path || record->module == nullptr)
            continue;
        // Records of one path share a module, so it is freed at the first match and the others
        // only have their pointer cleared.
        if (freed == nullptr) {
            freed = record->module;
            host::LibraryFree(freed);
        }
        record->module = nullptr;
    }
}

void DLL_RunFunctionOnce(const char* library, const char* function, const char* argument)
{
    void* module = LoadLibrary(ResolvedPath(library));
    if (module == nullptr || function == nullptr)
        return;
    using OneArgument = void (*)(const char*);
    // Only the plain name is looked up here. A missing symbol is passed over silently, while a
    // failed load has already been printed by LoadLibrary.
    void* entry = host::LibrarySymbol(module, function);
    if (entry != nullptr)
        reinterpret_cast<OneArgument>(entry)(argument);
}

void Extension_PreGraphicsInit(const char* files, const char* function, const char* argument)
{
    const std::string list = files != nullptr ? files : "";
    size_t start = 0;
    // For "a.so|b.so" start goes 0, 5, 10 and the loop ends past size 9. Empty pieces, as from a
    // trailing '|', are skipped.
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string piece = list.substr(start, end - start);
        start = end + 1;
        // Existence decides, not success: the first file found ends the search even if its library
        // then fails to load.
        if (!piece.empty() && LoadSave_BundleFileExists(piece.c_str())) {
            DLL_RunFunctionOnce(piece.c_str(), function, argument);
            return;
        }
    }
    DebugConsole.Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
}

// Pointers obtained from DLL_GetFunction dangle after this, and the next new definition gets index
// 0 again.
void DLL_ClearTable()
{
    s_functions.clear();
}
