/*
 * Owns the one game window, from starting SDL video to stopping it again, and reads its events.
 * OpenGameWindow has to succeed before CreateGameWindowGlContext can attach a context, and the
 * window stays hidden until that context's first SwapBuffers. The functions share g_window, and a
 * null there makes them do nothing or fail. PumpGameWindowEvents handles closing, resizing and
 * focus itself and leaves the rest to TranslateInputEvent.
 */
#include "Host/Window/SdlGameWindow.h"

#include "Host/Gpu/DriverResidency.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Os/StopSignals.h"
#include "Host/Window/GameWindow.h"
#include "Host/Window/InputTranslation.h"
#include "Host/Window/LostDisplay.h"
#include "Host/Window/SdlWindowHandle.h"
#include "Host/Window/WindowCaption.h"

#include "Host/Os/SdlLibrary.h"

#include <algorithm>
#include <cstdlib>

namespace host {
namespace {

// Set exactly while the window is open; the video subsystem started for it is stopped when it
// closes.
SDL_Window* g_window = nullptr;

// Owns the GL context but only borrows the window, so it must not swap once CloseGameWindow has
// run.
class SdlWindowContext final : public GlContext {
public:
    SdlWindowContext(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}
    ~SdlWindowContext() override { Sdl().GL_DeleteContext(m_context); }
    bool HasWindow() const override { return true; }
    // The first call shows the window, while SwapBuffersHidden leaves it as it is. Any interval
    // above 0 counts as 1.
    void SwapBuffers(uint32_t syncInterval) override
    {
        if (!m_shown) {
            Sdl().ShowWindow(m_window);
            m_shown = true;
        }
        Swap(syncInterval > 0 ? 1 : 0);
    }
    void SwapBuffersHidden() override { Swap(0); }
    void DrawableSize(uint32_t* width, uint32_t* height) const override
    {
        int w = 0, h = 0;
        Sdl().GL_GetDrawableSize(m_window, &w, &h);
        *width = static_cast<uint32_t>(std::max(w, 0));
        *height = static_cast<uint32_t>(std::max(h, 0));
    }

private:
    void Swap(int interval)
    {
        // Asked once for each change: a driver that refuses an interval (some software rasterisers
        // have none to set) refuses it again, and asking it every frame costs the frame.
        if (interval != m_interval) {
            m_interval = interval;
            Sdl().GL_SetSwapInterval(interval);
        }
        Sdl().GL_SwapWindow(m_window);
    }

    SDL_Window* m_window;
    SDL_GLContext m_context;
    bool m_shown = false;
    // Neither 0 nor 1, so the first swap sets the interval whatever it is.
    int m_interval = -1;
};

// SDL reads these attributes when it creates a window, so a call changes only windows made after
// it.
void AskBackBufferFramebuffer(int alphaBits, int depthBits, int stencilBits)
{
    Sdl().GL_SetAttribute(SDL_GL_ALPHA_SIZE, alphaBits);
    Sdl().GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    Sdl().GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
}

// Asks SDL for the size instead of trusting the requested one, which the window system may not
// have granted.
void RecordClientSize()
{
    int width = 0, height = 0;
    Sdl().GetWindowSize(g_window, &width, &height);
    SetGameWindowClientSize(width, height);
}

} // namespace

SDL_Window* CurrentSdlWindow()
{
    return g_window;
}

// Fits the width first and then the height, using the height the first step may have reduced. With
// keep-aspect, 2560 x 1440 on a 1920 x 1080 screen with an allowance of 40 becomes 1920 x 1080,
// then 1848 x 1040. A screen side of 0 sets no limit.
WindowSize FitWindowToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight,
                             int32_t captionAllowance, bool keepAspect)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (screenWidth > 0 && width > screenWidth) {
        if (keepAspect)
            height = static_cast<int32_t>(static_cast<float>(screenWidth) / width * height);
        width = screenWidth;
    }
    const int32_t usableHeight = screenHeight - captionAllowance;
    if (usableHeight > 0 && height > usableHeight) {
        if (keepAspect)
            width = static_cast<int32_t>(static_cast<float>(usableHeight) / height * width);
        height = usableHeight;
    }
    // Scaling cuts fractions off and can reach 0: a 3840 x 1 window on a 1920 wide screen would
    // end up with no height.
    return {std::max(width, 1), std::max(height, 1)};
}

