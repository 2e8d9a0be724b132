#pragma once
// Targets that load a whole game file do it as the running game does: with the seams the runner
// fills at start-up installed (the collector's thread, which the load starts, reads the clock
// through the interpreter's services).

#include "Files/Runner/Runner_GlobalObject.h"
#include "Files/Runner/Runner_LibraryServices.h"
#include "Files/Runner/Runner_VMServices.h"

// Installs the interpreter's and the library's services, once.
inline void InstallRunnerServices()
{
    static const bool installed = [] {
        Runner_InstallVMServices();
        Runner_InstallLibraryServices();
        return true;
    }();
    (void)installed;
}

// Makes the global object and its container, the collector's roots, once, as the running game has
// them: without them, what start-up keeps as a root (the prototypes of native structs) is collected.
inline void InstallGlobalObjects()
{
    static const bool installed = [] {
        Form_BeginGlobalObjects();
        Form_EndGlobalObjects();
        return true;
    }();
    (void)installed;
}
