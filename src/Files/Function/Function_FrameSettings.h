#pragma once
// The built-ins that set how frames are paced and presented: the game speed, draw events and the
// display timing method.

// Registers "game_set_speed", "game_get_speed", "draw_enable_drawevent", "display_reset",
// "display_set_timing_method" and "display_get_timing_method".
void InitFrameSettingsFunctions();
