#pragma once
// The modal "Code Error" dialog: the error text with the buttons "Abort", "Ignore" (only when the
// game can continue), "Copy" (the text to the clipboard) and "Clear" (empties the text).

#include <string>

namespace host {
constexpr int kErrorDialogAbort = 3;
constexpr int kErrorDialogIgnore = 4;
constexpr int kErrorDialogCopy = 1063;
constexpr int kErrorDialogClear = 1064;

// What the dialog shows and what its buttons do.
class ErrorDialog {
public:
    ErrorDialog(const char* utf8Text, bool canContinue);

    // Handles a button: the dialog's result (1 for "Abort", 0 for "Ignore"), or -1 while it stays
    // open. "Ignore" is refused while the game cannot continue.
    int Press(int button);
    // The text shown: a single space after "Clear".
    const std::string& Shown() const { return m_shown; }
    bool CanContinue() const { return m_canContinue; }

private:
    std::string m_shown;
    bool m_hasText;
    bool m_canContinue;
};

// Shows the dialog until "Abort" or "Ignore" and returns the dialog's result (the engine has put
// the error on standard output before). The text is fitted to the screen: long lines wrapped, lines
// past its height left out ("Copy" takes the whole text). Without a display, when no box can be
// shown, or when a stop signal arrives while it is open, the answer is "Abort".
int RunErrorDialog(const char* utf8Text, bool canContinue);
} // namespace host