bool OpenGameWindow(int32_t width, int32_t height, const GameWindowOptions& options, void (*progress)(const char*),
                    bool& noDisplay, std::string& error)
{
    // Assumed until a usable driver has answered, so the failures before that point count as a
    // missing display and the later ones do not.
    noDisplay = true;
    if (g_window != nullptr)
        return true;
    // Without a display server named and no driver asked for, probing would only find SDL's
    // window-less drivers (and make the display libraries complain on the way).
    const bool driverNamed = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverNamed && std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        error = "no display server";
        return false;
    }
    if (SdlLoad(&error) == nullptr)
        return false;
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = Sdl().GetError();
        return false;
    }
    // Copied into a string because the message below still needs the name after video has been
    // stopped.
    const std::string driver = Sdl().GetCurrentVideoDriver();
    if (!driverNamed && (driver == "offscreen" || driver == "dummy")) {
        Sdl().QuitSubSystem(SDL_INIT_VIDEO);
        error = "only the " + driver + " video driver answered";
        return false;
    }
    noDisplay = false;
    SDL_Rect screen{}, usable{};
    if (Sdl().GetDisplayBounds(0, &screen) != 0 || Sdl().GetDisplayUsableBounds(0, &usable) != 0)
        usable = screen;
    // The desktop's own bars and the window frame take what the usable area leaves out.
    const int32_t allowance = options.borderless ? 0 : screen.h - usable.h;
    // With a screen 1080 high and 1040 of it usable, the allowance is 40. If the usable area could
    // not be read, it is 0.
    const WindowSize size = FitWindowToScreen(width, height, screen.w, screen.h, allowance, options.keepAspect);
    progress("AdjustWindowRectEx\n");

    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Sdl().GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A framebuffer like the off-screen back buffer's lets frames be drawn straight into the window.
    // Its alpha is kept for the game (blending with the destination's alpha, reading the screen):
    // X11 takes an opaque visual for it, so the window is not see-through.
    const bool framebufferAsked = driver == "x11" || driver == "offscreen";
    if (framebufferAsked)
        AskBackBufferFramebuffer(8, 24, 8);
    progress("RegisterClassEx\n");
    progress("CreateWindowEx\n");
    // Hidden, so that nothing shows before the first frame; SdlWindowContext::SwapBuffers reveals
    // it.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (options.borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    if (options.sizeable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    g_window = Sdl().CreateWindow(GetWindowCaption().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  size.width, size.height, flags);
    if (g_window == nullptr && framebufferAsked) {
        // No visual has that framebuffer: any will do, and frames are copied into the window.
        AskBackBufferFramebuffer(0, 0, 0);
        g_window = Sdl().CreateWindow(GetWindowCaption().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      size.width, size.height, flags);
    }
    if (g_window == nullptr) {
        // Read before video stops, since the shutdown may replace SDL's error text.
        error = Sdl().GetError();
        Sdl().QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SetGameWindowHandle(g_window);
    RecordClientSize();
    if (driver == "x11")
        EndOnLostDisplay();
    return true;
}

// The cursors go while video is still up, and the stored handle and client size are cleared along
// with the window. Stopping video comes last and balances the start in OpenGameWindow.
void CloseGameWindow()
{
    if (g_window == nullptr)
        return;
    FreeGameWindowCursors();
    Sdl().DestroyWindow(g_window);
    g_window = nullptr;
    SetGameWindowHandle(nullptr);
    SetGameWindowClientSize(0, 0);
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

bool HasGameWindow()
{
    return g_window != nullptr;
}

void ResizeGameWindow(int32_t width, int32_t height)
{
    if (g_window == nullptr || width <= 0 || height <= 0)
        return;
    Sdl().SetWindowSize(g_window, width, height);
    // Recorded at once, so the stored size does not wait for the resize event to be pumped.
    RecordClientSize();
}

void CentreGameWindow()
{
    if (g_window != nullptr)
        Sdl().SetWindowPosition(g_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// The caller owns the returned context. If it cannot be made current it is deleted here, after the
// error text has been saved.
std::unique_ptr<GlContext> CreateGameWindowGlContext(std::string& error)
{
    if (g_window == nullptr) {
        error = "there is no window";
        return nullptr;
    }
    SDL_GLContext context = Sdl().GL_CreateContext(g_window);
    if (context == nullptr) {
        error = Sdl().GetError();
        return nullptr;
    }
    if (Sdl().GL_MakeCurrent(g_window, context) != 0) {
        error = Sdl().GetError();
        Sdl().GL_DeleteContext(context);
        return nullptr;
    }
    KeepGraphicsDriverLoaded();
    return std::make_unique<SdlWindowContext>(g_window, context);
}

void PumpGameWindowEvents(const GameWindowEvents& events)
{
    // Checked before the window test, so a stop signal also reaches a program that has no window.
    if (TakeStopRequest() && events.close != nullptr)
        events.close();
    if (g_window == nullptr)
        return;
    SDL_Event event;
    while (Sdl().PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            if (events.close != nullptr)
                events.close();
            break;
        case SDL_WINDOWEVENT:
            // SDL also sends SDL_QUIT when its last window is asked to close, so the close handler
            // has to bear more than one call.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE && events.close != nullptr)
                events.close();
            else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Stored before the handler runs, so code it calls already finds the new client
                // size.
                RecordClientSize();
                if (events.resized != nullptr)
                    events.resized(event.window.data1, event.window.data2);
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && events.focus != nullptr)
                events.focus(true);
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && events.focus != nullptr)
                events.focus(false);
            break;
        default:
            TranslateInputEvent(event, events);
            break;
        }
    }
}

} // namespace host
