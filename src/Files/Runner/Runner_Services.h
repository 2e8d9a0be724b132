#pragma once
// The one place where start-up joins lower code to the higher code it calls back: the allocator's
// out-of-memory report, the host's message pump, the frame tick's services, the saved-game blocks
// of the run values, the global variables and the rooms, and the collector's room test.

#include <string>

// Sets every seam once, before the game file loads, and checks that each is set. False (with the
// missing seams on the error console) when one is not.
bool Runner_InstallServices();
// The names of the seams that are not set, separated by ", "; empty when all are.
std::string Runner_MissingServices();
