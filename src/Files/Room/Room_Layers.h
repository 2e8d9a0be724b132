#pragma once
// The layer, tilemap and tile built-ins.

void InitLayerFunctions();
