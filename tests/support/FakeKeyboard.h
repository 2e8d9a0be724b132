#pragma once
// A keyboard held by the test in place of the real one; NumLock toggles when it is pressed.

#include "Host/Window/Keyboard.h"

#include <set>
#include <utility>
#include <vector>

class FakeKeyboard : public host::KeyboardDevice {
public:
    FakeKeyboard() { host::SetKeyboard(this); }
    ~FakeKeyboard() override { host::SetKeyboard(nullptr); }
    bool IsKeyDown(int virtualKey) override { return held.count(virtualKey) != 0; }
    bool IsNumLockOn() override { return numLock; }
    void SendKey(int virtualKey, bool down) override
    {
        sent.emplace_back(virtualKey, down);
        if (virtualKey == 0x90 && down)
            numLock = !numLock;
    }
    bool HasFocus() override { return focus; }

    std::set<int> held;
    bool numLock = false;
    bool focus = true;
    std::vector<std::pair<int, bool>> sent;
};
