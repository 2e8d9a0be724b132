// Vector sprites: their data loaded from sprite records (items, timeline, masks, size and box),
// refused when counts or indices do not hold, and drawn through the batcher on the recording device.

#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder_Vector.h"
#include "support/ImageFixtures.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

// A 200 x 100 unit (10 x 5 pixel) rectangle filled with fill 0 and outlined with line 0.
VectorDataDesc RectangleData(bool antiAlias, float lineWidth = 0.0f)
{
    VectorDataDesc d;
    VectorItemDesc shape;
    shape.id = 1;
    VectorGroupDesc group;
    group.fills.push_back({});
    group.fills[0].colour = 0xFF0000FF;
    group.lines.push_back(0xFFFF0000);
    group.subshapes.push_back(
        VectorPolygon({{0, 0}, {200, 0}, {200, 100}, {0, 100}}, 0, lineWidth > 0 ? 0 : -1, lineWidth, antiAlias));
    shape.groups.push_back(group);
    d.items.push_back(shape);
    d.bounds = {0, 200, 0, 100};
    d.frames.push_back({{VectorObjectDesc{}}, {0, 200, 0, 100}});
    return d;
}

SpriteEntry VectorSprite(const VectorDataDesc& data, const char* name = "spr_vec", bool precise = false)
{
    SpriteEntry s = SquareSpriteEntry(name);
    s.extendedVersion = 1;
    s.type = SPRITE_TYPE_VECTOR;
    s.vectorBlockVersion = data.version >= 8 ? 8 : 1;
    s.collisionKind = precise ? 1 : 0;
    s.frames.clear();
    s.body = VectorDataBytes(data);
    return s;
}

// A file that holds only this sprite, its data running to the end of the file.
std::vector<uint8_t> VectorSpriteFile(const SpriteEntry& sprite)
{
    GameFileBuilder b;
    b.StringChunk();
    WriteSprites(b, {sprite});
    return b.Finish().bytes;
}

class SpriteVector : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_SetOrthoView(0, 0, 64, 64, 0);
        Device().draws.clear();
        g_VectorAntiAlias = false;
        g_VectorAntiAliasLevel = 1.0f;
    }
    void TearDown() override
    {
        FreeTestSprites();
        g_VectorAntiAlias = false;
        RecordingGraphics::TearDown();
    }
    // The untextured vertices drawn since the last call, flushed.
    std::vector<Vertex16> Drawn()
    {
        GR_D3D_Flush();
        std::vector<Vertex16> out;
        for (const host::RecordedDraw& draw : Device().draws) {
            EXPECT_EQ(draw.stride, 16u);
            const auto* v = reinterpret_cast<const Vertex16*>(draw.vertices.data());
            out.insert(out.end(), v, v + draw.vertices.size() / sizeof(Vertex16));
        }
        Device().draws.clear();
        return out;
    }
};

TEST_F(SpriteVector, ItemsTimelineMasksSizeAndBoxComeFromTheData)
{
    VectorDataDesc d = RectangleData(true, 20);
    VectorFillDesc gradient;
    gradient.kind = 2;
    gradient.gradientKind = 1;
    gradient.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    d.items[0].groups[0].fills.push_back(gradient);
    VectorItemDesc unknown;
    unknown.kind = 7; // an item of a kind that is not drawn
    d.items.push_back(unknown);
    VectorObjectDesc placed;
    placed.multiply = {256, 128, 64, 255};
    placed.add = {1, 2, 3, 4};
    placed.bounds = {20, 220, 40, 140};
    placed.matrix = {2, 0.5f, 40, 0.25f, 3, 60};
    d.frames = {{{placed}, {20, 220, 40, 140}}, {{}, {0, 0, 0, 0}}};
    d.bounds = {0, 400, 0, 200};
    std::vector<uint8_t> pixels(20 * 10, 0);
    pixels[0] = pixels[19] = pixels[9 * 20 + 10] = 1;
    d.maskWidth = 20;
    d.maskHeight = 10;
    d.masks = {VectorMaskRuns(pixels), VectorMaskRuns(std::vector<uint8_t>(200, 1))};
    SpriteEntry entry = VectorSprite(d, "spr_vec", true);
    entry.xOrigin = 5;
    entry.yOrigin = 6;
    LoadTestSprites({entry});

    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s->Vector(), nullptr);
    const VectorSpriteData& v = *s->Vector();
    EXPECT_EQ(v.version, 8u);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v.items[1].kind, VECTOR_ITEM_NONE);
    const VectorItem& shape = v.items[0];
    EXPECT_EQ(shape.kind, VECTOR_ITEM_SHAPE);
    ASSERT_EQ(shape.groups.size(), 1u);
    const VectorStyleGroup& group = shape.groups[0];
    ASSERT_EQ(group.fillStyles.size(), 2u);
    EXPECT_EQ(group.fillStyles[0]->colour, 0xFF0000FFu);
    EXPECT_TRUE(GR_Texture_Exists(group.fillStyles[1]->textureId));
    EXPECT_NE(group.fillStyles[1]->page, nullptr);
    const VectorSubshape& sub = group.subshapes[0];
    EXPECT_EQ(sub.vertices.size(), 8u);
    EXPECT_EQ(sub.fillTriangles.size(), 6u);
    EXPECT_EQ(sub.fillEdges.size(), 8u);
    EXPECT_EQ(sub.lineTriangles.size(), 24u);

    // Frames: bounds in pixels, colour words red first, the anti-alias add without its first value,
    // the stored 3 x 3 matrix as rows (a, d), (b, e), translation (c, f).
    ASSERT_EQ(s->m_numFrames, 2);
    const VectorDisplayObject& o = v.timeline->frames[0].objects[0];
    EXPECT_EQ(std::vector<int32_t>(o.colourMultiply, o.colourMultiply + 4), (std::vector<int32_t>{256, 128, 64, 255}));
    EXPECT_EQ(std::vector<int32_t>(o.colourAdd, o.colourAdd + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<int32_t>(o.antiAliasAdd, o.antiAliasAdd + 4), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_FLOAT_EQ(o.matrix.m[0], 2);
    EXPECT_FLOAT_EQ(o.matrix.m[1], 0.25f);
    EXPECT_FLOAT_EQ(o.matrix.m[4], 0.5f);
    EXPECT_FLOAT_EQ(o.matrix.m[5], 3);
    EXPECT_FLOAT_EQ(o.matrix.m[12], 40);
    EXPECT_FLOAT_EQ(o.matrix.m[13], 60);
    EXPECT_FLOAT_EQ(o.bounds[1], 11);
    float rect[4];
    s->GetFrameRect(0, rect);
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{1, 2, 11, 7}));

    // A precise sprite: size from the masks, box from the timeline, origin from the record, radius
    // the farthest box corner truncated (|(20, 10) - (5, 6)| = 15.5..., |(20, 0) - (5, 6)| = 16.1...).
    EXPECT_EQ(s->m_width, 20);
    EXPECT_EQ(s->m_height, 10);
    EXPECT_EQ(std::vector<float>({s->m_bboxLeft, s->m_bboxTop, s->m_bboxRight, s->m_bboxBottom}),
              (std::vector<float>{0, 0, 20, 10}));
    EXPECT_EQ(s->m_xOrigin, 5);
    EXPECT_EQ(s->m_boundingRadius, 16);
    ASSERT_TRUE(s->m_masksBuilt);
    ASSERT_EQ(s->m_builtMasks.size(), 2u);
    const uint8_t* mask = s->GetMask(0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(s->MaskBitSet(x, y, mask), pixels[size_t(y * 20 + x)] != 0) << x << ", " << y;
    EXPECT_TRUE(s->MaskBitSet(13, 4, s->GetMask(1)));
    EXPECT_EQ(s->m_builtMasks[1].bits[2], 0xF0); // bits past the width stay clear
}

