#pragma once
// The services that lower code reaches through a seam, filled in from the running engine once, at
// start-up, before the game file loads.

void Runner_InstallServices();
