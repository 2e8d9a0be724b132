/*
 * Keeps one module cache for the process: VorbisLoad fills it or reports failure, and Vorbis reads
 * the loaded table.
 */
#include "Host/Audio/VorbisLibrary.h"

#include "Host/Os/OptionalModule.h"

namespace host {
namespace {
OptionalModuleCache<VorbisFunctions> g_vorbis("zorvane_vorbis.so", "ZorvaneVorbisModule");
} // namespace

const VorbisFunctions* VorbisLoad(std::string* error)
{
    return g_vorbis.Load(error);
}

const VorbisFunctions& Vorbis()
{
    return g_vorbis.Loaded();
}
} // namespace host