TEST_F(SpriteVector, ARecordThatIsNotPreciseKeepsItsBoxAndTakesItsSizeFromTheTimeline)
{
    VectorDataDesc d = RectangleData(false);
    d.bounds = {0, 250, 0, 130};
    d.maskWidth = d.maskHeight = 4;
    d.masks = {VectorMaskRuns(std::vector<uint8_t>(16, 1))};
    SpriteEntry entry = VectorSprite(d);
    entry.bboxLeft = 2;
    entry.bboxRight = 7;
    LoadTestSprites({entry});
    const CSprite* s = Sprite_Data(0);
    EXPECT_FALSE(s->m_masksBuilt); // masks are expanded for precise sprites only
    EXPECT_EQ(s->m_width, 4);
    EXPECT_FLOAT_EQ(s->m_bboxLeft, 2);
    EXPECT_FLOAT_EQ(s->m_bboxRight, 7);

    d.masks.clear();
    LoadTestSprites({VectorSprite(d)});
    EXPECT_EQ(Sprite_Data(0)->m_width, 12); // trunc(12.5)
    EXPECT_EQ(Sprite_Data(0)->m_height, 6);
}

TEST_F(SpriteVector, OlderVersionsHaveShorterSubshapeHeadersAndNoEntryWords)
{
    for (uint32_t version : {4u, 5u, 6u, 7u}) {
        SCOPED_TRACE(version);
        VectorDataDesc d = RectangleData(true, 10);
        d.version = version;
        d.items[0].groups[0].subshapes[0].lineEdges = {0, 1};
        d.items[0].groups[0].subshapes[0].lineOffsets = std::vector<float>(32, 0.5f);
        VectorFillDesc gradient;
        gradient.kind = 2;
        gradient.stops = {{128, 0xFF00FF00}};
        d.items[0].groups[0].fills.push_back(gradient);
        LoadTestSprites({VectorSprite(d)});
        const VectorSubshape& sub = Sprite_Data(0)->Vector()->items[0].groups[0].subshapes[0];
        EXPECT_EQ(Sprite_Data(0)->Vector()->version, version);
        EXPECT_EQ(sub.fillOffsets.size(), version >= 5 ? 8u : 0u);
        EXPECT_EQ(sub.lineEdges.size(), version >= 6 ? 2u : 0u);
        EXPECT_EQ(sub.lineTriangles.size(), 24u);
        EXPECT_EQ(Sprite_Data(0)->Vector()->items[0].groups[0].fillStyles[1]->entryIndex, -1);
    }
}

