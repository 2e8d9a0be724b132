#include "Host/Os/SdlLibrary.h"

#include "Host/Os/OptionalModule.h"

namespace host {
namespace {
OptionalModuleCache<SdlFunctions> g_sdl("zorvane_sdl.so", "ZorvaneSdlModule");
} // namespace

const SdlFunctions* SdlLoad(std::string* error)
{
    return g_sdl.Load(error);
}

bool SdlSubsystemUp(Uint32 flags)
{
    const SdlFunctions* loaded = g_sdl.IfLoaded();
    return loaded != nullptr && loaded->WasInit(flags) == flags;
}

const SdlFunctions& Sdl()
{
    return g_sdl.Loaded();
}
} // namespace host
