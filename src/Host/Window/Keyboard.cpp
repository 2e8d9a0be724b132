#include "Host/Window/Keyboard.h"

#include <SDL2/SDL.h>

namespace {
constexpr int kVkLeftButton = 0x01;
constexpr int kVkRightButton = 0x02;
constexpr int kVkMiddleButton = 0x04;
constexpr int kVkExtraButton1 = 0x05;
constexpr int kVkExtraButton2 = 0x06;
constexpr int kVkNumLock = 0x90;

struct KeyMapping {
    int virtualKey;
    SDL_Scancode first;
    SDL_Scancode second;
};

// Keys whose virtual code is not simply a letter, a digit, a function key or a keypad digit.
constexpr KeyMapping kKeys[] = {
    {0x08, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_UNKNOWN},
    {0x09, SDL_SCANCODE_TAB, SDL_SCANCODE_UNKNOWN},
    {0x0C, SDL_SCANCODE_CLEAR, SDL_SCANCODE_UNKNOWN},
    {0x0D, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER},
    {0x10, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
    {0x11, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL},
    {0x12, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT},
    {0x13, SDL_SCANCODE_PAUSE, SDL_SCANCODE_UNKNOWN},
    {0x14, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_UNKNOWN},
    {0x1B, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN},
    {0x20, SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN},
    {0x21, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_UNKNOWN},
    {0x22, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_UNKNOWN},
    {0x23, SDL_SCANCODE_END, SDL_SCANCODE_UNKNOWN},
    {0x24, SDL_SCANCODE_HOME, SDL_SCANCODE_UNKNOWN},
    {0x25, SDL_SCANCODE_LEFT, SDL_SCANCODE_UNKNOWN},
    {0x26, SDL_SCANCODE_UP, SDL_SCANCODE_UNKNOWN},
    {0x27, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UNKNOWN},
    {0x28, SDL_SCANCODE_DOWN, SDL_SCANCODE_UNKNOWN},
    {0x29, SDL_SCANCODE_SELECT, SDL_SCANCODE_UNKNOWN},
    {0x2B, SDL_SCANCODE_EXECUTE, SDL_SCANCODE_UNKNOWN},
    {0x2C, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_UNKNOWN},
    {0x2D, SDL_SCANCODE_INSERT, SDL_SCANCODE_UNKNOWN},
    {0x2E, SDL_SCANCODE_DELETE, SDL_SCANCODE_UNKNOWN},
    {0x2F, SDL_SCANCODE_HELP, SDL_SCANCODE_UNKNOWN},
    {0x5B, SDL_SCANCODE_LGUI, SDL_SCANCODE_UNKNOWN},
    {0x5C, SDL_SCANCODE_RGUI, SDL_SCANCODE_UNKNOWN},
    {0x5D, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_UNKNOWN},
    {0x6A, SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_UNKNOWN},
    {0x6B, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_UNKNOWN},
    {0x6D, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_UNKNOWN},
    {0x6E, SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_UNKNOWN},
    {0x6F, SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_UNKNOWN},
    {0x90, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_UNKNOWN},
    {0x91, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_UNKNOWN},
    {0xA0, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_UNKNOWN},
    {0xA1, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UNKNOWN},
    {0xA2, SDL_SCANCODE_LCTRL, SDL_SCANCODE_UNKNOWN},
    {0xA3, SDL_SCANCODE_RCTRL, SDL_SCANCODE_UNKNOWN},
    {0xA4, SDL_SCANCODE_LALT, SDL_SCANCODE_UNKNOWN},
    {0xA5, SDL_SCANCODE_RALT, SDL_SCANCODE_UNKNOWN},
    {0xBA, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_UNKNOWN},
    {0xBB, SDL_SCANCODE_EQUALS, SDL_SCANCODE_UNKNOWN},
    {0xBC, SDL_SCANCODE_COMMA, SDL_SCANCODE_UNKNOWN},
    {0xBD, SDL_SCANCODE_MINUS, SDL_SCANCODE_UNKNOWN},
    {0xBE, SDL_SCANCODE_PERIOD, SDL_SCANCODE_UNKNOWN},
    {0xBF, SDL_SCANCODE_SLASH, SDL_SCANCODE_UNKNOWN},
    {0xC0, SDL_SCANCODE_GRAVE, SDL_SCANCODE_UNKNOWN},
    {0xDB, SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_UNKNOWN},
    {0xDC, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_UNKNOWN},
    {0xDD, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_UNKNOWN},
    {0xDE, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_UNKNOWN},
    {0xE2, SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_UNKNOWN},
};

// The scancodes of a virtual key; false for a code with no key behind it.
bool ScancodesOf(int virtualKey, SDL_Scancode* first, SDL_Scancode* second)
{
    *second = SDL_SCANCODE_UNKNOWN;
    if (virtualKey >= '0' && virtualKey <= '9')
        *first = virtualKey == '0' ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + virtualKey - '1');
    else if (virtualKey >= 'A' && virtualKey <= 'Z')
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_A + virtualKey - 'A');
    else if (virtualKey == 0x60)
        *first = SDL_SCANCODE_KP_0;
    else if (virtualKey >= 0x61 && virtualKey <= 0x69)
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + virtualKey - 0x61);
    else if (virtualKey >= 0x70 && virtualKey <= 0x7B)
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + virtualKey - 0x70);
    else if (virtualKey >= 0x7C && virtualKey <= 0x87)
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + virtualKey - 0x7C);
    else {
        *first = SDL_SCANCODE_UNKNOWN;
        for (const KeyMapping& key : kKeys)
            if (key.virtualKey == virtualKey) {
                *first = key.first;
                *second = key.second;
            }
    }
    return *first != SDL_SCANCODE_UNKNOWN;
}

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
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

