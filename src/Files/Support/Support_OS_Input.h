#pragma once
// Direct keyboard queries, the clipboard and the window focus, by the original platform's
// virtual-key codes. Without a window nothing is pressed and the clipboard lives in memory.

// "keyboard_check_direct": key 1 asks for any key from 8 to 254; 1 when down, else 0.
int OS_KeyboardCheckDirect(int key);
int OS_KeyboardGetNumLock();
// Presses and releases NumLock when its state differs from on.
void OS_KeyboardSetNumLock(bool on);
void OS_KeyboardKeyPress(int key);
void OS_KeyboardKeyRelease(int key);

int OS_ClipboardHasText();
// The clipboard's text as a new text, empty when there is none.
char* OS_ClipboardGetText();
// Empties the clipboard and puts a non-empty text on it; false (nothing changed) for null.
bool OS_ClipboardSetText(const char* text);

bool OS_WindowHasFocus();
