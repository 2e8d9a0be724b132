/*
 * Defines the single hook table shared by the runner and the built-ins.
 */
#include "Files/Function/Function_RunnerHooks.h"

LibraryRunnerHooks g_LibraryRunnerHooks;