TEST(VectorGradient, ColourAtBlendsBetweenStops)
{
    VectorFillStyle none;
    EXPECT_EQ(VectorGradient_ColourAt(none, 10), 0u);
    VectorFillStyle one;
    one.stops = {{128, 0x80402010}};
    VectorFillStyle two;
    two.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    VectorFillStyle step;
    step.stops = {{0, 0xFF0000FF}, {100, 0xFF0000FF}, {100, 0xFFFF0000}};
    struct Case {
        const VectorFillStyle* style;
        int32_t position;
        uint32_t colour;
    };
    const Case cases[] = {
        {&one, 0, 0x80402010},
        {&one, 128, 0x80402010},
        {&one, 300, 0x80402010},
        {&two, -5, 0xFF000000},
        {&two, 0, 0xFF000000},
        {&two, 255, 0xFFFFFFFF},
        // f = 128 × 256 / 255 = 128: (255 × 128 >> 8) + (0 × 128 >> 8) = 127 per channel; alpha 127 + 127.
        {&two, 128, 0xFE7F7F7F},
        {&step, 100, 0xFF0000FF},
        {&step, 101, 0xFFFF0000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        EXPECT_EQ(VectorGradient_ColourAt(*k.style, k.position), k.colour);
    }
}

// The gradient textures: 256 x 1 texels along a linear gradient, 64 x 64 texels of a radial one
// whose centre texel (31, 31) is position 0 and whose far corner clamps to 255; other kinds none.
TEST_F(SpriteVector, GradientTexturesSampleTheColoursOfTheirKind)
{
    VectorFillStyle style;
    style.stops = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
    auto texel = [](const VectorFillStyle& textured, int32_t x, int32_t y) {
        uint32_t colour = 0;
        std::memcpy(&colour, textured.page->pixelBuffer + (size_t(y) * size_t(textured.page->width) + size_t(x)) * 4,
                    4);
        return colour;
    };
    // The texture of a kind: made, with its pixels, at the size given.
    auto made = [&](uint32_t kind, int32_t width, int32_t height) {
        style.gradientKind = kind;
        VectorGradient_CreateTexture(style);
        return GR_Texture_Exists(style.textureId) && style.page != nullptr && style.page->pixelBuffer != nullptr &&
               style.page->width == width && style.page->height == height;
    };
    ASSERT_TRUE(made(0, 256, 1));
    for (int32_t x : {0, 100, 255})
        EXPECT_EQ(texel(style, x, 0), VectorGradient_ColourAt(style, x)) << x;
    GR_Texture_Free(style.textureId);

    ASSERT_TRUE(made(1, 64, 64));
    EXPECT_EQ(texel(style, 31, 31), VectorGradient_ColourAt(style, 0));
    EXPECT_EQ(texel(style, 63, 63), VectorGradient_ColourAt(style, 255));
    // (x, y) = (-31 + 10, 0): trunc(21 / 31 x 255) = 172.
    EXPECT_EQ(texel(style, 10, 31), VectorGradient_ColourAt(style, 172));
    GR_Texture_Free(style.textureId);

    style.gradientKind = 5;
    VectorGradient_CreateTexture(style);
    EXPECT_EQ(style.textureId, -1);
    EXPECT_EQ(style.page, nullptr);
}

// A 32 x 32 pixel ring (units of 1/20 pixel): a square with a 16 x 16 hole from (8, 8), made of four
// bars, each a fan of two triangles, in one shape item of id 1.
VectorDataDesc RingData()
{
    VectorDataDesc d;
    VectorItemDesc shape;
    shape.id = 1;
    VectorGroupDesc group;
    group.fills.push_back({});
    auto bar = [](float left, float top, float right, float bottom) {
        return VectorPolygon(
            {{left * 20, top * 20}, {right * 20, top * 20}, {right * 20, bottom * 20}, {left * 20, bottom * 20}}, 0,
            -1);
    };
    group.subshapes = {bar(0, 0, 32, 8), bar(0, 24, 32, 32), bar(0, 8, 8, 24), bar(24, 8, 32, 24)};
    shape.groups.push_back(group);
    d.items.push_back(shape);
    d.bounds = {0, 640, 0, 640};
    d.frames.push_back({{VectorObjectDesc{}}, {0, 640, 0, 640}});
    return d;
}

bool InRing(int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < 32 && y < 32 && !(x >= 8 && x < 24 && y >= 8 && y < 24);
}

// A frame placed at (x, y) by its origin (0, 0), with its box as the instance code makes it.
SpritePlacement RingAt(float x, float y, float scale = 1.0f)
{
    return SpritePlacement{0, x, y, x + 32.0f * scale, y + 32.0f * scale, x, y, scale, scale, 0.0f};
}

// Without masks in the data, a precise vector sprite's frame is solid where its fill triangles are:
// every pixel whose centre one covers, and nothing in the ring's hole, though the hole is in the box.
TEST_F(SpriteVector, APreciseSpriteWithoutMasksCollidesByItsFillTriangles)
{
    LoadTestSprites({VectorSprite(RingData(), "spr_ring", true), VectorSprite(RingData(), "spr_ring_plain")});
    const CSprite& ring = *Sprite_Data(0);
    ASSERT_EQ(ring.GetMask(0), nullptr);
    ASSERT_TRUE(ring.m_precise);
    const SpritePlacement at = RingAt(0, 0);
    for (int32_t y = -1; y <= 32; ++y)
        for (int32_t x = -1; x <= 32; ++x)
            ASSERT_EQ(ring.CollisionPoint(at, x, y), InRing(x, y)) << x << ", " << y;
    EXPECT_TRUE(Sprite_Data(1)->CollisionPoint(at, 16, 16)) << "a sprite that is not precise is solid in its box";

    EXPECT_FALSE(ring.CollisionRectangle(at, 9, 9, 22, 22));
    EXPECT_TRUE(ring.CollisionRectangle(at, 9, 9, 25, 22));
    EXPECT_FALSE(ring.CollisionEllipse(at, 10, 10, 21, 21));
    EXPECT_FALSE(ring.CollisionLine(at, 9, 10, 22, 20));
    EXPECT_TRUE(ring.CollisionLine(at, 9, 10, 26, 20));
    // A half-size ring inside the hole meets nothing; moved up and left by 4 its band lies on the
    // ring's band. The whole-pixel form agrees.
    EXPECT_FALSE(ring.CollisionSprite(at, &ring, RingAt(8, 8, 0.5f)));
    EXPECT_TRUE(ring.CollisionSprite(at, &ring, RingAt(4, 4, 0.5f)));
    SpritePlacement whole = RingAt(8, 8, 0.5f);
    whole.right -= 1.0f;
    whole.bottom -= 1.0f;
    SpritePlacement wholeAt = at;
    wholeAt.right -= 1.0f;
    wholeAt.bottom -= 1.0f;
    EXPECT_FALSE(ring.CollisionSpriteCompat(wholeAt, &ring, whole));
    whole = RingAt(4, 4, 0.5f);
    whole.right -= 1.0f;
    whole.bottom -= 1.0f;
    EXPECT_TRUE(ring.CollisionSpriteCompat(wholeAt, &ring, whole));
}

// The shape item of an id, scaled from vector units (0.05 pixel each), turned about its origin by
// the angle and moved to (x, y), against a point (points kept off the triangles' shared edges).
TEST_F(SpriteVector, APointLiesInAShapeItemWhenItLiesInOneOfItsFillTriangles)
{
    VectorDataDesc d = RingData();
    VectorItemDesc empty;
    empty.kind = 1;
    empty.id = 2; // a shape without style groups
    d.items.push_back(empty);
    LoadTestSprites({VectorSprite(d, "spr_ring", true)});
    const CSprite& ring = *Sprite_Data(0);
    struct Case {
        const char* what;
        int32_t item;
        float x, y, angle, xscale, yscale, px, py;
        bool inside;
    };
    const Case cases[] = {
        {"the left bar", 1, 0, 0, 0, 1, 1, 2, 16, true},
        {"the hole", 1, 0, 0, 0, 1, 1, 16, 16, false},
        {"outside", 1, 0, 0, 0, 1, 1, 40, 16, false},
        {"moved: the left bar", 1, 100, 50, 0, 1, 1, 102, 66, true},
        {"moved: the hole", 1, 100, 50, 0, 1, 1, 116, 66, false},
        {"twice as wide: the left bar", 1, 0, 0, 0, 2, 1, 4, 16, true},
        {"twice as wide: the hole", 1, 0, 0, 0, 2, 1, 32, 16, false},
        {"twice as wide: the right bar", 1, 0, 0, 0, 2, 1, 60, 16, true},
        {"mirrored: the left bar", 1, 0, 0, 0, -1, 1, -2, 16, true},
        {"turned by 90 degrees: the left bar, now the top", 1, 0, 0, 90, 1, 1, 16, -2, true},
        {"turned by 90 degrees: where it stood", 1, 0, 0, 90, 1, 1, 2, 16, false},
        {"an item without style groups", 2, 0, 0, 0, 1, 1, 2, 16, false},
        {"no item of the id", 7, 0, 0, 0, 1, 1, 2, 16, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ring.VectorPointCollision(k.item, k.x, k.y, k.angle, k.xscale, k.yscale, k.px, k.py), k.inside);
    }
}

// One frame per shape: a single fill triangle of item i per frame i, corners in vector units.
VectorDataDesc TriangleFrames(const std::vector<std::array<std::array<float, 2>, 3>>& triangles)
{
    VectorDataDesc d;
    d.bounds = {0, 640, 0, 640};
    for (size_t i = 0; i < triangles.size(); ++i) {
        VectorItemDesc shape;
        shape.id = static_cast<uint32_t>(i + 1);
        VectorGroupDesc group;
        group.fills.push_back({});
        group.subshapes.push_back(VectorPolygon({triangles[i].begin(), triangles[i].end()}, 0, -1));
        shape.groups.push_back(group);
        d.items.push_back(shape);
        VectorObjectDesc object;
        object.item = static_cast<uint32_t>(i);
        d.frames.push_back({{object}, {0, 640, 0, 640}});
    }
    return d;
}

// The pixels of a frame where its mask and the point test at the pixel's centre disagree.
std::vector<std::string> MaskDisagreements(const CSprite& s, int32_t frame)
{
    std::vector<std::string> out;
    const uint8_t* mask = s.VectorFrameMask(frame);
    if (mask == nullptr)
        return {"no mask"};
    for (int32_t y = 0; y < s.m_height; ++y)
        for (int32_t x = 0; x < s.m_width; ++x)
            if (s.MaskBitSet(x, y, mask) !=
                s.VectorFrameHolds(frame, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f))
                out.push_back(std::to_string(x) + ", " + std::to_string(y));
    return out;
}

// A frame's mask holds exactly the pixels whose centres the point test finds in a fill triangle,
// whatever the triangles' shape: the mask is made by trying only the pixels near each triangle,
// and thin or far-reaching triangles must not lose or gain a pixel by that.
TEST_F(SpriteVector, AFramesMaskHoldsThePixelsWhoseCentresItsTrianglesCover)
{
    VectorDataDesc turned = RingData();
    turned.frames[0].objects[0].matrix = {0.8f, -0.6f, 200, 0.6f, 0.8f, -40};
    const VectorDataDesc shapes = TriangleFrames({
        {{{20, 20}, {620, 40}, {620, 47}}},         // a sliver, thin at its far end
        {{{620, 600}, {20, 10}, {30, 14}}},         // a sliver, thin at its first corner
        {{{5, 300}, {635, 301}, {635, 300.5f}}},    // a sliver along a row of pixel centres
        {{{-100, 200}, {800, -60}, {400, 900}}},    // across the frame's edges
        {{{10, 10}, {630, 10}, {10, 630}}},         // edges through pixel centres
        {{{0, 0}, {640, 0}, {640, 640}}},           // corners on the frame's corners
        {{{100, 100}, {300, 300}, {500, 500}}},     // no area
        {{{-1e7f, 320}, {1e7f, 321}, {1e7f, 322}}}, // far beyond the frame
    });
    // Triangles of random corners in and around the frame, every fourth squeezed to a sliver whose
    // third corner lies within a unit of the line through the other two.
    std::vector<std::array<std::array<float, 2>, 3>> random;
    uint32_t seed = 12345;
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int32_t i = 0; i < 200; ++i) {
        std::array<std::array<float, 2>, 3> t;
        for (auto& corner : t)
            corner = {next(-160, 800), next(-160, 800)};
        if (i % 4 == 0) {
            const float along = next(0, 1);
            t[2] = {t[0][0] + (t[1][0] - t[0][0]) * along + next(-1, 1),
                    t[0][1] + (t[1][1] - t[0][1]) * along + next(-1, 1)};
        }
        random.push_back(t);
    }
    LoadTestSprites({VectorSprite(RingData(), "spr_ring", true), VectorSprite(turned, "spr_turned", true),
                     VectorSprite(shapes, "spr_shapes", true),
                     VectorSprite(TriangleFrames(random), "spr_random", true)});

    const CSprite& ring = *Sprite_Data(0);
    const uint8_t* mask = ring.VectorFrameMask(0);
    ASSERT_NE(mask, nullptr);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(ring.MaskBitSet(x, y, mask), InRing(x, y)) << x << ", " << y;
    for (int32_t index = 0; index < 4; ++index) {
        const CSprite& s = *Sprite_Data(index);
        for (int32_t frame = 0; frame < s.m_numFrames; ++frame) {
            SCOPED_TRACE(std::string(s.m_name) + " frame " + std::to_string(frame));
            const std::vector<std::string> wrong = MaskDisagreements(s, frame);
            EXPECT_TRUE(wrong.empty()) << wrong.size() << " pixels, first " << wrong.front();
        }
    }
}

