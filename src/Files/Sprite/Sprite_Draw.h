#pragma once
// Drawing a sprite record on the current target (Sprite_Class_Draw.cpp, Sprite_Vector_Draw.cpp):
// the frame wrapped into range and culled against the view. Angles in degrees, colours 0xBBGGRR,
// alpha 0..1.

#include <cstdint>

class CNineSliceData;
class CSprite;
struct SpriteInstancePose;

void Sprite_Draw(CSprite& sprite, float subImage, float x, float y, float xScale, float yScale, float angle,
                 uint32_t colour, float alpha);
// At the origin, unscaled, white with the draw alpha.
void Sprite_DrawSimple(CSprite& sprite, float subImage, float x, float y);
// With an instance's frame, position, scales, angle, blend and alpha. Skeletal sprites show the
// skeleton of the instance the caller names as the one being drawn.
void Sprite_DrawInstance(CSprite& sprite, const SpriteInstancePose& pose);
// With an instance's frame and position only.
void Sprite_DrawInstanceSimple(CSprite& sprite, const SpriteInstancePose& pose);
// The top-left corner at (x, y), stretched to width x height.
void Sprite_DrawStretched(CSprite& sprite, int32_t frame, float x, float y, float width, float height, uint32_t colour,
                          float alpha);
// A rectangle of the frame (in pixels of the whole frame), its top-left corner at (x, y).
void Sprite_DrawPart(CSprite& sprite, int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, uint32_t colour, float alpha);
// A part scaled and turned about its top-left corner, one colour per corner (clockwise from top-left).
void Sprite_DrawGeneral(CSprite& sprite, int32_t frame, float left, float top, float width, float height, float x,
                        float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha);
// The whole frame over four free corners (clockwise from top-left).
void Sprite_DrawPos(CSprite& sprite, int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4, uint32_t colour, float alpha);
// Copies repeated through (x, y) along the chosen directions.
void Sprite_DrawTiled(CSprite& sprite, int32_t frame, float x, float y, float xScale, float yScale, bool horizontal,
                      bool vertical, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                      float alpha);

// A vector sprite's frame of the timeline (wrapped) with the origin at (x, y), scaled, turned by
// angle degrees, tinted by colour (0xBBGGRR) and alpha.
void Sprite_DrawVector(CSprite& sprite, int32_t frame, float xOrigin, float yOrigin, float x, float y, float xScale,
                       float yScale, float angle, uint32_t colour, float alpha);
void Sprite_DrawVectorTiled(CSprite& sprite, int32_t frame, float x, float y, float xScale, float yScale,
                            bool horizontal, bool vertical, float areaLeft, float areaTop, float areaWidth,
                            float areaHeight, uint32_t colour, float alpha);

// A frame of a bitmap sprite through its nine-slice settings at (x, y) with the drawn size
// (negative flips), turned by the angle (degrees) about the sprite's origin, or about the frame's
// top-left corner with ignoreOrigin. The frame wraps into range.
void NineSlice_Draw(CNineSliceData& nineSlice, float x, float y, float width, float height, float angle,
                    uint32_t colour, float alpha, int32_t frame, const CSprite* sprite, bool ignoreOrigin);
