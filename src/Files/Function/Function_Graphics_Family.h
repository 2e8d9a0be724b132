#pragma once
// The parts of the graphics family's registration, each in the file of its built-ins.

// "display_*" and "window_get_visible_rects".
void InitGraphicDisplayFunctions();
// "window_*" but "window_get_visible_rects".
void InitGraphicWindowFunctions();
// "surface_*", "draw_surface*", "screen_save" and "screen_save_part".
void InitGraphicSurfaceFunctions();
