#pragma once
// The instance whose drawing is under way, and what drawing its sprite takes of an instance.

class CInstance;
struct SpriteInstancePose;

// Set for an instance's own draw and for draw_self, draw_sprite_ext and the like from its events;
// null otherwise. Skeletal sprites pose with its animation.
extern CInstance* g_CurrentDrawInstance;

// The instance's frame, position, scales, angle, blend and alpha, as its sprite draws them.
SpriteInstancePose Instance_DrawPose(CInstance* instance);
