#pragma once
// Running the real runner under an X virtual frame buffer, for the tests that need a display.

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";
// A screen of 1024 x 768. Without "-noreset" the server resets when the runner, its last client,
// disconnects, and signals xvfb-run again (SIGUSR1, as when it became ready); arriving while
// xvfb-run removes its temporary folder, the signal makes that step seem to fail and xvfb-run
// ends with its own code 5 in place of the runner's.
constexpr const char* kServerArguments = "-screen 0 1024x768x24 -noreset";
