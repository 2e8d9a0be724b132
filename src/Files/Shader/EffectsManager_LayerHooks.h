#pragma once
// The effects manager's side of what layers and their drawing need of it: whether a value is an
// effect, the host of a layer's effect and the call of its methods around the layer.

// Fills every entry of the layers' effect hooks (start-up).
void FX_InstallLayerHooks();
// True when every entry is the effects manager's own.
bool FX_LayerHooksInstalled();
