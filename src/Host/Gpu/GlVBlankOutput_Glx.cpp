#include "Host/Gpu/GlVBlankOutput.h"

#include <dlfcn.h>
#include <epoxy/glx.h>

namespace host {
namespace {

// Waits on the video-sync counter of the current GLX context's screen.
class GlxVideoSyncOutput final : public GpuOutput {
public:
    bool WaitForVBlank() override
    {
        unsigned int count = 0;
        if (glXGetVideoSyncSGI(&count) != 0)
            return false;
        // The next change of the counter's parity is the next vertical blank.
        return glXWaitVideoSyncSGI(2, static_cast<int>((count + 1) % 2), &count) == 0;
    }
};

// GLX is in use only when the window system's GL library is already loaded: asking libepoxy for a
// GLX function otherwise would load it (and end the process where it is not installed).
bool GlxLoaded()
{
    void* library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    dlclose(library);
    return true;
}

} // namespace

std::unique_ptr<GpuOutput> MakeGlxVideoSyncOutput()
{
    if (!GlxLoaded())
        return nullptr;
    GLXContext context = glXGetCurrentContext();
    Display* display = glXGetCurrentDisplay();
    int screen = 0;
    if (context == nullptr || display == nullptr || glXQueryContext(display, context, GLX_SCREEN, &screen) != Success)
        return nullptr;
    if (!epoxy_has_glx_extension(display, screen, "GLX_SGI_video_sync"))
        return nullptr;
    return std::make_unique<GlxVideoSyncOutput>();
}

} // namespace host
