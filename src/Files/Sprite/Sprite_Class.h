#pragma once
// The least of a sprite that the object model reads: size, origin, frame count, mask rectangle,
// precise and oriented-box flags and the sprite type. Sprites are not loaded from the game file
// yet; code that needs one adds it to the table. Without mask bitmaps a precise test finds the
// frame solid over its whole mask rectangle.

#include <cstdint>

constexpr int32_t SPRITE_TYPE_BITMAP = 0;
constexpr int32_t SPRITE_TYPE_SKELETON = 2;

class CSprite {
public:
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
};

// The sprite or null (index outside the table or empty slot).
CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
// Appends a sprite, which the table then owns; returns its index.
int32_t Sprite_Add(CSprite* sprite);
// Deletes every sprite and empties the table.
void Sprite_Clear();
