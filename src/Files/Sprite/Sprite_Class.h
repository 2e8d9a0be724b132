#pragma once
// stand-in: the least of a sprite that the object model reads: size, origin, frame count, mask rectangle,
// precise and oriented-box flags, the sprite type and the collision masks with their tests.
// Sprites are not loaded from the game file yet; code that needs one adds it to the table. Without
// mask bitmaps a precise test finds the frame solid over its whole mask rectangle.

#include <cstdint>
#include <vector>

class CInstance;
struct TexturePageEntry;

constexpr int32_t SPRITE_TYPE_BITMAP = 0;
constexpr int32_t SPRITE_TYPE_VECTOR = 1;
constexpr int32_t SPRITE_TYPE_SKELETON = 2;

struct SpriteNineSliceBlock {
    int32_t left, top, right, bottom;
    bool enabled;
    int32_t tileModes[5];
};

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

    // Drawing (Sprite_Class_Draw.cpp): one frame on the current target, the frame wrapped into
    // range, culled against the view. Angles in degrees, colours 0xBBGGRR, alpha 0..1.
    void Draw(float subImage, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
    // At the origin, unscaled, white with the draw alpha.
    void DrawSimple(float subImage, float x, float y);
    // With the instance's frame, position, scales, angle, blend and alpha.
    void DrawInstance(CInstance* instance);
    // With the instance's frame and position only.
    void DrawInstanceSimple(CInstance* instance);
    // The top-left corner at (x, y), stretched to width x height.
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
    // A rectangle of the frame (in pixels of the whole frame), its top-left corner at (x, y).
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xScale,
                  float yScale, uint32_t colour, float alpha);
    // A part scaled and turned about its top-left corner, one colour per corner (clockwise from top-left).
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xScale,
                     float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    // The whole frame over four free corners (clockwise from top-left).
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    // Copies repeated through (x, y) along the chosen directions.
    void DrawTiled(int32_t frame, float x, float y, float xScale, float yScale, bool horizontal, bool vertical,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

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
    std::vector<TexturePageEntry*> m_frameEntries; // one per frame, null for none
    std::vector<int32_t> m_textureIds;             // frames of a sprite without entries
    char* m_name = nullptr;
    uint32_t m_sequenceOffset = 0; // non-zero when the sprite has a sequence
    SpriteNineSliceBlock* m_nineSlice = nullptr;
    int32_t m_boundingRadius = 0;

private:
    bool HasSequence() const;
    bool NineSliceEnabled() const;
    TexturePageEntry* FrameEntry(int32_t frame) const;
    int32_t FrameTextureId(int32_t frame) const;
    void DrawTransformed(int32_t frame, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                         float alpha, const char* entryMessage, const char* idMessage);
    void DrawUnscaled(int32_t frame, float x, float y, const char* entryMessage, const char* idMessage);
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