// A frame's mask is made once, when a test first needs it, and serves every later test of that
// frame and of the frame indices that wrap onto it.
TEST_F(SpriteVector, AFramesMaskIsMadeOnceOnFirstUse)
{
    VectorDataDesc d = RingData();
    d.frames.push_back(d.frames[0]);
    d.frames[1].objects[0].matrix = {1, 0, 40, 0, 1, 0};
    LoadTestSprites({VectorSprite(d, "spr_ring", true)});
    const CSprite& ring = *Sprite_Data(0);
    EXPECT_TRUE(ring.Vector()->frameMasks.empty());

    SpritePlacement at = RingAt(0, 0);
    EXPECT_TRUE(ring.CollisionPoint(at, 2, 16));
    const std::vector<std::vector<uint8_t>>& masks = ring.Vector()->frameMasks;
    ASSERT_EQ(masks.size(), 2u);
    ASSERT_FALSE(masks[0].empty());
    EXPECT_TRUE(masks[1].empty()) << "frame 1 is not tested yet";
    const uint8_t* first = masks[0].data();
    EXPECT_FALSE(ring.CollisionRectangle(at, 9, 9, 22, 22));
    EXPECT_EQ(ring.VectorFrameMask(0), first);
    EXPECT_EQ(ring.VectorFrameMask(2), first);
    EXPECT_EQ(ring.VectorFrameMask(-2), first);

    at.frame = 1; // the ring moved right by 2 pixels
    EXPECT_TRUE(ring.CollisionPoint(at, 3, 16));
    EXPECT_FALSE(ring.CollisionPoint(at, 1, 16));
    const uint8_t* second = ring.VectorFrameMask(1);
    EXPECT_NE(second, first);
    EXPECT_EQ(ring.VectorFrameMask(-1), second);
    EXPECT_EQ(ring.VectorFrameMask(0), first);
}

