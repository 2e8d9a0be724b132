#pragma once
// Open, save, question, text-entry, message and login dialogs, shown by "zenity" when it is installed and
// a display exists. Without either, a dialog answers as if the user had cancelled. Every text reaches
// the dialog program as an argument of its own, never through a shell.

#include <string>
#include <vector>

namespace host {
struct FileDialogFilter {
    std::string description;
    std::vector<std::string> patterns; // e.g. "*.png"
};

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string directory;
    std::string defaultName;
    std::vector<FileDialogFilter> filters;
};

// A modal yes/no question; true for yes. No dialog to show answers no at once.
bool RunQuestionDialog(const std::string& title, const std::string& text);
// A modal text entry starting from `initial`; true with the entered text when confirmed. No dialog
// to show answers as a cancel at once.
bool RunEntryDialog(const std::string& title, const std::string& prompt, const std::string& initial,
                    std::string* answer);

enum class ModelessDialogKind { InputQuery, Question, Message, Login };

struct ModelessDialogRequest {
    ModelessDialogKind kind = ModelessDialogKind::Message;
    std::string title;
    std::string text;    // prompt, question or message
    std::string initial; // the entry's starting text
};

struct ModelessDialogAnswer {
    bool confirmed = false; // OK or Yes
    std::string output;     // what the dialog wrote, less its closing line feed; for a login the user
                            // name, kLoginFieldSeparator and the password
};

// Stands between the two fields of a login's answer: a control character no field can hold.
inline constexpr char kLoginFieldSeparator = '\x1f';

// Starts the dialog and returns at once; one at a time (an open one is closed first). False when no
// dialog can be shown.
bool OpenModelessDialog(const ModelessDialogRequest& request);
// True once the open dialog has ended, with its answer; false while it is open or when none is.
bool PollModelessDialog(ModelessDialogAnswer* answer);
// Ends the open dialog without an answer.
void CloseModelessDialog();

// True when a dialog can be shown: "zenity" on the PATH and a display to show it on.
bool FileDialogsAvailable();
// Shows the dialog; true with the chosen path when the user picked a file. Every text reaches
// the dialog program as an argument of its own, never through a shell.
bool RunFileDialog(const FileDialogRequest& request, std::string* chosen);
} // namespace host
