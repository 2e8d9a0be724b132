#include "Host/Gpu/GlVBlankOutput.h"

#include <cerrno>
#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/glx.h>
#include <fcntl.h>
#include <libdrm/drm.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace host {
namespace {

// A window system's library is in use only when it is loaded already: asking libepoxy for one of
// its functions otherwise would load it (and end the process where it is not installed).
bool AlreadyLoaded(const char* library)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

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

// Waits on the vertical blank of the device's first display pipe: the screen of a machine with one.
// A window on another screen sees waits that do not match its own frames, which the frame pacing's
// wait statistics catch and answer with sleep timing.
class DrmVBlankOutput final : public GpuOutput {
public:
    explicit DrmVBlankOutput(int fd) : m_fd(fd) {}
    ~DrmVBlankOutput() override { close(m_fd); }
    DrmVBlankOutput(const DrmVBlankOutput&) = delete;
    DrmVBlankOutput& operator=(const DrmVBlankOutput&) = delete;

    bool WaitForVBlank() override { return Wait(m_fd, 1); }

    // Waits for `count` vertical blanks from now (0: only reads the counter).
    static bool Wait(int fd, unsigned int count)
    {
        drm_wait_vblank vblank{};
        vblank.request.type = _DRM_VBLANK_RELATIVE;
        vblank.request.sequence = count;
        int result;
        do
            result = ioctl(fd, DRM_IOCTL_WAIT_VBLANK, &vblank);
        while (result != 0 && (errno == EINTR || errno == EAGAIN));
        return result == 0;
    }

private:
    int m_fd;
};

// The device file of the DRM device under the current EGL display; null when there is none.
const char* CurrentEglDeviceFile()
{
    EGLDisplay display = eglGetCurrentDisplay();
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (display == EGL_NO_DISPLAY || clientExtensions == nullptr ||
        !epoxy_extension_in_string(clientExtensions, "EGL_EXT_device_query"))
        return nullptr;
    EGLAttrib device = 0;
    if (eglQueryDisplayAttribEXT(display, EGL_DEVICE_EXT, &device) != EGL_TRUE || device == 0)
        return nullptr;
    const auto eglDevice = reinterpret_cast<EGLDeviceEXT>(device);
    const char* deviceExtensions = eglQueryDeviceStringEXT(eglDevice, EGL_EXTENSIONS);
    if (deviceExtensions == nullptr || !epoxy_extension_in_string(deviceExtensions, "EGL_EXT_device_drm"))
        return nullptr;
    return eglQueryDeviceStringEXT(eglDevice, EGL_DRM_DEVICE_FILE_EXT);
}

} // namespace

std::unique_ptr<GpuOutput> MakeGlxVideoSyncOutput()
{
    if (!AlreadyLoaded("libGL.so.1"))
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

std::unique_ptr<GpuOutput> MakeDrmVBlankOutput()
{
    if (!AlreadyLoaded("libEGL.so.1"))
        return nullptr;
    const char* file = CurrentEglDeviceFile();
    if (file == nullptr)
        return nullptr;
    const int fd = open(file, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A device without a display (a render-only adapter) has no counter to read.
    if (!DrmVBlankOutput::Wait(fd, 0)) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<DrmVBlankOutput>(fd);
}

} // namespace host
