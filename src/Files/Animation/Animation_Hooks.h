#pragma once
// Start-up fills the sprite and instance seams with skeletal animation.

void Animation_InstallHooks();
// True when every seam entry is skeletal animation's.
bool Animation_HooksInstalled();
