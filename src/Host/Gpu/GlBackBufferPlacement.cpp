#include "Host/Gpu/GlBackBufferPlacement.h"

#include <cstring>
#include <initializer_list>

namespace host {

bool GlDrawsIntoWindow(const GlBackBufferFacts& facts)
{
    // A window of another size (a resize waiting for its display reset, a minimised window) shows
    // the back buffer stretched, which only a copy can do.
    return facts.hasWindow && facts.windowWidth == facts.width && facts.windowHeight == facts.height &&
           facts.width > 0 && facts.height > 0 && facts.windowFormatMatches &&
           (!facts.framesKept || facts.swapKeepsPixels) && !facts.orientationSensitivePrograms;
}

bool GlProgramSeesOrientation(const char* text)
{
    if (text == nullptr)
        return false;
    for (const char* word : {"gl_FragCoord", "gl_PointCoord", "gl_SamplePosition", "dFdy", "interpolateAtOffset"})
        if (std::strstr(text, word) != nullptr)
            return true;
    return false;
}

} // namespace host
