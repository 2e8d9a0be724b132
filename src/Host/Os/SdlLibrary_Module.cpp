// The SDL module's export: SDL's own functions.
#include "Host/Os/SdlLibrary.h"

namespace host {
namespace {
#define ZV_SDL_ENTRY(name) &::SDL_##name,
constexpr SdlFunctions kFunctions = {ZV_SDL_FUNCTIONS(ZV_SDL_ENTRY)};
#undef ZV_SDL_ENTRY
} // namespace
} // namespace host

extern "C" __attribute__((visibility("default"))) const host::SdlFunctions* ZorvaneSdlModule()
{
    // The engine takes SIGINT and SIGTERM itself (Host/Os/StopSignals.h): SDL would turn them into
    // quit events, which nothing reads while there is no window. Set before anything starts SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return &host::kFunctions;
}
