#pragma once
// The vector form of a sprite: an item table of pre-triangulated shapes and bitmaps, and a timeline
// of frames, each a display list of placed, colour-transformed items. Coordinates are in twentieths
// of a pixel; bounds are already in pixels. Built by CSprite::LoadVectorData, drawn by
// CSprite::DrawVector, hit-tested by the sprite's collision tests.

#include "Platform/Matrix.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TexturePage;

constexpr uint32_t VECTOR_ITEM_NONE = 0;
constexpr uint32_t VECTOR_ITEM_SHAPE = 1;
constexpr uint32_t VECTOR_ITEM_BITMAP = 2;

constexpr uint32_t VECTOR_FILL_SOLID = 1;
constexpr uint32_t VECTOR_FILL_GRADIENT = 2;
constexpr uint32_t VECTOR_FILL_BITMAP = 3;

struct VectorGradientStop {
    uint32_t ratio; // 0..255
    uint32_t colour;
};

struct VectorFillStyle {
    uint32_t kind = 0;
    uint32_t colour = 0; // solid
    // Gradient: kind 0 linear, 1 radial; its texture made at load (-1 and null when none).
    uint32_t gradientKind = 0;
    std::vector<VectorGradientStop> stops;
    int32_t textureId = -1;
    TexturePage* page = nullptr;
    // Gradient and bitmap: the frame entry holding the image (-1 for none).
    int32_t entryIndex = -1;
    // Bitmap: mode (0, 2 repeat; 1, 3 clamp), the id it names and that item's index (-1 for none).
    uint32_t mode = 0;
    uint32_t bitmapId = 0;
    int32_t bitmapIndex = -1;
    Matrix matrix{};
};

struct VectorSubshape {
    std::vector<float> vertices; // x, y pairs
    std::vector<uint16_t> fillTriangles;
    std::vector<float> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges; // anti-alias edge index pairs
    std::vector<float> fillOffsets;  // one x, y offset per vertex
    std::vector<uint16_t> lineEdges;
    std::vector<float> lineOffsets;
    int32_t fillStyle = -1; // negative: no fill
    int32_t lineStyle = -1; // negative: no line
};

struct VectorStyleGroup {
    std::vector<VectorSubshape> subshapes;
    std::vector<std::unique_ptr<VectorFillStyle>> fillStyles; // null for an unknown kind
    std::vector<uint32_t> lineColours;
};

struct VectorItem {
    uint32_t kind = VECTOR_ITEM_NONE;
    uint32_t id = 0;
    // Shape.
    uint32_t bounds[4] = {};
    std::vector<VectorStyleGroup> groups;
    // Bitmap: its own texture (-1 until made) or the frame entry that holds it.
    int32_t textureId = -1;
    TexturePage* page = nullptr;
    int32_t entryIndex = -1;
    int32_t width = 0, height = 0;
};

struct VectorDisplayObject {
    uint32_t kind = 0; // 0: not drawn
    uint32_t itemIndex = 0;
    uint32_t depth = 0;
    uint32_t clipDepth = 0; // above 0: a mask over the following objects up to this depth
    int32_t colourMultiply[4] = {};
    int32_t colourAdd[4] = {};
    int32_t antiAliasAdd[4] = {}; // the colour add with its first value 0, for fringe outer edges
    float bounds[4] = {};
    Matrix matrix{};
};

struct VectorFrame {
    std::vector<VectorDisplayObject> objects;
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct VectorTimeline {
    uint32_t word = 0;
    std::vector<VectorFrame> frames;
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct VectorSpriteData {
    std::vector<VectorItem> items;
    std::unique_ptr<VectorTimeline> timeline;
    uint32_t version = 4;
    // Collision masks made from the frames' fill triangles, one per frame, each empty until a
    // collision test first needs it (CSprite::VectorFrameMask).
    std::vector<std::vector<uint8_t>> frameMasks;
};
