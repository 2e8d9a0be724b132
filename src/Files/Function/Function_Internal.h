#pragma once
// The language runtime's internal built-ins ("@@NewZVLObject@@", "@@try_hook@@", "$PRINT", ...).

// Registers the internal functions, in their fixed order.
void InitInternalFunctions();