// Frames too large to keep masks for are asked at each pixel, with the same answers; a negative
// frame index wraps there too instead of making the whole frame solid.
TEST_F(SpriteVector, FramesTooLargeForMasksAskTheirTrianglesAtEachPixel)
{
    VectorDataDesc d = RingData();
    d.bounds = {0, 600000, 0, 600000}; // 30000 x 30000 pixels
    LoadTestSprites({VectorSprite(d, "spr_huge", true)});
    const CSprite& huge = *Sprite_Data(0);
    EXPECT_EQ(huge.VectorFrameMask(0), nullptr);
    for (int32_t frame : {0, -1}) {
        SCOPED_TRACE(frame);
        SpritePlacement at = RingAt(0, 0);
        at.frame = frame;
        EXPECT_TRUE(huge.CollisionPoint(at, 2, 16));
        EXPECT_FALSE(huge.CollisionPoint(at, 16, 16));
        EXPECT_FALSE(huge.CollisionRectangle(at, 9, 9, 22, 22));
        EXPECT_TRUE(huge.CollisionRectangle(at, 9, 9, 25, 22));
    }
}

// Run-length masks expanded on their own: nothing without both arrays; otherwise the built masks go,
// and a precise sprite gets one mask per stream, pixels past a short stream clear.
TEST_F(SpriteVector, RunLengthMasksReplaceTheBuiltMasksOfAPreciseSprite)
{
    LoadTestSprites({VectorSprite(RingData(), "spr_ring", true)});
    CSprite& ring = *Sprite_Data(0);
    const std::vector<uint8_t> solid = VectorMaskRuns(std::vector<uint8_t>(32 * 32, 1));
    const std::vector<uint8_t> shortRun = {0x85}; // six solid pixels, then the stream ends
    const uint8_t* streams[] = {solid.data(), shortRun.data()};
    const uint32_t sizes[] = {static_cast<uint32_t>(solid.size()), 1};

    ring.DecodeRLEMasks(streams, sizes, 2);
    ASSERT_TRUE(ring.m_masksBuilt);
    ASSERT_EQ(ring.m_builtMasks.size(), 2u);
    EXPECT_TRUE(ring.MaskBitSet(16, 16, ring.GetMask(0)));
    const uint8_t* cut = ring.GetMask(1);
    for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(ring.MaskBitSet(x, 0, cut), x < 6) << x;
    EXPECT_FALSE(ring.MaskBitSet(0, 1, cut));
    EXPECT_TRUE(ring.CollisionPoint(RingAt(0, 0), 16, 16)) << "the masks decide once there are any";

    ring.DecodeRLEMasks(nullptr, sizes, 2);
    ring.DecodeRLEMasks(streams, nullptr, 2);
    EXPECT_EQ(ring.m_builtMasks.size(), 2u);

    ring.m_precise = false;
    ring.DecodeRLEMasks(streams, sizes, 2);
    EXPECT_FALSE(ring.m_masksBuilt);
    EXPECT_TRUE(ring.m_builtMasks.empty());
}

// The collision masks at the end of the data, read in one pass: each stream must hold every pixel
// of its mask (rows of 10 pixels taking exactly 10 each) and lie whole, padding included, inside
// the data; anything else is a load error naming what broke.
TEST_F(SpriteVector, MaskStreamsThatDoNotHoldTheirMasksFailTheLoad)
{
    // Two 10 x 3 masks: all solid; then 3 solid, 2 clear, 13 solid, 1 clear, 11 solid (5 bytes, padded
    // to 8). The data ends with them: 8 + 12 bytes, after one frame of 120 bytes.
    VectorDataDesc base = RectangleData(false);
    base.maskWidth = 10;
    base.maskHeight = 3;
    base.masks = {{0x80 | 29}, {0x82, 0x01, 0x80 | 12, 0x00, 0x80 | 10}};
    constexpr size_t lastMask = 12, maskCountFromEnd = 20 + 120 + 12;
    auto writeWord = [](std::vector<uint8_t>& body, size_t fromEnd, uint32_t word) {
        std::memcpy(body.data() + body.size() - fromEnd, &word, 4);
    };
    struct Case {
        const char* what;
        std::function<void(VectorDataDesc&)> onData;
        std::function<void(std::vector<uint8_t>&)> onBody;
        const char* message; // null: the sprite loads
    };
    const Case cases[] = {
        {"whole masks", nullptr, nullptr, nullptr},
        {"a stream with bytes past its pixels", [](VectorDataDesc& d) { d.masks[1].push_back(0x85); }, nullptr,
         nullptr},
        {"a stream one pixel short", [](VectorDataDesc& d) { d.masks[1].back() = 0x80 | 9; }, nullptr,
         "a vector collision mask runs short of its pixels"},
        {"an empty stream", [](VectorDataDesc& d) { d.masks[0].clear(); }, nullptr,
         "a vector collision mask runs short of its pixels"},
        {"the last stream's final byte cut", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); },
         "a vector collision mask runs past the end of the data"},
        {"the last mask's bytes cut", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 6); },
         "a vector collision mask runs past the end of the data"},
        {"the last mask's size word cut", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); },
         "a vector collision mask runs past the end of the data"},
        {"the last mask missing", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - lastMask); },
         "a vector collision mask runs past the end of the data"},
        {"a size past the end", nullptr, [&](std::vector<uint8_t>& b) { writeWord(b, lastMask, 0xFFFFFFFF); },
         "a vector collision mask runs past the end of the data"},
        {"a mask wider than the largest side", [](VectorDataDesc& d) { d.maskWidth = 16385; }, nullptr,
         "the vector collision masks do not fit the data"},
        {"more masks than the data could hold", nullptr,
         [&](std::vector<uint8_t>& b) { writeWord(b, maskCountFromEnd, 0x10000000); },
         "the vector collision masks do not fit the data"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VectorDataDesc d = base;
        if (k.onData)
            k.onData(d);
        SpriteEntry s = VectorSprite(d, "spr_masks", true);
        if (k.onBody)
            k.onBody(s.body);
        std::vector<std::string> console;
        bool loaded;
        {
            BuiltinCapture capture(nullptr, &console);
            loaded = LoadSpriteFile(VectorSpriteFile(s));
        }
        if (k.message != nullptr) {
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(Mentions(console, std::string("sprite spr_masks: ") + k.message))
                << (console.empty() ? "" : console.back());
            continue;
        }
        ASSERT_TRUE(loaded) << (console.empty() ? "" : console.back());
        const CSprite& sprite = *Sprite_Data(0);
        ASSERT_TRUE(sprite.m_masksBuilt);
        ASSERT_EQ(sprite.m_builtMasks.size(), 2u);
        const char* rows[2][3] = {{"XXXXXXXXXX", "XXXXXXXXXX", "XXXXXXXXXX"},
                                  {"XXX..XXXXX", "XXXXXXXX.X", "XXXXXXXXXX"}};
        for (int32_t frame = 0; frame < 2; ++frame)
            for (int32_t y = 0; y < 3; ++y) {
                std::string row;
                for (int32_t x = 0; x < 10; ++x)
                    row += sprite.MaskBitSet(x, y, sprite.GetMask(frame)) ? 'X' : '.';
                EXPECT_EQ(row, rows[frame][y]) << "mask " << frame << " row " << y;
            }
        EXPECT_EQ(sprite.m_builtMasks[1].bits[1], 0xC0) << "bits past the width stay clear";
    }

    // A game sprite that is not precise leaves its masks unread: a short stream does no harm.
    VectorDataDesc d = base;
    d.masks[1].pop_back();
    ASSERT_TRUE(LoadSpriteFile(VectorSpriteFile(VectorSprite(d, "spr_plain", false))));
    EXPECT_FALSE(Sprite_Data(0)->m_masksBuilt);
    EXPECT_EQ(Sprite_Data(0)->m_width, 10);
}

