/*
 * Serves both lookups from one shared module cache, so ImageCodecs relies on an earlier
 * ImageCodecsLoad that succeeded.
 */
#include "Host/Image/ImageCodecs.h"

#include "Host/Os/OptionalModule.h"

namespace host {
namespace {
OptionalModuleCache<ImageCodecFunctions> g_codecs("zorvane_codecs.so", "ZorvaneImageCodecsModule");
} // namespace

const ImageCodecFunctions* ImageCodecsLoad(std::string* error)
{
    return g_codecs.Load(error);
}

const ImageCodecFunctions& ImageCodecs()
{
    return g_codecs.Loaded();
}
} // namespace host
