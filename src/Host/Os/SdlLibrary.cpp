#include "Host/Os/SdlLibrary.h"

#include "Host/Os/OptionalModule.h"

namespace host {
namespace {
OptionalModuleCache<SdlFunctions> g_sdl("zorvane_sdl.so", "ZorvaneSdlModule");

// SDL keeps data for each thread that calls it (the last error's text, made on the first error),
// which it frees when one of its own threads ends and otherwise keeps: a thread of the engine that
// opened the sound output (a streaming thread playing the game's first sound) would leave it behind
// as it ended. Each thread that reaches SDL holds one of these, whose end frees that thread's data.
struct SdlThreadData {
    bool reached = false;
    ~SdlThreadData()
    {
        if (const SdlFunctions* sdl = g_sdl.IfLoaded(); reached && sdl != nullptr)
            sdl->TLSCleanup();
    }
};
thread_local SdlThreadData t_sdlThreadData;
} // namespace

const SdlFunctions* SdlLoad(std::string* error)
{
    t_sdlThreadData.reached = true;
    return g_sdl.Load(error);
}

bool SdlSubsystemUp(Uint32 flags)
{
    const SdlFunctions* loaded = g_sdl.IfLoaded();
    return loaded != nullptr && loaded->WasInit(flags) == flags;
}

const SdlFunctions& Sdl()
{
    t_sdlThreadData.reached = true;
    return g_sdl.Loaded();
}
} // namespace host
