#pragma once
// The game window on SDL: one window with an OpenGL 4.5 core context, hidden until the first
// present shows it. The window's events are read by PumpGameWindowEvents.

#include <cstdint>
#include <memory>
#include <string>

namespace host {

class GlContext;

struct GameWindowOptions {
    bool sizeable = false;
    bool borderless = false;
    bool keepAspect = false;
    bool fullscreen = false; // opened filling its screen
};

struct WindowSize {
    int32_t width;
    int32_t height;
};

// The window size that fits a screen: a side larger than the screen (the height less the
// caption allowance) shrinks to it, and with keep-aspect the other side shrinks by the same
// ratio. Sides stay at least 1.
WindowSize FitWindowToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight,
                             int32_t captionAllowance, bool keepAspect);

// Starts SDL video and opens the window centred on the first screen; false with the reason when
// there is no display (noDisplay set) or the window cannot be made. progress receives the steps
// once a display is found.
bool OpenGameWindow(int32_t width, int32_t height, const GameWindowOptions& options, void (*progress)(const char*),
                    bool& noDisplay, std::string& error);
// Closes the window and stops SDL video; nothing without a window.
void CloseGameWindow();
bool HasGameWindow();
// Gives the window this client size, its top-left corner staying; nothing without a window.
void ResizeGameWindow(int32_t width, int32_t height);
// Centres the window on its screen; nothing without a window.
void CentreGameWindow();
// An OpenGL 4.5 core context on the game window, current on this thread; null with the reason.
std::unique_ptr<GlContext> CreateGameWindowGlContext(std::string& error);

// What the window's events ask of the engine.
struct GameWindowEvents {
    void (*keyDown)(int32_t virtualKey, bool repeat) = nullptr;
    void (*keyUp)(int32_t virtualKey) = nullptr;
    // A typed character as a code point.
    void (*character)(uint32_t code) = nullptr;
    void (*mouseMove)(int32_t x, int32_t y) = nullptr;
    void (*mouseDown)(int32_t button, int32_t x, int32_t y) = nullptr;
    void (*mouseUp)(int32_t button, int32_t x, int32_t y) = nullptr;
    void (*wheel)(bool up) = nullptr;
    // A finger of a touch surface by its slot (0 to 9, the first finger down takes the lowest free
    // one), in window client pixels.
    void (*touchDown)(int32_t finger, int32_t x, int32_t y) = nullptr;
    void (*touchMove)(int32_t finger, int32_t x, int32_t y) = nullptr;
    void (*touchUp)(int32_t finger, int32_t x, int32_t y) = nullptr;
    void (*focus)(bool gained) = nullptr;
    void (*resized)(int32_t clientWidth, int32_t clientHeight) = nullptr;
    void (*close)() = nullptr;
    void (*altEnter)() = nullptr;
};
// Takes every waiting window event and hands it on. A stop signal (SIGTERM, SIGINT) is a close
// request, with or without a window.
void PumpGameWindowEvents(const GameWindowEvents& events);

} // namespace host
