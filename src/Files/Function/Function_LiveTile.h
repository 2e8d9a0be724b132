#pragma once
// The Windows store built-ins ("win8_livetile_tile_notification", "uwp_appbar_enable", ...), which
// answer 0 with a notice on this platform.

#include "Files/Function/Function_PlatformStub.h"

#include <span>

void InitWin8Functions();
// The Windows 8 names and the UWP names, with their registered counts.
std::span<const PlatformStub> LiveTile_Windows8Names();
std::span<const PlatformStub> LiveTile_UwpNames();
