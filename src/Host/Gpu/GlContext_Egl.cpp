/*
 * Makes an OpenGL 4.5 core context through EGL without a window or surface and leaves it current
 * on the calling thread. The factory checks for the needed extensions, initialises the display,
 * then creates and binds the context, undoing the earlier steps when a later one fails. The object
 * it returns owns both display and context; it reports no window, and its swaps do nothing.
 */
#include "Host/Gpu/DriverResidency.h"
#include "Host/Gpu/GlModule.h"

#include <epoxy/egl.h>

namespace host {
namespace {

class EglSurfacelessContext final : public GlContext {
public:
    EglSurfacelessContext(EGLDisplay display, EGLContext context) : m_display(display), m_context(context) {}
    ~EglSurfacelessContext() override
    {
        // A context that is still current is not destroyed until it is released, so it is unbound
        // first. The display goes last because the other two calls need it.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
        eglTerminate(m_display);
    }
    bool HasWindow() const override { return false; }
    void SwapBuffers(uint32_t) override {}
    void SwapBuffersHidden() override {}
    void DrawableSize(uint32_t* width, uint32_t* height) const override { *width = *height = 0; }

private:
    EGLDisplay m_display;
    EGLContext m_context;
};

// Matches whole extension names. A null list, which eglQueryString returns on failure, counts as
// having none.
bool HasExtension(const char* list, const char* name)
{
    return list != nullptr && epoxy_extension_in_string(list, name);
}

} // namespace

std::unique_ptr<GlContext> MakeEglSurfacelessContext(std::string& error)
{
    // Client extensions are asked for without a display, since they decide whether the surfaceless
    // platform can be requested at all.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        error = "EGL has no surfaceless platform";
        return nullptr;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        error = "EGL display could not be initialised";
        return nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // The first extension allows making a context current with no surface, the second creating it
    // with no config. Binding the API matters because EGL otherwise creates OpenGL ES contexts.
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context") ||
        !HasExtension(extensions, "EGL_KHR_no_config_context") || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        eglTerminate(display);
        error = "EGL cannot make a surfaceless OpenGL context";
        return nullptr;
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        error = "EGL has no OpenGL 4.5 core context";
        return nullptr;
    }
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        error = "EGL context could not be made current";
        return nullptr;
    }
    KeepGraphicsDriverLoaded();
    return std::make_unique<EglSurfacelessContext>(display, context);
}

} // namespace host
