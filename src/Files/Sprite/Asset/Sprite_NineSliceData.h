#pragma once
// Nine-slice settings of a sprite: four guides cut each frame into a 3 x 3 grid whose corners keep
// their size while the edges and the centre stretch, repeat, mirror, show once or hide. A script
// object ("NineSlice") with the properties left, top, right, bottom, enabled and tilemode; it also
// keeps the vertex layout of its last tiled draw.

#include "Files/Code/Code_Object.h"

#include <cstdint>
#include <vector>

class CSprite;

constexpr int32_t OBJECT_KIND_NINE_SLICE = 20;

enum NineSliceTileMode : int32_t {
    NINE_SLICE_STRETCH = 0,
    NINE_SLICE_REPEAT = 1,
    NINE_SLICE_MIRROR = 2,
    NINE_SLICE_ONCE = 3,
    NINE_SLICE_HIDE = 4,
};
// Index of each region's mode in the tile-mode list.
enum NineSliceRegion : int32_t {
    NINE_SLICE_LEFT = 0,
    NINE_SLICE_TOP = 1,
    NINE_SLICE_RIGHT = 2,
    NINE_SLICE_BOTTOM = 3,
    NINE_SLICE_CENTRE = 4,
    NINE_SLICE_REGION_COUNT = 5,
};

// Vertices of a triangle list, three a triangle: a position relative to the frame's top-left corner
// and a texture coordinate each. The capacity doubles when full (from 0 to 1).
struct NineSliceQuadList {
    void AddVertex(float x, float y, float u, float v);
    // Empties the list and gives its storage back.
    void FreeStorage();

    uint32_t capacity = 0;
    uint32_t count = 0;
    std::vector<float> positions; // x, y per vertex
    std::vector<float> texCoords; // u, v per vertex
};

class CNineSliceData : public KKObjectBase {
public:
    // Guides 0, disabled, every mode stretch; registered with the collector as a native struct.
    CNineSliceData();
    ~CNineSliceData() override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    bool m_enabled = false;
    int32_t m_tileModes[NINE_SLICE_REGION_COUNT] = {};

    struct Layout {
        bool stale = true;
        float width = 0.0f, height = 0.0f;
        int32_t sprite = -1;
        int32_t frame = -1;
        float originX = 0.0f, originY = 0.0f;
        NineSliceQuadList vertices;
    } m_layout;
};

// Keeps a sprite's nine-slice settings alive for the collector while the sprite holds them: a
// global root made when settings are attached with the collector on.
class Sprite_GCProxy : public KKObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* sprite);
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    CSprite* m_pSprite;
};

// True when the value is a nine-slice struct.
bool NineSlice_IsStruct(const RValue* value);
// The value becomes the settings as a struct.
void NineSlice_SetResult(RValue* result, CNineSliceData* nineSlice);
