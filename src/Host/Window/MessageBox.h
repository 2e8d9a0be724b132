#pragma once
// The modal message box with a single OK button.

namespace host {
// The result of a box closed with its OK button (also given when no box could be shown).
constexpr int kMessageBoxOK = 1;

// Shows a topmost box with the UTF-8 title and text and waits until it is closed. Without a
// display, or when the box cannot be shown, the title and text go to standard error instead.
int ShowMessageBox(const char* utf8Title, const char* utf8Text);
// True when a display server is named (X11 or Wayland), so boxes can be shown.
bool DisplayAvailable();
} // namespace host
