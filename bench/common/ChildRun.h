#pragma once
// Benchmarks that time whole programs: a child started with its output thrown away, and what the
// system counted for it (wall time, its own processor time, its peak resident memory).

#include <string>
#include <vector>

struct ChildTimes {
    double wall = 0;
    double cpu = 0;           // user + system, the child's own
    double peakMegabytes = 0; // the child's largest resident set
};

// Runs args[0] (a path) with the environment; the exit code, or -1 when it could not be run.
// times may be null.
int RunChild(const std::vector<std::string>& args, const std::vector<std::string>& environment, ChildTimes* times);

// This process's environment without the display (children run headless) and with HOME replaced.
std::vector<std::string> HeadlessEnvironment(const std::string& home);

// Seconds on the monotonic clock.
double Now();
double Best(const std::vector<double>& values);
double Median(std::vector<double> values);
