#pragma once
// The system clipboard's text (UTF-8). It is SDL's while SDL's video subsystem is up; without a
// display it lives in this process's memory, so copy and paste inside the game still work.

#include <string>

namespace host {
bool ClipboardHasText();
// The clipboard's text; empty when it holds none.
std::string ClipboardText();
// Empties the clipboard, then puts a non-empty text on it; false when the clipboard refused.
bool SetClipboardText(const char* text);
} // namespace host
