#pragma once
// The parts of the graphics family's registration, each in the file of its built-ins; the family's
// init function calls them in the family's order.

// "draw_sprite*" and "draw_self".
void InitSpriteDrawFunctions();
// Points, lines, rectangles, circles, ellipses, triangles, arrows, buttons, health bars, the
// clears and paths.
void InitShapeFunctions();
// The eight "draw_text*" built-ins and their "color" twins.
void InitTextDrawFunctions();
// "draw_surface*".
void InitSurfaceDrawFunctions();
// "draw_primitive_*" and "draw_vertex*"; the primitive builder of scripts.
void InitPrimitiveFunctions();
// The draw colour, alpha, font, alignment, circle precision, the drawing switches and the pixel
// read-back; a game of the layer format starts with opaque white as its draw colour.
void InitDrawStateFunctions();
// The font and alignment part of the draw state, registered in its middle.
void InitTextStateFunctions();
// "colour_get_*", "make_colour_*", "merge_colour" and their "color" twins.
void InitColourFunctions();
// "display_*", "window_get_visible_rects" and the screen saves.
void InitGraphicDisplayFunctions();
// "screen_save" and "screen_save_part".
void InitScreenSaveFunctions();
// "font_get_texture", "font_get_uvs", "font_cache_glyph" and "font_get_info".
void InitFontQueryFunctions();
// "skeleton_animation_get_event_frames" and "skeleton_animation_get_frame".
void InitSkeletonFrameFunctions();
// "sprite_get_info".
void InitSpriteInfoFunctions();
// "string_width", "string_height" and their "_ext" forms.
void InitTextMeasureFunctions();
// Skeleton animation, skins, attachments, bones, slots, bounds, lists and drawing.
void InitSkeletonFunctions();
// "surface_*".
void InitSurfaceFunctions();
// "window_*" but "window_get_visible_rects".
void InitGraphicWindowFunctions();
