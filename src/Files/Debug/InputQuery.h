#pragma once
// The modal dialogs that ask the player: a text entry and a yes/no question. Without a display, a
// dialog program or in a headless run they answer at once as cancelled (no).

#include <string>

// Shows the prompt with the default text (at most 8,193 bytes of it); true with the entered text
// in answer when confirmed, false with answer untouched when cancelled.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
// 1 for yes, 0 for no.
int Dialog_Question(const char* caption, const char* text);
