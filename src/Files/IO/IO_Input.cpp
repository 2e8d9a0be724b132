#include "Files/IO/IO_Input.h"

#include <string>

namespace {
constexpr int32_t kMouseDevices = 10;
constexpr size_t kKeyboardStringCodePoints = 1024;

int32_t s_mouseButton[kMouseDevices] = {};
int32_t s_lastMouseButton[kMouseDevices] = {};
int32_t s_keyboardKey = 0;
int32_t s_lastKey = 0;
int32_t s_lastChar = 0;
std::string s_keyboardString;

bool ValidDevice(int32_t device)
{
    return device >= 0 && device < kMouseDevices;
}
} // namespace

int32_t IO_GetMouseButton(int32_t device)
{
    return ValidDevice(device) ? s_mouseButton[device] : 0;
}

void IO_SetMouseButton(int32_t button, int32_t device)
{
    if (ValidDevice(device))
        s_mouseButton[device] = button;
}

int32_t IO_GetLastMouseButton(int32_t device)
{
    return ValidDevice(device) ? s_lastMouseButton[device] : 0;
}

void IO_SetLastMouseButton(int32_t button, int32_t device)
{
    if (ValidDevice(device))
        s_lastMouseButton[device] = button;
}

int32_t IO_GetKeyboardKey()
{
    return s_keyboardKey;
}

void IO_SetKeyboardKey(int32_t key)
{
    if (key >= 0 && key < 256)
        s_keyboardKey = key;
}

int32_t IO_GetLastKey()
{
    return s_lastKey;
}

void IO_SetLastKey(int32_t key)
{
    s_lastKey = key;
}

int32_t IO_GetLastChar()
{
    return s_lastChar;
}

void IO_SetLastChar(int32_t character)
{
    s_lastChar = character;
}

const char* IO_GetKeyboardString()
{
    return s_keyboardString.c_str();
}

void IO_SetKeyboardString(const char* text)
{
    s_keyboardString.clear();
    if (text == nullptr)
        return;
    size_t points = 0;
    size_t end = 0;
    // Cut before the first byte of code point 1025; continuation bytes (10xxxxxx) do not count.
    for (; text[end] != '\0'; ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && ++points > kKeyboardStringCodePoints)
            break;
    }
    s_keyboardString.assign(text, end);
}
