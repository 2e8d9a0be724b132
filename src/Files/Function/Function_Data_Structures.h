#pragma once
// The data-structure built-ins ("ds_set_precision", ...).

void InitDSFunctions();
