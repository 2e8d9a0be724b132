/*
 * Answers key and mouse-button queries from SDL's current state and puts made-up key events into
 * SDL's queue. Callers go through Keyboard(), which returns the device last installed, or the
 * system one by default. The system device checks that SDL video is up before any other SDL call,
 * and shares its virtual-key mapping with the event translation, so polling and events agree on
 * the keys.
 */
#include "Host/Window/Keyboard.h"

#include "Host/Window/InputTranslation.h"

#include "Host/Os/SdlLibrary.h"

namespace {
constexpr int kVkLeftButton = 0x01;
constexpr int kVkRightButton = 0x02;
constexpr int kVkMiddleButton = 0x04;
constexpr int kVkExtraButton1 = 0x05;
constexpr int kVkExtraButton2 = 0x06;
constexpr int kVkNumLock = 0x90;

// 0 means that the code is no mouse button, which sends IsKeyDown on to the keyboard.
uint32_t ButtonMaskOf(int virtualKey)
{
    switch (virtualKey) {
    case kVkLeftButton:
        return SDL_BUTTON_LMASK;
    case kVkRightButton:
        return SDL_BUTTON_RMASK;
    case kVkMiddleButton:
        return SDL_BUTTON_MMASK;
    case kVkExtraButton1:
        return SDL_BUTTON_X1MASK;
    case kVkExtraButton2:
        return SDL_BUTTON_X2MASK;
    default:
        return 0;
    }
}

bool VideoUp()
{
    return host::SdlSubsystemUp(SDL_INIT_VIDEO);
}

class SystemKeyboard final : public host::KeyboardDevice {
public:
    bool IsKeyDown(int virtualKey) override
    {
        if (!VideoUp())
            return false;
        if (uint32_t mask = ButtonMaskOf(virtualKey); mask != 0)
            return (host::Sdl().GetMouseState(nullptr, nullptr) & mask) != 0;
        // Codes with two keys count as down when either is: 0x10 answers for the left and the
        // right Shift.
        int first, second;
        if (!host::ScancodesOfVirtualKey(virtualKey, &first, &second))
            return false;
        // SDL owns this array and indexes it by scancode. It follows the events SDL has pumped, so
        // a key does not change while nothing pumps them.
        const Uint8* state = host::Sdl().GetKeyboardState(nullptr);
        return state[first] != 0 || (second != SDL_SCANCODE_UNKNOWN && state[second] != 0);
    }

    bool IsNumLockOn() override { return VideoUp() && (host::Sdl().GetModState() & KMOD_NUM) != 0; }

    // The event goes to the window's event queue like a real key; a NumLock press also flips
    // the lock state, as the keyboard itself would.
    void SendKey(int virtualKey, bool down) override
    {
        int first, second;
        if (!VideoUp() || !host::ScancodesOfVirtualKey(virtualKey, &first, &second))
            return;
        // A code with two keys is sent as its first one, so 0x10 becomes the left Shift. The
        // zeroed repeat field marks a fresh press.
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(first);
        // Both fields are needed: the translation finds the virtual key by scancode but recognises
        // Alt+Enter by sym and mod.
        event.key.keysym.sym = host::Sdl().GetKeyFromScancode(static_cast<SDL_Scancode>(first));
        event.key.keysym.mod = static_cast<Uint16>(host::Sdl().GetModState());
        SDL_Window* focus = host::Sdl().GetKeyboardFocus();
        event.key.windowID = focus == nullptr ? 0 : host::Sdl().GetWindowID(focus);
        host::Sdl().PushEvent(&event);
        if (down && virtualKey == kVkNumLock)
            host::Sdl().SetModState(static_cast<SDL_Keymod>(host::Sdl().GetModState() ^ KMOD_NUM));
    }

    bool HasFocus() override { return VideoUp() && host::Sdl().GetKeyboardFocus() != nullptr; }
};

SystemKeyboard g_systemKeyboard;
host::KeyboardDevice* g_keyboard = &g_systemKeyboard;
} // namespace

host::KeyboardDevice& host::Keyboard()
{
    return *g_keyboard;
}

// Only the pointer is kept, so the caller owns the device and has to keep it alive until another
// is installed.
void host::SetKeyboard(KeyboardDevice* device)
{
    g_keyboard = device == nullptr ? &g_systemKeyboard : device;
}
