#pragma once
// The built-in instance variables of the world, registered in the interpreter's table. The global
// variables, which read every area, are the library's (Function_BuiltInVariables).

#include "Files/Code/Variable_BuiltInTable.h"

// The instance variables in their fixed order (ids 0 to 90).
void Variable_BuiltIn_AddInstanceVariables();
