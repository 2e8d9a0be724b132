#pragma once
// Key and mouse-button state by the original platform's virtual-key codes (8 to 254 for keys;
// 1, 2, 4, 5 and 6 for the left, right, middle and two extra mouse buttons). The system device
// reads SDL while its video subsystem is up and reports nothing pressed otherwise; tests install
// their own.

namespace host {
class KeyboardDevice {
public:
    virtual ~KeyboardDevice() = default;
    virtual bool IsKeyDown(int virtualKey) = 0;
    virtual bool IsNumLockOn() = 0;
    // Synthesises a key going down or up.
    virtual void SendKey(int virtualKey, bool down) = 0;
    // True while one of the process's windows has the keyboard focus.
    virtual bool HasFocus() = 0;
};

KeyboardDevice& Keyboard();
// Installs a device in place of the system's; null puts the system's back.
void SetKeyboard(KeyboardDevice* device);
} // namespace host
