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
