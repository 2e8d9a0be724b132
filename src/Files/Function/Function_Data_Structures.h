#pragma once
// The data-structure built-ins ("ds_set_precision", ...).

void InitDSFunctions();

// Points "ds_grid_set" and "ds_grid_get" at their checked forms (bounds messages, id errors) or at
// release mode's unchecked ones.
void DsSetGridAccessChecks(bool checked);
