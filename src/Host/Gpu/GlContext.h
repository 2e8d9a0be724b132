#pragma once
// An OpenGL 4.5 core context made current on the calling thread: surfaceless through EGL when
// headless, or on a window (presented by swapping).

#include <cstdint>
#include <memory>
#include <string>

namespace host {

class GlContext {
public:
    virtual ~GlContext() = default;
    // True when there is a window whose default framebuffer is shown by SwapBuffers.
    virtual bool HasWindow() const = 0;
    virtual void SwapBuffers(uint32_t syncInterval) = 0;
    // A swap that leaves a window not yet shown hidden: for finding out, before the first frame, what
    // a swap does to the back buffer's pixels.
    virtual void SwapBuffersHidden() = 0;
    // The size of the window's default framebuffer in pixels; 0 x 0 without a window.
    virtual void DrawableSize(uint32_t* width, uint32_t* height) const = 0;
};

// A surfaceless context on the EGL device (needs no display), made by the OpenGL module, which is
// loaded on the first call (Host/Gpu/GlModule.h); null with the reason in error.
std::unique_ptr<GlContext> CreateHeadlessGlContext(std::string& error);

} // namespace host
