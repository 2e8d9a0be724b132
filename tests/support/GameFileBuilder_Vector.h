#pragma once
// Writer of vector sprite data (the body a vector sprite record carries after its block version and
// entries): items of pre-triangulated shapes and bitmaps, the timeline of display lists and the
// run-length collision masks. Coordinates are in twentieths of a pixel. Also what an export tool
// computes: convex polygons triangulated as fans with anti-alias fringes and outlines.

#include <array>
#include <cstdint>
#include <vector>

// (a, b, c, d, e, f): (x, y) goes to (a·x + b·y + c, d·x + e·y + f).
using VectorMatrix = std::array<float, 6>;
constexpr VectorMatrix VECTOR_IDENTITY{1, 0, 0, 0, 1, 0};

struct VectorFillDesc {
    uint32_t kind = 1;                          // 1 solid, 2 gradient, 3 bitmap, other: unknown
    uint32_t colour = 0xFF000000;               // solid: 0xAABBGGRR
    uint32_t gradientKind = 0;                  // 0 linear, 1 radial
    int32_t entry = -1;                         // gradient: frame entry (version 8 and more)
    std::vector<std::array<uint32_t, 2>> stops; // {ratio, colour}
    uint32_t mode = 0;                          // bitmap
    uint32_t bitmapId = 0;
    VectorMatrix matrix = VECTOR_IDENTITY;
};

struct VectorSubshapeDesc {
    int32_t fill = -1, line = -1;
    std::vector<float> vertices; // x, y pairs
    std::vector<uint16_t> triangles;
    std::vector<float> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges;
    std::vector<float> fillOffsets;
    std::vector<uint16_t> lineEdges;
    std::vector<float> lineOffsets;
};

struct VectorGroupDesc {
    std::vector<VectorFillDesc> fills;
    std::vector<uint32_t> lines;
    std::vector<VectorSubshapeDesc> subshapes;
};

struct VectorItemDesc {
    uint32_t kind = 1; // 1 shape, 2 bitmap, other: an empty item
    uint32_t id = 0;
    std::vector<VectorGroupDesc> groups; // shape
    uint32_t bitmapKind = 6;             // bitmap: 6 direct pixels (blue, green, red, alpha)...
    int32_t width = 0, height = 0;
    int32_t entry = -1;           // version 8 and more
    std::vector<uint8_t> a, b, c; // image blocks, below version 8
};

struct VectorObjectDesc {
    uint32_t kind = 1, item = 0, depth = 1, clipDepth = 0;
    std::array<int32_t, 4> multiply{256, 256, 256, 256}; // red, green, blue, alpha
    std::array<int32_t, 4> add{};
    std::array<float, 4> bounds{}; // left, right, top, bottom
    VectorMatrix matrix = VECTOR_IDENTITY;
};

struct VectorFrameDesc {
    std::vector<VectorObjectDesc> objects;
    std::array<float, 4> bounds{}; // left, right, top, bottom
};

struct VectorDataDesc {
    uint32_t version = 8; // 4 writes the old header (no version word)
    std::vector<uint8_t> jpegTables;
    std::vector<VectorItemDesc> items;
    std::array<float, 4> bounds{}; // timeline left, right, top, bottom
    std::vector<VectorFrameDesc> frames;
    uint32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks; // run-length streams
};

std::vector<uint8_t> VectorDataBytes(const VectorDataDesc& data);

// The run-length stream of a mask of width x height pixels (row after row, non-zero = solid).
std::vector<uint8_t> VectorMaskRuns(const std::vector<uint8_t>& pixels);

// A convex polygon (points in order, in vector units) as a fan of fill triangles; with antiAlias,
// every outline edge gets a fringe and every vertex an outward offset of length 1. A lineWidth
// above 0 adds the outline as line quads of that width centred on the edges.
VectorSubshapeDesc VectorPolygon(const std::vector<std::array<float, 2>>& points, int32_t fill, int32_t line,
                                 float lineWidth = 0.0f, bool antiAlias = false);

// The run-length masks of every frame: the pixels of a width x height grid whose centres lie in a
// fill triangle of an object of the frame (masks of the display list not counted).
std::vector<std::vector<uint8_t>> VectorFrameMasks(const VectorDataDesc& data, uint32_t width, uint32_t height);