// Every cut of the data and every index that names nothing is a load error naming the sprite.
TEST_F(SpriteVector, BrokenDataFailsTheLoadNamingTheSprite)
{
    VectorDataDesc full = RectangleData(true, 20);
    VectorFillDesc gradient;
    gradient.kind = 2;
    gradient.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    full.items[0].groups[0].fills.push_back(gradient);
    VectorItemDesc bitmap;
    bitmap.kind = 2;
    bitmap.id = 4;
    bitmap.width = bitmap.height = 1;
    bitmap.a = {1, 2, 3, 4};
    full.version = 7;
    full.items.insert(full.items.begin(), bitmap);
    full.frames[0].objects[0].item = 1;
    full.maskWidth = full.maskHeight = 4;
    full.masks = {VectorMaskRuns(std::vector<uint8_t>(16, 1))};
    const std::vector<uint8_t> bytes = VectorDataBytes(full);
    for (size_t cut = 0; cut < bytes.size(); cut += 4) {
        SCOPED_TRACE(cut);
        SpriteEntry s = VectorSprite(full, "spr_cut", true);
        s.body.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<std::string> console;
        {
            BuiltinCapture capture(nullptr, &console);
            EXPECT_FALSE(LoadSpriteFile(VectorSpriteFile(s)));
        }
        EXPECT_TRUE(Mentions(console, "sprite spr_cut: ")) << (console.empty() ? "" : console.back());
    }

    struct Case {
        const char* what;
        void (*breakIt)(VectorDataDesc&);
        const char* message;
    };
    const Case cases[] = {
        {"a triangle past the vertices", [](VectorDataDesc& d) { d.items[0].groups[0].subshapes[0].triangles[2] = 4; },
         "names a vertex that does not exist"},
        {"an edge past the vertices", [](VectorDataDesc& d) { d.items[0].groups[0].subshapes[0].fillEdges[1] = 9; },
         "names a vertex that does not exist"},
        {"a line triangle past the line vertices",
         [](VectorDataDesc& d) { d.items[0].groups[0].subshapes[0].lineTriangles[0] = 16; },
         "names a vertex that does not exist"},
        {"a fill style past the styles", [](VectorDataDesc& d) { d.items[0].groups[0].subshapes[0].fill = 1; },
         "names a fill style that does not exist"},
        {"a line style past the colours", [](VectorDataDesc& d) { d.items[0].groups[0].subshapes[0].line = 3; },
         "names a line style that does not exist"},
        {"fewer offsets than vertices",
         [](VectorDataDesc& d) { d.items[0].groups[0].subshapes[0].fillOffsets.resize(4); },
         "fewer anti-alias offsets than vertices"},
        {"an object of a missing item", [](VectorDataDesc& d) { d.frames[0].objects[0].item = 1; },
         "names an item that does not exist"},
        {"a gradient of a missing entry",
         [](VectorDataDesc& d) {
             VectorFillDesc g;
             g.kind = 2;
             g.entry = 0;
             d.items[0].groups[0].fills.push_back(g);
         },
         "names a frame entry that does not exist"},
        {"a mask stream that runs short",
         [](VectorDataDesc& d) {
             d.maskWidth = d.maskHeight = 4;
             d.masks = {VectorMaskRuns(std::vector<uint8_t>(15, 1))};
         },
         "runs short of its pixels"},
        {"a huge item count", [](VectorDataDesc& d) { d.items.resize(1); }, "the vector item count does not fit"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VectorDataDesc d = RectangleData(true, 20);
        k.breakIt(d);
        SpriteEntry s = VectorSprite(d, "spr_bad", true);
        if (std::string(k.what) == "a huge item count")
            s.body[8] = 0xFF, s.body[11] = 0x0F;
        std::vector<std::string> console;
        {
            BuiltinCapture capture(nullptr, &console);
            EXPECT_FALSE(LoadSpriteFile(VectorSpriteFile(s)));
        }
        EXPECT_TRUE(Mentions(console, std::string("sprite spr_bad: "))) << (console.empty() ? "" : console.back());
        EXPECT_TRUE(Mentions(console, k.message)) << (console.empty() ? "" : console.back());
    }
}

TEST_F(SpriteVector, AFillIsPlacedByTheOriginScaleAngleAndObjectMatrixAndColouredByTheTransform)
{
    VectorDataDesc d = RectangleData(false);
    d.frames[0].objects[0].matrix = {1, 0, 20, 0, 1, 40}; // one and two pixels right and down
    d.frames[0].objects[0].multiply = {256, 256, 128, 256};
    d.frames[0].objects[0].add = {0, 10, 0, -300};
    d.frames.push_back({{VectorObjectDesc{}}, {}});
    d.frames[1].objects[0].add = {-20, 0, 0, 0};
    SpriteEntry entry = VectorSprite(d);
    entry.xOrigin = 5;
    entry.yOrigin = 2;
    LoadTestSprites({entry});
    CSprite* s = Sprite_Data(0);

    Sprite_DrawVector(*s, 0, 5, 2, 30, 30, 2, 1, 0, 0xFFFFFF, 1);
    std::vector<Vertex16> v = Drawn();
    ASSERT_EQ(v.size(), 6u); // a fan of two triangles
    // (0, 0) of the shape: ((0 + 1 - 5) × 2 + 30, (0 + 2 - 2) + 30).
    EXPECT_FLOAT_EQ(v[0].x, 22);
    EXPECT_FLOAT_EQ(v[0].y, 30);
    EXPECT_FLOAT_EQ(v[1].x, 42); // (200, 0): (10 + 1 - 5) × 2 + 30
    // Red 255: t = 255 × 255 >> 8 = 254, × 256 >> 8 = 254; green 0 + 10; blue 0; alpha 254 - 300 → 0.
    EXPECT_EQ(v[0].colour, 0x00000AFEu);
    EXPECT_EQ(v[0].z, GR_GetDepth());

    // 90 degrees turns counter-clockwise on screen: the shape's (10, 0) pixel goes straight up.
    Sprite_DrawVector(*s, 1, 0, 0, 30, 30, 1, 1, 90, 0x0000FF, 0.5f);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[1].x, 30, 1e-4);
    EXPECT_NEAR(v[1].y, 20, 1e-4);
    // Red 254 - 20; alpha 255 × 0.5 → 127, 255 × 127 >> 8 = 126.
    EXPECT_EQ(v[1].colour, 0x7E0000EAu);

    // A negative frame counts from the end; the draw family reaches the vector drawing.
    Sprite_Draw(*s, -1, 30, 30, 1, 1, 0, 0xFFFFFF, 1);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour & 0xFF, 234u);
    Sprite_DrawSimple(*s, 0, 30, 30);
    EXPECT_EQ(Drawn().size(), 6u);
    Sprite_DrawStretched(*s, 0, 0, 0, 20, 10, 0xFFFFFF, 1); // scale (2, 2), origin ignored
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[2].x, 22); // (200, 100) + (20, 40) units
    EXPECT_FLOAT_EQ(v[2].y, 14);
}

