#pragma once
// The built-in instance and global variables of the world, registered in the interpreter's table.

#include "Files/Code/Variable_BuiltInTable.h"

// Start-up: a fresh table, then the instance and the global variables.
void Variable_BuiltIn_Init();
// The instance variables in their fixed order (ids 0 to 90).
void Variable_BuiltIn_AddInstanceVariables();
// Records the instance built-in count, then the global, os_/browser_ and rollback variables.
void Variable_BuiltIn_AddGlobalVariables();
