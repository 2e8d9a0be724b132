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
    return &host::kFunctions;
}
