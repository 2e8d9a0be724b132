#pragma once
// The runner's process entry and its start stages. One process runs passes of a restart loop:
// each pass finds and reads the game file, runs the early initialisation and the start stages,
// runs the game and shuts everything down again; a pass is followed by another only when "-exit"
// named a game to play next.

#include <cstdint>

// The whole life of the process; returns its exit code.
int Zorvane_Main(int argc, char** argv);

// The early initialisation of one pass: allocator hooks, clock, CRC table, temporary directory and
// the process-wide tables of the subsystems. True when the pass can go on.
bool RunnerEarlyInit();
// The start stages of one pass on the game file at gamePath (absolute; null when none was given,
// for the open-file dialog), each printed on the error console before it runs. False when no
// game could be run at all (no game file, or a file whose header cannot be read): the exit code is
// then 1 and the process ends after the shutdown. True otherwise, also when a later stage failed:
// the game is then not started and the exit code is 1.
bool RunnerStartup(const char* gamePath);
// After the main loop: ends input and the profiler.
void RunnerEndIO();
