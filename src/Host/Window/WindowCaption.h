#pragma once
// The main window's caption: the game's display name unless something changed it. Message boxes
// take their title from here.

#include <string>

namespace host {
// A copy of the current caption (UTF-8); "Made with Zorvane" until one is set.
std::string GetWindowCaption();
// Sets the caption; null restores the default.
void SetWindowCaption(const char* utf8Caption);
} // namespace host
