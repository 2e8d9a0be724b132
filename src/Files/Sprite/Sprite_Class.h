#pragma once
// stand-in: the least of a sprite that the object model reads: size, origin, frame count, mask rectangle,
// precise and oriented-box flags, the sprite type and the collision masks with their tests.
// Sprites are not loaded from the game file yet; code that needs one adds it to the table. Without
// mask bitmaps a precise test finds the frame solid over its whole mask rectangle.

#include <cstdint>
#include <vector>

constexpr int32_t SPRITE_TYPE_BITMAP = 0;
constexpr int32_t SPRITE_TYPE_SKELETON = 2;

// Where a frame stands in the room: its instance's bounding box, position, scales and angle.
struct SpritePlacement {
    int32_t frame;
    float left, top, right, bottom;
    float x, y;
    float xscale, yscale;
    float angle; // degrees
};

class CSprite {
public:
    // Mask tests of a placed frame against a point, a rectangle, a line, an ellipse (its bounding
    // corners) or another placed sprite frame (the last also with whole-pixel, inclusive boxes).
    bool CollisionPoint(const SpritePlacement& at, float x, float y) const;
    bool CollisionRectangle(const SpritePlacement& at, float x1, float y1, float x2, float y2) const;
    bool CollisionLine(const SpritePlacement& at, float x1, float y1, float x2, float y2) const;
    bool CollisionEllipse(const SpritePlacement& at, float x1, float y1, float x2, float y2) const;
    bool CollisionSprite(const SpritePlacement& at, const CSprite* other, const SpritePlacement& otherAt) const;
    bool CollisionSpriteInt(const SpritePlacement& at, const CSprite* other, const SpritePlacement& otherAt) const;
    // The frame's pixel (sprite coordinates) is solid.
    bool MaskSolid(int32_t frame, int32_t px, int32_t py) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_xOrigin = 0;
    int32_t m_yOrigin = 0;
    int32_t m_numFrames = 1;
    float m_bboxLeft = 0.0f; // mask rectangle, inclusive
    float m_bboxTop = 0.0f;
    float m_bboxRight = 0.0f;
    float m_bboxBottom = 0.0f;
    bool m_precise = false;
    bool m_orientedBox = false; // collides as a rotated rectangle
    int32_t m_type = SPRITE_TYPE_BITMAP;
    // Collision masks: one per frame, or one for every frame; m_width × m_height bytes each, not
    // 0 where the frame is solid. Only precise sprites use them.
    std::vector<std::vector<uint8_t>> m_masks;
};

// The sprite or null (index outside the table or empty slot).
CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
// The number of sprites in the table.
int32_t Sprite_CountLive();
// Appends a sprite, which the table then owns; returns its index.
int32_t Sprite_Add(CSprite* sprite);
// Deletes every sprite and empties the table.
void Sprite_Clear();
