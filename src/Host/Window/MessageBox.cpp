#include "Host/Window/MessageBox.h"

#include "Host/Os/SdlLibrary.h"

#include <cstdio>
#include <cstdlib>

bool host::DisplayAvailable()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

int host::ShowMessageBox(const char* utf8Title, const char* utf8Text)
{
    const char* title = utf8Title != nullptr ? utf8Title : "";
    const char* text = utf8Text != nullptr ? utf8Text : "";
    // SDL takes UTF-8 as it is, so non-ASCII text needs no conversion here; no icon, like a plain OK box.
    const SdlFunctions* sdl = DisplayAvailable() ? SdlLoad() : nullptr;
    if (sdl != nullptr && sdl->ShowSimpleMessageBox(0, title, text, nullptr) == 0)
        return kMessageBoxOK;
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
    return kMessageBoxOK;
}