TEST_F(SpriteVector, AntiAliasingAddsAFringeOfSixVerticesPerEdgeThatKeepsItsWidthOnScreen)
{
    VectorDataDesc d = RectangleData(true, 20);
    VectorDataDesc masked = d;
    masked.frames[0].objects[0].clipDepth = 5;
    LoadTestSprites({VectorSprite(d), VectorSprite(masked, "spr_mask")});
    CSprite* s = Sprite_Data(0);

    Sprite_DrawVector(*s, 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn().size(), 6u + 24u); // fill and line quads, no fringe while anti-aliasing is off

    g_VectorAntiAlias = true;
    Sprite_DrawVector(*s, 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    std::vector<Vertex16> v = Drawn();
    ASSERT_EQ(v.size(), 4u * 6 + 6 + 24);
    // Fringe first: inner corner (0, 0) opaque, outer corner one pixel out along the diagonal and
    // transparent (the fringe multiplier's alpha is 0).
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_EQ(v[0].colour >> 24, 254u);
    EXPECT_NEAR(v[2].x, 10 - 0.70710677f, 1e-4);
    EXPECT_NEAR(v[2].y, 10 - 0.70710677f, 1e-4);
    EXPECT_EQ(v[2].colour >> 24, 0u);
    // At scale 2 the fringe is still one pixel wide on screen.
    Sprite_DrawVector(*s, 0, 0, 0, 10, 10, 2, 2, 0, 0xFFFFFF, 1);
    v = Drawn();
    EXPECT_NEAR(v[2].x, 10 - 0.70710677f, 1e-4);
    g_VectorAntiAliasLevel = 0.5f;
    Sprite_DrawVector(*s, 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    v = Drawn();
    EXPECT_NEAR(v[2].x, 10 - 0.35355338f, 1e-4);

    // A mask is drawn without a fringe, once to count into the stencil and once to take itself out.
    Sprite_DrawVector(*Sprite_Data(1), 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    GR_D3D_Flush();
    ASSERT_FALSE(Device().draws.empty());
    size_t vertices = 0;
    for (const host::RecordedDraw& draw : Device().draws) {
        EXPECT_TRUE(draw.depthStencil.stencilEnable);
        EXPECT_EQ(draw.blend.writeMask, 0u);
        vertices += draw.count;
    }
    EXPECT_EQ(vertices, 2u * (6 + 24));
    Device().draws.clear();
    Sprite_DrawVector(*s, 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    GR_D3D_Flush();
    ASSERT_FALSE(Device().draws.empty());
    EXPECT_FALSE(Device().draws.back().depthStencil.stencilEnable); // the states were put back
}

TEST_F(SpriteVector, AMaskClipsTheObjectsUpToItsDepthAndTakesItselfOutBeforeTheNext)
{
    VectorDataDesc d = RectangleData(false);
    VectorObjectDesc mask, inside, outside;
    mask.depth = 1;
    mask.clipDepth = 5;
    inside.depth = 3;
    outside.depth = 7;
    d.frames[0].objects = {mask, inside, outside};
    LoadTestSprites({VectorSprite(d)});
    Sprite_DrawVector(*Sprite_Data(0), 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    GR_D3D_Flush();
    // Mask counted in (colour off), inside drawn where the stencil equals 1, mask counted out,
    // outside drawn without the stencil.
    std::vector<std::pair<bool, uint32_t>> seen; // stencil on, reference, for draws that write colour
    size_t maskDraws = 0;
    for (const host::RecordedDraw& draw : Device().draws) {
        if (draw.blend.writeMask == 0)
            ++maskDraws;
        else
            seen.emplace_back(draw.depthStencil.stencilEnable, draw.stencilRef);
    }
    EXPECT_EQ(maskDraws, 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, 1u));
    EXPECT_FALSE(seen[1].first);
}

TEST_F(SpriteVector, TilingRepeatsTheFrameOverTheArea)
{
    VectorDataDesc d = RectangleData(false);
    d.bounds = {0, 600, 0, 100}; // 30 pixels wide
    LoadTestSprites({VectorSprite(d)});
    CSprite* s = Sprite_Data(0);
    Sprite_DrawTiled(*s, 0, 10, 0, 1, 1, true, false, 0, 0, 100, 64, 0xFFFFFF, 1);
    std::vector<Vertex16> v = Drawn();
    ASSERT_EQ(v.size(), 5u * 6); // ceil(100 / 30) + 1 columns, one row
    // Phase: x 10 in tiles of 30 starts a column at 10 - 30.
    for (size_t c = 0; c < 5; ++c)
        EXPECT_FLOAT_EQ(v[c * 6].x, -20.0f + 30.0f * static_cast<float>(c));
    Sprite_DrawVectorTiled(*s, 0, 0, 0, 0, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty()) << "a scale of 0 draws nothing";
}

TEST_F(SpriteVector, ASubshapeOfTooManyVerticesIsSkippedWithAMessage)
{
    VectorDataDesc d = RectangleData(false);
    VectorSubshapeDesc huge = d.items[0].groups[0].subshapes[0];
    huge.vertices.resize(65537 * 2, 0.0f);
    huge.line = 0;
    huge.lineVertices = {0, 0, 10, 0, 0, 10};
    huge.lineTriangles = {0, 1, 2};
    auto& subshapes = d.items[0].groups[0].subshapes;
    subshapes.insert(subshapes.begin(), huge);
    LoadTestSprites({VectorSprite(d)});
    testing::internal::CaptureStdout();
    Sprite_DrawVector(*Sprite_Data(0), 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SWF subshape has too many verts!!\n");
    EXPECT_EQ(Drawn().size(), 6u) << "only the neighbour's fill; the skipped subshape's line neither";
}

TEST_F(SpriteVector, ABitmapFillSamplesTheBitmapItemsTextureClampedOrRepeated)
{
    VectorDataDesc d = RectangleData(false);
    d.version = 7;
    VectorItemDesc bitmap;
    bitmap.kind = 2;
    bitmap.id = 4;
    bitmap.bitmapKind = 6; // direct pixels, stored blue, green, red, alpha
    bitmap.width = 2;
    bitmap.height = 1;
    bitmap.a = {0, 0, 255, 255, 255, 0, 0, 255};
    d.items.insert(d.items.begin(), bitmap);
    VectorFillDesc fill;
    fill.kind = 3;
    fill.bitmapId = 4;
    fill.mode = 1;
    d.items[1].groups[0].fills[0] = fill;
    d.frames[0].objects[0].item = 1;
    VectorDataDesc repeated = d;
    repeated.items[1].groups[0].fills[0].mode = 0;
    LoadTestSprites({VectorSprite(d), VectorSprite(repeated, "spr_repeat")});
    const VectorItem& item = Sprite_Data(0)->Vector()->items[0];
    ASSERT_TRUE(GR_Texture_Exists(item.textureId));
    EXPECT_EQ(item.width, 2);

    const uint32_t addressBefore = g_RenderStateManager.GetSamplerState(0, 2);
    for (const auto& [index, address] : {std::pair{0, host::GPU_ADDRESS_CLAMP}, std::pair{1, host::GPU_ADDRESS_WRAP}}) {
        SCOPED_TRACE(index);
        Sprite_DrawVector(*Sprite_Data(index), 0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        GR_D3D_Flush();
        ASSERT_EQ(Device().draws.size(), 1u);
        const host::RecordedDraw& draw = Device().draws[0];
        EXPECT_EQ(draw.stride, 24u);
        EXPECT_EQ(draw.samplers[0].addressU, address);
        // Vertex (200, 0) in bitmap pixels over the page's width: 200 / 2.
        float u = 0;
        std::memcpy(&u, draw.vertices.data() + 24, 4);
        EXPECT_FLOAT_EQ(u, 100.0f);
        Device().draws.clear();
    }
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 2), addressBefore) << "the address mode is put back";
}

// Bitmap items below version 8 carry their image: colour-mapped (one index per pixel, rows padded
// to 4 bytes, palette entries blue, green, red, alpha) or direct pixels in the same byte order.
TEST_F(SpriteVector, BitmapItemsDecodeTheirPixelsIntoATexture)
{
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<uint8_t> a, c;
        bool made;
    };
    const Case cases[] = {
        {"colour-mapped", 5, {1, 0, 2, 0, 0, 1, 2, 0}, {10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4}, true},
        {"colour-mapped, an index past the palette (transparent black)",
         8,
         {3, 0, 0, 0, 0, 0, 0, 0},
         {10, 20, 30, 40},
         true},
        {"direct",
         6,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         {},
         true},
        {"direct, fewer bytes than pixels", 7, {1, 2, 3, 4}, {}, false},
        {"an unknown kind", 12, {1, 2, 3, 4}, {}, false},
    };
    const uint8_t expected[3][6 * 4] = {
        {70, 60, 50, 80, 30, 20, 10, 40, 3, 2, 1, 4, 30, 20, 10, 40, 70, 60, 50, 80, 3, 2, 1, 4},
        {0, 0, 0, 0, 30, 20, 10, 40, 30, 20, 10, 40, 30, 20, 10, 40, 30, 20, 10, 40, 30, 20, 10, 40},
        {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.what);
        VectorDataDesc d = RectangleData(false);
        d.version = 6;
        VectorItemDesc bitmap;
        bitmap.kind = 2;
        bitmap.bitmapKind = k.kind;
        bitmap.width = 3;
        bitmap.height = 2;
        bitmap.a = k.a;
        bitmap.c = k.c;
        d.items.push_back(bitmap);
        LoadTestSprites({VectorSprite(d)});
        const VectorItem& item = Sprite_Data(0)->Vector()->items[1];
        ASSERT_EQ(GR_Texture_Exists(item.textureId), k.made);
        if (!k.made || i >= 3)
            continue;
        const TexturePage* page = item.page;
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->pixelBuffer, nullptr);
        for (int32_t y = 0; y < 2; ++y)
            EXPECT_EQ(0, std::memcmp(page->pixelBuffer + size_t(y) * size_t(page->width) * 4, expected[i] + y * 12, 12))
                << "row " << y;
    }
}

// A JPEG bitmap with a second block of alpha: the block is a zlib stream that inflates as a
// compressed block of the stream code (which says so on the debug console), each of its bytes the
// alpha of one pixel in order. A block that does not inflate to its end leaves the image opaque.
TEST_F(SpriteVector, AJpegBitmapTakesItsAlphaFromItsInflatedBlock)
{
    const std::vector<uint8_t> alpha = {10, 20, 30, 40, 50, 60};
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(alpha.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, alpha.data(), static_cast<uLong>(alpha.size())), Z_OK);
    packed.resize(packedSize);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        bool inflates;
    };
    const Case cases[] = {
        {"a whole block", packed, true},
        {"a block cut short", std::vector<uint8_t>(packed.begin(), packed.end() - 5), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VectorDataDesc d = RectangleData(false);
        d.version = 6;
        VectorItemDesc bitmap;
        bitmap.kind = 2;
        bitmap.bitmapKind = 2;
        bitmap.width = 3;
        bitmap.height = 2;
        bitmap.a = zvtest::MakeJpeg(3, 2, 1, std::vector<uint8_t>(6, 200));
        bitmap.b = k.block;
        d.items.push_back(bitmap);
        const std::vector<std::string> console = ConsoleOf([&] { LoadTestSprites({VectorSprite(d)}); });
        const std::string inflating = "ZDecompressStream " + std::to_string(k.block.size());
        EXPECT_NE(std::find(console.begin(), console.end(), inflating), console.end());
        EXPECT_EQ(std::find(console.begin(), console.end(), "Done ZDecompressStream") != console.end(), k.inflates);
        const VectorItem& item = Sprite_Data(0)->Vector()->items[1];
        ASSERT_TRUE(GR_Texture_Exists(item.textureId));
        const TexturePage* page = item.page;
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->pixelBuffer, nullptr);
        for (size_t i = 0; i < alpha.size(); ++i) {
            const size_t at = (i / 3) * size_t(page->width) * 4 + (i % 3) * 4;
            EXPECT_EQ(page->pixelBuffer[at + 3], k.inflates ? alpha[i] : 255) << "pixel " << i;
        }
    }
}

} // namespace
