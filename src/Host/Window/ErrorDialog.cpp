#include "Host/Window/ErrorDialog.h"

#include "Host/Os/StopSignals.h"
#include "Host/Window/Clipboard.h"
#include "Host/Window/ErrorBoxFit.h"
#include "Host/Window/LostDisplay.h"
#include "Host/Window/MessageBox.h"
#include "Host/Window/SdlWindowHandle.h"

#include "Host/Os/SdlLibrary.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <algorithm>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// How long the wait for the box sleeps between looks at the stop signals, which may arrive just
// before it starts to sleep.
constexpr int kStopCheckMilliseconds = 200;

enum class BoxOutcome { Pressed, NotShown, Stopped };

// A screen as small as those still in use, for when video is not up and no screen can be asked.
constexpr SDL_Rect kSmallScreen{0, 0, 800, 600};

// The room the box has: the system shows it on the first screen, and the player looks at the
// screen of the game's window, so it fits the smaller of the two each way (their usable parts,
// without the desktop's own bars).
SDL_Rect BoxScreen(const host::SdlFunctions& sdl)
{
    if (!host::SdlSubsystemUp(SDL_INIT_VIDEO))
        return kSmallScreen;
    SDL_Window* window = host::CurrentSdlWindow();
    const int displays[] = {0, window != nullptr ? sdl.GetWindowDisplayIndex(window) : 0};
    SDL_Rect room{0, 0, 0, 0};
    for (const int display : displays) {
        SDL_Rect usable{};
        if (display < 0 ||
            (sdl.GetDisplayUsableBounds(display, &usable) != 0 && sdl.GetDisplayBounds(display, &usable) != 0))
            continue;
        room.w = room.w == 0 ? usable.w : std::min(room.w, usable.w);
        room.h = room.h == 0 ? usable.h : std::min(room.h, usable.h);
    }
    return room.w > 0 && room.h > 0 ? room : kSmallScreen;
}

// Shows the box in a child process of its own group, so that the game's process goes on hearing
// the stop signals (a stop ends the box and answers "Abort") and lives on when the display goes
// away (the child dies, the box is as not shown).
BoxOutcome AskInChild(const SDL_MessageBoxData& data, int* pressed)
{
    // A stop that arrived while the error was being reported (the window's pump may have taken it)
    // answers the box before it shows.
    if (host::StopEverRequested())
        return BoxOutcome::Stopped;
    // SDL is loaded here, before the fork: the child only shows the box.
    const host::SdlFunctions* sdl = host::SdlLoad();
    if (sdl == nullptr)
        return BoxOutcome::NotShown;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return BoxOutcome::NotShown;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return BoxOutcome::NotShown;
    }
    if (child == 0) {
        setpgid(0, 0);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        host::EndOnLostDisplay(true);
        int answer[2] = {-1, -1};
        answer[0] = sdl->ShowMessageBox(&data, &answer[1]);
        const bool written = write(ends[1], answer, sizeof answer) == sizeof answer;
        _exit(written ? 0 : 1);
    }
    setpgid(child, child);
    close(ends[1]);
    BoxOutcome outcome = BoxOutcome::NotShown;
    for (;;) {
        pollfd wait{ends[0], POLLIN, 0};
        const int ready = poll(&wait, 1, kStopCheckMilliseconds);
        if (ready > 0) {
            int answer[2] = {-1, -1};
            if (read(ends[0], answer, sizeof answer) == sizeof answer && answer[0] == 0) {
                *pressed = answer[1];
                outcome = BoxOutcome::Pressed;
            }
            break;
        }
        if (ready < 0 && errno != EINTR)
            break;
        if (host::TakeStopRequest()) {
            kill(-child, SIGKILL);
            outcome = BoxOutcome::Stopped;
            break;
        }
    }
    close(ends[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return outcome;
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
    const SdlFunctions* sdl = host::DisplayAvailable() ? SdlLoad() : nullptr;
    if (sdl == nullptr)
        return 1;
    std::vector<SDL_MessageBoxButtonData> buttons;
    buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kErrorDialogAbort, "Abort"});
    if (canContinue)
        buttons.push_back({0, kErrorDialogIgnore, "Ignore"});
    buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kErrorDialogCopy, "Copy"});
    buttons.push_back({0, kErrorDialogClear, "Clear"});
    const SDL_Rect screen = BoxScreen(*sdl);
    for (;;) {
        const std::string fitted = FitErrorBoxText(dialog.Shown(), screen.w, screen.h);
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_ERROR;
        data.title = "Code Error";
        data.message = fitted.c_str();
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int pressed = -1;
        if (AskInChild(data, &pressed) != BoxOutcome::Pressed)
            return 1;
        // Closing the box without a button counts as "Abort".
        const int result = dialog.Press(pressed < 0 ? kErrorDialogAbort : pressed);
        if (result >= 0)
            return result;
    }
}
