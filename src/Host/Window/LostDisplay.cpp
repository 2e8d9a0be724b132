#include "Host/Window/LostDisplay.h"

#include <dlfcn.h>

#include <cstdio>
#include <unistd.h>

namespace {
// Xlib's handler type; the display is not read.
using IOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler handler);

bool s_quiet = false;

// Xlib ends the process itself when this returns, through exit(), whose teardown would reach the
// graphics driver over the dead connection: the program ends here instead.
int OnConnectionLost(void*)
{
    if (!s_quiet) {
        std::fflush(stdout);
        std::fputs("zorvane: the display went away; the game ends\n", stderr);
    }
    _exit(host::kLostDisplayExitCode);
}
} // namespace

void host::EndOnLostDisplay(bool quiet)
{
    s_quiet = quiet;
    // The X library is the one SDL has loaded; without it there is no X connection to watch.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    if (auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(library, "XSetIOErrorHandler")))
        set(OnConnectionLost);
    dlclose(library);
}
