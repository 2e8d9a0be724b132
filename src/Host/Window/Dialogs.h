#pragma once
// Modal open and save dialogs, shown by "zenity" when it is installed and a display exists.
// Without either, a dialog answers as if the user had cancelled.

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

// True when a dialog can be shown: "zenity" on the PATH and a display to show it on.
bool FileDialogsAvailable();
// Shows the dialog; true with the chosen path when the user picked a file. Every text reaches
// the dialog program as an argument of its own, never through a shell.
bool RunFileDialog(const FileDialogRequest& request, std::string* chosen);
} // namespace host
