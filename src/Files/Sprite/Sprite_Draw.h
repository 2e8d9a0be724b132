#pragma once
// State shared by the sprite draw family.

class CInstance;

// The instance whose drawing is under way (draw_self, draw_sprite_ext, an instance's own draw);
// null otherwise. Skeletal sprites pose with its animation.
extern CInstance* g_CurrentDrawInstance;
