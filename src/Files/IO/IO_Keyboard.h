#pragma once
// The keyboard state that the frame's key events and the keyboard built-ins read: for each key
// 0 to 255, held, pressed this frame and released this frame; the current, last and previous key;
// the last character and the typed text. Window messages write a pending copy that IO_Update
// carries over once per frame. Key 0 means "no key" and 1 "any key" to the checking built-ins.

#include <cstdint>

constexpr int32_t IO_KEY_COUNT = 256;
// The typed text holds at most this many code points.
constexpr int32_t IO_KEYBOARD_STRING_MAX = 1024;

// Window-message handlers. A key is translated through the key map first. A key going down becomes
// the current and last key and is pressed unless it was already held or the message is an
// auto-repeat; a key going up is released (even one never seen going down), and the current key
// falls back to the previous one while that is still held, else to 0.
void IO_OnKeyDown(int32_t key, bool repeat);
void IO_OnKeyUp(int32_t key);
// A typed character (a code point): becomes the last character; Backspace (8) removes the text's
// last character, other codes below 32 change nothing else, others are appended.
void IO_OnChar(uint32_t code);

// The frame's state of a key; false outside 0 to 255.
bool IO_Key_Down(int32_t key);
bool IO_Key_Pressed(int32_t key);
bool IO_Key_Released(int32_t key);
// Some key was held, pressed or released this frame.
bool IO_AnyKeyDown();
bool IO_AnyKeyPressed();
bool IO_AnyKeyReleased();

// "keyboard_key": the setter keeps only keys 0 to 255 and changes the frame copy only.
int32_t IO_GetKeyboardKey();
void IO_SetKeyboardKey(int32_t key);
// "keyboard_lastkey": the setter writes both copies and clears the pending current key.
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
// "keyboard_lastchar" as a code point; the setter writes both copies.
uint32_t IO_GetLastChar();
void IO_SetLastChar(uint32_t code);
// "keyboard_string" as UTF-8.
const char* IO_GetKeyboardString();
// Keeps at most the first 1024 code points; null empties it. Both copies.
void IO_SetKeyboardString(const char* text);
void IO_ClearKeyboardString();

// The key map applied to incoming keys: identity at start; keys above 255 map to themselves.
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t target);
void IO_ResetKeyMap();

// Sets the frame's held, pressed or released byte of a key (virtual keys); ignored out of range.
void IO_SetKeyDown(int32_t key);
void IO_SetKeyPressed(int32_t key);
void IO_SetKeyReleased(int32_t key);

// Clears held, pressed and released of one key (0 to 255) in both copies.
void IO_ClearKey(int32_t key);
// On activation changes: clears every key's state and the keys in both copies; the text stays.
void IO_ClearKeys();
// Frame-state writer for input playback; keys outside 0 to 255 are ignored.
void IO_SetKeyState(int32_t key, bool held, bool released, bool pressed);

// As IO_ClearKeys, and the text and the last character too.
void IO_ClearKeyboard();

// The keyboard's share of the frame's input update: the first call copies the frame state into the
// pending one; the left and right Shift keys follow the system's state while Shift is held; then
// the pending state becomes the frame's, keeping a press and release that came between frames.
// The frame's pressed and released bytes must have been cleared before.
void IO_UpdateKeyboard();
void IO_ClearKeyboardFrameMarks();
