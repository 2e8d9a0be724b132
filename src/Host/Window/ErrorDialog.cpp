#include "Host/Window/ErrorDialog.h"

#include "Host/Window/Clipboard.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
bool DisplayAvailable()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

int ShowOnConsole(const std::string& text)
{
    std::fprintf(stderr, "Code Error:\n%s\n", text.c_str());
    std::fflush(stderr);
    return 1;
}
} // namespace

host::ErrorDialog::ErrorDialog(const char* utf8Text, bool canContinue)
    : m_shown(utf8Text != nullptr ? utf8Text : ""), m_hasText(utf8Text != nullptr), m_canContinue(canContinue)
{
}

int host::ErrorDialog::Press(int button)
{
    switch (button) {
    case kErrorDialogAbort:
        return 1;
    case kErrorDialogIgnore:
        return m_canContinue ? 0 : -1;
    case kErrorDialogCopy:
        if (m_hasText)
            SetClipboardText(m_shown.c_str());
        return -1;
    case kErrorDialogClear:
        m_hasText = false;
        m_shown.assign(1, ' ');
        return -1;
    default:
        return -1;
    }
}

int host::RunErrorDialog(const char* utf8Text, bool canContinue)
{
    ErrorDialog dialog(utf8Text, canContinue);
    if (!DisplayAvailable())
        return ShowOnConsole(dialog.Shown());
    std::vector<SDL_MessageBoxButtonData> buttons;
    buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kErrorDialogAbort, "Abort"});
    if (canContinue)
        buttons.push_back({0, kErrorDialogIgnore, "Ignore"});
    buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kErrorDialogCopy, "Copy"});
    buttons.push_back({0, kErrorDialogClear, "Clear"});
    for (;;) {
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_ERROR;
        data.title = "Code Error";
        data.message = dialog.Shown().c_str();
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0)
            return ShowOnConsole(dialog.Shown());
        // Closing the box without a button counts as "Abort".
        const int result = dialog.Press(pressed < 0 ? kErrorDialogAbort : pressed);
        if (result >= 0)
            return result;
    }
}
