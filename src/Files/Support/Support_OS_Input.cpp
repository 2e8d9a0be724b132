/*
 * Answers key, clipboard and focus queries by passing them to the host layer and turning its bool
 * results into 1 or 0 where an int is returned. It keeps no state of its own.
 */
#include "Files/Support/Support_OS_Input.h"

#include "Host/Window/Clipboard.h"
#include "Host/Window/Keyboard.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int kAnyKey = 1;
constexpr int kFirstKey = 8;
constexpr int kLastKey = 254;
constexpr int kNumLockKey = 0x90;
} // namespace

int OS_KeyboardCheckDirect(int key)
{
    host::KeyboardDevice& keyboard = host::Keyboard();
    if (key != kAnyKey)
        return keyboard.IsKeyDown(key) ? 1 : 0;
    for (int code = kFirstKey; code <= kLastKey; ++code)
        if (keyboard.IsKeyDown(code))
            return 1;
    return 0;
}

int OS_KeyboardGetNumLock()
{
    return host::Keyboard().IsNumLockOn() ? 1 : 0;
}

void OS_KeyboardSetNumLock(bool on)
{
    host::KeyboardDevice& keyboard = host::Keyboard();
    // Sending the key toggles the lock, so sending it when the state already matches would switch
    // it the wrong way.
    if (keyboard.IsNumLockOn() == on)
        return;
    keyboard.SendKey(kNumLockKey, true);
    keyboard.SendKey(kNumLockKey, false);
}

void OS_KeyboardKeyPress(int key)
{
    host::Keyboard().SendKey(key, true);
}

void OS_KeyboardKeyRelease(int key)
{
    host::Keyboard().SendKey(key, false);
}

int OS_ClipboardHasText()
{
    return host::ClipboardHasText() ? 1 : 0;
}

char* OS_ClipboardGetText()
{
    // The temporary string lives until the end of this statement, long enough for the duplicate to
    // be made.
    return KKStrDup(host::ClipboardText().c_str());
}

bool OS_ClipboardSetText(const char* text)
{
    return text != nullptr && host::SetClipboardText(text);
}

bool OS_WindowHasFocus()
{
    return host::Keyboard().HasFocus();
}
