#pragma once
// SDL2 stands under the window, the input devices and the sound endpoints. It is loaded with its
// module, zorvane_sdl.so, when the first of them starts (Host/Os/OptionalModule.h): SDL2 and the
// libraries it links (X11, Wayland, PulseAudio, ALSA and what they stand on) are most of what a
// headless game would load otherwise. The module's table holds the SDL functions the Host layer
// calls, with SDL's own signatures; SDL's headers still give the types and constants.

#include <SDL2/SDL.h>

#include <string>

#define ZV_SDL_FUNCTIONS(X) \
    X(CaptureMouse) X(CloseAudioDevice) X(CreateRGBSurfaceWithFormatFrom) X(CreateSystemCursor) X(CreateWindow) \
    X(Delay) X(DequeueAudio) X(DestroyWindow) X(FreeCursor) X(FreeSurface) X(GL_CreateContext) X(GL_DeleteContext) \
    X(GL_GetDrawableSize) X(GL_MakeCurrent) X(GL_SetAttribute) X(GL_SetSwapInterval) X(GL_SwapWindow) \
    X(GameControllerClose) X(GameControllerEventState) X(GameControllerGetAttached) X(GameControllerGetAxis) \
    X(GameControllerGetButton) X(GameControllerGetJoystick) X(GameControllerOpen) X(GameControllerRumble) \
    X(GetAudioDeviceName) X(GetAudioDeviceStatus) X(GetClipboardText) X(GetCurrentDisplayMode) \
    X(GetCurrentVideoDriver) X(GetDesktopDisplayMode) X(GetDisplayBounds) X(GetDisplayDPI) X(GetDisplayUsableBounds) \
    X(GetError) X(GetGlobalMouseState) X(GetKeyFromScancode) X(GetKeyboardFocus) X(GetKeyboardState) X(GetModState) \
    X(GetMouseState) X(GetNumAudioDevices) X(GetNumVideoDisplays) X(GetQueuedAudioSize) X(GetWindowDisplayIndex) \
    X(GetWindowFlags) X(GetWindowFromID) X(GetWindowID) X(GetWindowPosition) X(GetWindowSize) X(HasClipboardText) \
    X(InitSubSystem) X(IsGameController) X(JoystickClose) X(JoystickEventState) X(JoystickGetAttached) \
    X(JoystickGetAxis) X(JoystickGetButton) X(JoystickGetDeviceInstanceID) X(JoystickGetHat) X(JoystickGetProduct) \
    X(JoystickGetType) X(JoystickGetVendor) X(JoystickInstanceID) X(JoystickName) X(JoystickNumAxes) \
    X(JoystickNumButtons) X(JoystickNumHats) X(JoystickOpen) X(JoystickUpdate) X(MinimizeWindow) X(NumJoysticks) \
    X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(PushEvent) X(QueueAudio) X(QuitSubSystem) X(RaiseWindow) \
    X(RestoreWindow) X(SetClipboardText) X(SetCursor) X(SetHint) X(SetModState) X(SetWindowBordered) \
    X(SetWindowFullscreen) X(SetWindowIcon) X(SetWindowMaximumSize) X(SetWindowMinimumSize) X(SetWindowPosition) \
    X(SetWindowSize) X(SetWindowTitle) X(ShowCursor) X(ShowMessageBox) X(ShowSimpleMessageBox) X(ShowWindow) \
    X(TLSCleanup) X(WarpMouseGlobal) X(WasInit) X(free)

namespace host {
struct SdlFunctions {
#define ZV_SDL_MEMBER(name) decltype(&::SDL_##name) name;
    ZV_SDL_FUNCTIONS(ZV_SDL_MEMBER)
#undef ZV_SDL_MEMBER
};

// SDL's functions, the module loaded on the first call; null with the reason in *error when it
// cannot be loaded. Safe to call from any thread: a thread that reaches SDL through SdlLoad or Sdl
// hands back SDL's data for that thread (its error text) when it ends, as SDL's own threads do.
const SdlFunctions* SdlLoad(std::string* error = nullptr);
// Whether SDL is loaded and those subsystems are up, without loading it.
bool SdlSubsystemUp(Uint32 flags);
// SDL's functions for code past a successful start of a subsystem (so past SdlLoad).
const SdlFunctions& Sdl();
} // namespace host

// The SDL module's one export.
extern "C" const host::SdlFunctions* ZorvaneSdlModule();
