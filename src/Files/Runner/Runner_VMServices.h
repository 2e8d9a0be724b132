#pragma once
// The interpreter's seams (its world services and its debugger hooks), filled from the world,
// the library and the debugger. Part of Runner_InstallServices; test programs call it on its own.

#include <cstddef>
#include <string>

// One seam of the start-up check: its name and whether it is set.
struct RunnerSeam {
    const char* name;
    bool set;
};

// The names of the seams that are not set, separated by ", "; empty when all are.
std::string Runner_MissingOf(const RunnerSeam* seams, size_t count);

void Runner_InstallVMServices();
// The names of the interpreter's seams that are not set, separated by ", "; empty when all are.
std::string Runner_MissingVMServices();
