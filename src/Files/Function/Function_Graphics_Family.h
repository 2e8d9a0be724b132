#pragma once
// The parts of the graphics family's registration, each in the file of its built-ins.

// "display_*" and "window_get_visible_rects".
void InitGraphicDisplayFunctions();
// "window_*" but "window_get_visible_rects".
void InitGraphicWindowFunctions();
// Text drawing, the text draw state, text measuring and the font queries.
void InitGraphicTextFunctions();
// "sprite_get_info".
void InitSpriteInfoFunctions();
// "colour_get_*", "make_colour_*", "merge_colour" and their "color" twins.
void InitColourFunctions();
// "draw_sprite*" and "draw_self".
void InitSpriteDrawFunctions();
// "surface_*", "draw_surface*", "screen_save" and "screen_save_part".
void InitGraphicSurfaceFunctions();
