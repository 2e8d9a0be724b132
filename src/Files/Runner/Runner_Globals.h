#pragma once
// Process-wide values of the runner's entry point (the run state, g_RunState, is kept with the
// game globals of the object model). They are made before the entry point runs and
// are not made again by a relaunch: a later pass sees what the previous pass left.

#include <cstdint>

class TErrStreamConsole;

// Returned by the entry point: 0, the value given to "game_end", or 1 when no game could be run.
extern int32_t g_ExitCode;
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