class SystemKeyboard final : public host::KeyboardDevice {
public:
    bool IsKeyDown(int virtualKey) override
    {
        if (!VideoUp())
            return false;
        if (uint32_t mask = ButtonMaskOf(virtualKey); mask != 0)
            return (SDL_GetMouseState(nullptr, nullptr) & mask) != 0;
        SDL_Scancode first, second;
        if (!ScancodesOf(virtualKey, &first, &second))
            return false;
        const Uint8* state = SDL_GetKeyboardState(nullptr);
        return state[first] != 0 || (second != SDL_SCANCODE_UNKNOWN && state[second] != 0);
    }

    bool IsNumLockOn() override { return VideoUp() && (SDL_GetModState() & KMOD_NUM) != 0; }

    // The event goes to the window's event queue like a real key; a NumLock press also flips
    // the lock state, as the keyboard itself would.
    void SendKey(int virtualKey, bool down) override
    {
        SDL_Scancode first, second;
        if (!VideoUp() || !ScancodesOf(virtualKey, &first, &second))
            return;
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = first;
        event.key.keysym.sym = SDL_GetKeyFromScancode(first);
        event.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
        SDL_Window* focus = SDL_GetKeyboardFocus();
        event.key.windowID = focus == nullptr ? 0 : SDL_GetWindowID(focus);
        SDL_PushEvent(&event);
        if (down && virtualKey == kVkNumLock)
            SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
    }

    bool HasFocus() override { return VideoUp() && SDL_GetKeyboardFocus() != nullptr; }
};

SystemKeyboard g_systemKeyboard;
host::KeyboardDevice* g_keyboard = &g_systemKeyboard;
} // namespace

host::KeyboardDevice& host::Keyboard()
{
    return *g_keyboard;
}

void host::SetKeyboard(KeyboardDevice* device)
{
    g_keyboard = device == nullptr ? &g_systemKeyboard : device;
}

int host::VirtualKeyOfScancode(int scancode, int from)
{
    for (int virtualKey = from < 8 ? 8 : from; virtualKey <= 254; ++virtualKey) {
        SDL_Scancode first, second;
        if (ScancodesOf(virtualKey, &first, &second) && (first == scancode || second == scancode))
            return virtualKey;
    }
    return 0;
}
