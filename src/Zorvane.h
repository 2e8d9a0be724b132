#pragma once

// Runs the start stages, the game and the shutdown; returns the process exit code.
int Zorvane_Main(int argc, char** argv);
