// The FreeType module's export: FreeType's own functions.
#include "Host/Font/FreeTypeLibrary.h"

namespace host {
namespace {
#define ZV_FREETYPE_ENTRY(name) &::FT_##name,
constexpr FreeTypeFunctions kFunctions = {ZV_FREETYPE_FUNCTIONS(ZV_FREETYPE_ENTRY)};
#undef ZV_FREETYPE_ENTRY
} // namespace
} // namespace host

extern "C" __attribute__((visibility("default"))) const host::FreeTypeFunctions* ZorvaneFreeTypeModule()
{
    return &host::kFunctions;
}
