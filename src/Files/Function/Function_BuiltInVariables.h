#pragma once
// The built-in variables registered in the interpreter's table: the world's instance variables,
// then the global ones, which read the room, input, graphics and the engine's state.

#include "Files/Code/Variable_BuiltInTable.h"

// Start-up: a fresh table, then the instance and the global variables.
void Variable_BuiltIn_Init();
// Records the instance built-in count, then the global, os_/browser_ and rollback variables.
void Variable_BuiltIn_AddGlobalVariables();
