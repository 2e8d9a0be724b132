#pragma once
// Drawing posed skeletons as textured triangles, and their bounding boxes as lines.

#include <cstdint>

class CInstance;
class CSkeletonSprite;
class CSprite;
struct CSkeletonInstance;

namespace skel {
class Skeleton;
class SkeletonBounds;
} // namespace skel

// Set by draw_enable_skeleton_blendmodes: slots' blend modes choose the blend factors.
extern bool SkeletonBlendModesEnabled;

// The owner's skeleton (SkeletonOwnerInstance) when it has one, else a temporary one at the frame.
void CSkeletonInstance_Draw(CSkeletonSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                            float angle, uint32_t colour, float alpha);
void CSkeletonSprite_DrawAnimation(CSkeletonSprite* sprite, const char* animation, const char* skin, float frame,
                                   float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                   float alpha, CInstance* instance);
void CSkeletonSprite_DrawAtTime(CSkeletonSprite* sprite, const char* animation, const char* skin, float time, float x,
                                float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void CSkeletonSprite_DrawInstance(CSkeletonSprite* sprite, const CSkeletonInstance* source, const char* animation,
                                  const char* skin, float frame, float x, float y, float xscale, float yscale,
                                  float angle, uint32_t colour, float alpha);
void CSkeletonSprite_DrawCollision(CSkeletonSprite* sprite, const char* animation, float frame, float x, float y,
                                   float xscale, float yscale, float angle, const CSprite* frameRate);
void CSkeletonSprite_DrawSkeleton(CSkeletonSprite* sprite, const skel::Skeleton& skeleton, uint32_t colour,
                                  float alpha);
void SkeletonBounds_DebugDraw(const skel::SkeletonBounds& bounds);
// One line in the current draw colour.
void SkeletonDebug_DrawLine(float x1, float y1, float x2, float y2);
// The world-vertex scratch of every draw with room for at least pairs float pairs: one zero-filled
// block on a 128-byte boundary, grown to the next power of two (the old block freed) and never
// shrunk. Null when it cannot grow.
float* SkeletonScratch_Reserve(uint32_t pairs);
