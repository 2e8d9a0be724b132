#pragma once
// The live-tile built-ins ("win8_livetile_tile_notification", ...), which do nothing on this platform.

void InitLiveTileFunctions();
