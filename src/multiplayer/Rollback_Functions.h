#pragma once
// The rollback built-ins ("rollback_create_game", "rollback_get_input", ...) and the six read-only
// rollback variables, whose getters the rollback layer installs on the rows the variable table keeps
// for them.

void InitRollbackFunctions();
void InitRollbackVariables();
