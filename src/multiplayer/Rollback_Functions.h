#pragma once
// The rollback built-ins ("rollback_use_manual_start", ...).

void InitRollbackFunctions();
