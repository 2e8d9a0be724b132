#pragma once
// The seams of the built-ins and the debugger link, filled from the runner: the command line, the
// scheduler period, saving and loading the game, the draw-event switch, the quit request and the
// link's settings. Part of Runner_InstallServices; test programs call it on its own.

#include <string>

void Runner_InstallLibraryServices();
// The names of these seams that are not set, separated by ", "; empty when all are.
std::string Runner_MissingLibraryServices();
