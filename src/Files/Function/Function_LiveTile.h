#pragma once
// The Windows store built-ins ("win8_livetile_tile_notification", "uwp_appbar_enable", ...), which
// answer 0 with a notice on this platform.

void InitWin8Functions();
