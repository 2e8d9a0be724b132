/*
 * Holds the process's single FreeType module cache: FreeTypeLoad fills it or reports failure, and
 * FreeType reads the loaded table.
 */
#include "Host/Font/FreeTypeLibrary.h"

#include "Host/Os/OptionalModule.h"

namespace host {
namespace {
OptionalModuleCache<FreeTypeFunctions> g_freeType("zorvane_freetype.so", "ZorvaneFreeTypeModule");
} // namespace

const FreeTypeFunctions* FreeTypeLoad(std::string* error)
{
    return g_freeType.Load(error);
}

const FreeTypeFunctions& FreeType()
{
    return g_freeType.Loaded();
}
} // namespace host
