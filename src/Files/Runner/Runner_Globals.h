#pragma once
// Process-wide values of the runner's entry point (the exit code and the run state are kept
// with the error path and the game globals of the object model). They are made before the entry point runs and
// are not made again by a relaunch: a later pass sees what the previous pass left.

#include <cstdint>

struct TErrStreamConsole;
// Set when a quit message was taken from the queue.
extern bool g_QuitRequested;

// The scheduler period in force (milliseconds) and whether one is; the sleep margin that was in
// force before it was set; the smallest and largest periods the timer offers.
extern uint32_t g_SchedulerPeriod;
extern bool g_SchedulerPeriodSet;
extern int32_t g_SavedSleepMargin;
extern uint32_t g_TimerPeriodMin;
extern uint32_t g_TimerPeriodMax;

// The error-stream console that start-up makes the error console; made once per process.
TErrStreamConsole* Runner_ErrorStreamConsole();
