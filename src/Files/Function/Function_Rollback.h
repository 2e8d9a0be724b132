#pragma once
// The rollback built-ins ("rollback_create_game", "rollback_get_input", ...).

void InitRollbackFunctions();
