// The codec module's export: giflib's, libjpeg's and libbz2's own functions.
#include "Host/Image/ImageCodecs.h"

namespace host {
namespace {
#define ZV_IMAGE_CODEC_ENTRY(name) &::name,
constexpr ImageCodecFunctions kFunctions = {ZV_IMAGE_CODEC_FUNCTIONS(ZV_IMAGE_CODEC_ENTRY)};
#undef ZV_IMAGE_CODEC_ENTRY
} // namespace
} // namespace host

extern "C" __attribute__((visibility("default"))) const host::ImageCodecFunctions* ZorvaneImageCodecsModule()
{
    return &host::kFunctions;
}
