// The Vorbis module's export: vorbisfile's own functions.
#include "Host/Audio/VorbisLibrary.h"

namespace host {
namespace {
#define ZV_VORBIS_ENTRY(name) &::ov_##name,
constexpr VorbisFunctions kFunctions = {ZV_VORBIS_FUNCTIONS(ZV_VORBIS_ENTRY)};
#undef ZV_VORBIS_ENTRY
} // namespace
} // namespace host

extern "C" __attribute__((visibility("default"))) const host::VorbisFunctions* ZorvaneVorbisModule()
{
    return &host::kFunctions;
}
