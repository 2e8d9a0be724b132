#include "MkGame_Builtins.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Signatures.h"
#include "Files/Function/Function_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Runner/Runner_Init.h"
#include "Files/Runner/Runner_VMServices.h"
#include "Files/GameFile/GameFile_Version.h"

void MkGameRegisterBuiltins()
{
    static const bool registered = [] {
        // The families print their labels on the error console as they register: not here.
        DummyConsole quiet;
        tagIConsole* console = ErrorConsole;
        ErrorConsole = &quiet;
        // Every family, also those registered only for newer games (the default major version).
        const int32_t major = g_GameMajorVersion;
        g_GameMajorVersion = 2;
        // Looking a name up asks the interpreter's services for scripts and extensions first.
        Runner_InstallVMServices();
        // In the runner's order: the camera family registers at start-up, before the rest.
        InitCameraFunctions();
        InitZVLFunctions();
        g_GameMajorVersion = major;
        ErrorConsole = console;
        return true;
    }();
    (void)registered;
}

bool MkGameIsBuiltin(const std::string& name)
{
    MkGameRegisterBuiltins();
    int32_t id = -1;
    return Function_Find(name.c_str(), &id) && id < FUNCTION_SCRIPT_BASE;
}

bool MkGameBuiltinArguments(const std::string& name, BuiltinArgumentRange& range)
{
    MkGameRegisterBuiltins();
    int32_t id = -1;
    const BuiltinSignature* signature = Function_FindSignature(name);
    // The compiler's own built-ins ("@@NewObject@@" ...) have no signature: their counts are theirs.
    if (signature == nullptr || !Function_Find(name.c_str(), &id) || id >= FUNCTION_SCRIPT_BASE)
        return false;
    return Function_ArgumentRange(signature, Function_GetArgCount(id), range);
}

const std::vector<std::string>& MkGameBuiltinNames()
{
    static const std::vector<std::string> names = [] {
        MkGameRegisterBuiltins();
        std::vector<std::string> all;
        for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
            const std::string name = g_BuiltinFunctions.records[id].name;
            if (!name.empty() && !name.starts_with("@@"))
                all.push_back(name);
        }
        return all;
    }();
    return names;
}
