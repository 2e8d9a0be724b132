// Nine-slice drawing on the recording device: where the slices land for several drawn sizes, flips,
// turns and tile modes, the layout kept between draws, and the batch limit of a long layout.
// The frame is 32 x 32 at x 32 of a 64 x 32 page, guides 8 on every side unless a test says else.

#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Object/Object_CurrentDraw.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {
// kSize serves as the frame's width and height, the page's height and the frame's x on the page.
constexpr int32_t kPageWidth = 64, kSize = 32;

// Draws a sprite assembled by hand, not loaded, with one frame and nine-slice settings owned by
// the fixture. Tests check either the recorded vertices from Drawn or the layout that a draw
// leaves in the settings.
class NineSliceDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the view and the texture below need the graphics to be
        // running.
        RecordingGraphics::SetUp();
        GR_SetOrthoView(0, 0, 64, 64, 0);
        std::vector<uint32_t> texels(kPageWidth * kSize, 0xFFFFFFFF);
        m_texture = GR_Texture_CreateFromData(kPageWidth, kSize, reinterpret_cast<const uint8_t*>(texels.data()),
                                              uint32_t(texels.size() * 4));
        m_entry = {kSize, 0, kSize, kSize, 0, 0, kSize, kSize, kSize, kSize, int16_t(m_texture)};
        // The sprite points at the fixture's own entry, so a test can crop the frame or change its
        // texture by assigning to m_entry.
        m_sprite.m_frameEntries.push_back(&m_entry);
        m_sprite.m_numFrames = 1;
        m_sprite.m_width = m_sprite.m_height = kSize;
        m_sprite.m_boundingRadius = 46;
        m_sprite.m_index = 3;
        m_settings = new CNineSliceData();
        m_settings->m_left = m_settings->m_top = m_settings->m_right = m_settings->m_bottom = 8;
        m_settings->m_enabled = true;
        m_sprite.m_nineSlice = m_settings;
        // Starts each test with an empty record, so vertex counts cover its own draws alone.
        Device().draws.clear();
    }
    void TearDown() override
    {
        // m_sprite is a member and is destroyed only after TearDown, so its pointers to the
        // settings and to m_entry are removed here before they can dangle.
        m_sprite.m_nineSlice = nullptr;
        delete m_settings;
        m_sprite.m_frameEntries.clear();
        GR_Texture_Free(m_texture);
        RecordingGraphics::TearDown();
    }
    void Modes(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t centre)
    {
        const int32_t modes[5] = {left, top, right, bottom, centre};
        std::copy(modes, modes + 5, m_settings->m_tileModes);
        // The modes are written straight into the array, so the kept layout has to be marked stale
        // by hand; otherwise a draw of the same size would replay the old tiles.
        m_settings->m_layout.stale = true;
    }
    static std::vector<float> Xs(const std::vector<Vertex24>& v)
    {
        // The set sorts the edges and merges equal ones. The merge is exact, so two neighbouring
        // quads whose shared edge differed by a rounding error would show up as an extra value.
        std::set<float> s;
        for (const Vertex24& p : v)
            s.insert(p.x);
        return {s.begin(), s.end()};
    }
    static std::vector<float> Ys(const std::vector<Vertex24>& v)
    {
        std::set<float> s;
        for (const Vertex24& p : v)
            s.insert(p.y);
        return {s.begin(), s.end()};
    }
    // Texture columns in pixels of the frame (the page's u less the frame's place on it).
    static std::vector<float> Columns(const std::vector<Vertex24>& v)
    {
        std::set<float> s;
        // For example u = 0.625 is page column 40, which is column 8 of the frame.
        for (const Vertex24& p : v)
            s.insert(p.u * kPageWidth - kSize);
        return {s.begin(), s.end()};
    }
    // The quads of the layout as {left, top, right, bottom, u left, v top, u right, v bottom} in
    // pixels of the frame, taken from its first, second and sixth vertex (top-left, top-right,
    // bottom-right of the unflipped winding).
    struct LayoutQuad {
        float left, top, right, bottom, uLeft, vTop, uRight, vBottom;
    };
    // Reads the layout kept in the settings, so it needs a draw that builds one first: at least
    // one region must have a mode other than stretch.
    std::vector<LayoutQuad> LayoutQuads() const
    {
        const NineSliceQuadList& list = m_settings->m_layout.vertices;
        std::vector<LayoutQuad> quads;
        for (uint32_t q = 0; q + 6 <= list.count; q += 6) {
            const auto pos = [&](uint32_t i, int c) { return list.positions[size_t(i) * 2 + c]; };
            const auto tex = [&](uint32_t i, int c) {
                // Only u has an offset to take off, because the frame starts at x 32 but at y 0 of
                // the page.
                return list.texCoords[size_t(i) * 2 + c] * (c == 0 ? kPageWidth : kSize) - (c == 0 ? kSize : 0);
            };
            quads.push_back({pos(q, 0), pos(q, 1), pos(q + 5, 0), pos(q + 5, 1), tex(q, 0), tex(q, 1), tex(q + 5, 0),
                             tex(q + 5, 1)});
        }
        return quads;
    }

    int32_t m_texture = -1;
    TexturePageEntry m_entry{};
    CSprite m_sprite;
    CNineSliceData* m_settings = nullptr;
};

using Floats = std::vector<float>;

TEST_F(NineSliceDraw, StretchedSlicesKeepTheCornersForEverySize)
{
    struct Case {
        float width, height;
        Floats xs, ys, columns;
    };
    // Corners keep 8 pixels and the middle takes the rest. At 100 x 40 from (10, 20) the right
    // corner starts at 10 + 100 - 8 = 102 and the bottom one at 20 + 40 - 8 = 52, while frame
    // columns 8 to 24 stretch over 84 pixels.
    const Case cases[] = {
        {100, 40, {10, 18, 102, 110}, {20, 28, 52, 60}, {0, 8, 24, 32}},
        {32, 32, {10, 18, 34, 42}, {20, 28, 44, 52}, {0, 8, 24, 32}},
        // Narrower than the left guide: only its first 5 columns, unscaled; the other columns are
        // empty quads at the right edge.
        {5, 32, {10, 15}, {20, 28, 44, 52}, {0, 5, 21}},
        // Narrower than both guides: the middle vanishes, the right column shows 4 of its 8.
        {12, 32, {10, 18, 22}, {20, 28, 44, 52}, {0, 8, 24, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Sprite_DrawStretched(m_sprite, 0, 10, 20, c.width, c.height, 0xFFFFFF, 1);
        const std::vector<Vertex24> v = Drawn();
        // Nine quads of six vertices are 54, whatever the size.
        ASSERT_EQ(v.size(), 54u) << "nine quads in one reservation, empty ones included";
        EXPECT_EQ(Xs(v), c.xs);
        EXPECT_EQ(Ys(v), c.ys);
        EXPECT_EQ(Columns(v), c.columns);
    }
}

TEST_F(NineSliceDraw, TheDrawFamilyRoutesEnabledSettings)
{
    m_sprite.m_xOrigin = m_sprite.m_yOrigin = 16;
    Sprite_Draw(m_sprite, 0, 40, 40, 2, 1, 0, 0x0000FF, 0.5f); // origin scaled with the size: 32 x 16
    std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 54u);
    // Twice the width is 64 and the origin moves to 32, so x runs from 40 - 32 = 8 to 72. The
    // corners stay 8 wide and are not doubled.
    EXPECT_EQ(Xs(v), (Floats{8, 16, 64, 72}));
    EXPECT_EQ(Ys(v), (Floats{24, 32, 48, 56}));
    // Alpha 0.5 of 255 is 127.5, cut down to 0x7F in the top byte.
    EXPECT_EQ(v[0].colour, 0x7F0000FFu);

    Sprite_DrawSimple(m_sprite, 0, 40, 40); // white and opaque whatever the draw alpha
    v = Drawn();
    ASSERT_EQ(v.size(), 54u);
    EXPECT_EQ(Xs(v), (Floats{24, 32, 48, 56}));
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);

    CInstance instance(40, 40, 100001, 0, false);
    instance.m_imageXScale = 1;
    instance.m_imageYScale = 3;
    Sprite_DrawInstance(m_sprite, Instance_DrawPose(&instance));
    // Three times the height is 96 with the origin at 48: 40 - 48 = -8 up to 88, again with
    // corners of 8.
    EXPECT_EQ(Ys(Drawn()), (Floats{-8, 0, 80, 88}));

    m_settings->m_enabled = false; // disabled settings: the plain quad
    Sprite_Draw(m_sprite, 0, 40, 40, 2, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn().size(), 6u);
}

TEST_F(NineSliceDraw, ANegativeSizeMirrorsAboutTheOriginWithTheOtherWinding)
{
    m_sprite.m_xOrigin = m_sprite.m_yOrigin = 16;
    Sprite_Draw(m_sprite, 0, 50, 50, -1, 1, 0, 0xFFFFFF, 1);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 54u);
    // With the origin in the middle these edges equal those of an unmirrored draw, 50 - 16 to 50 +
    // 16. Only the single vertices below can show the flip.
    EXPECT_EQ(Xs(v), (Floats{34, 42, 58, 66}));
    // Top-left quad: bottom-left, top-right, top-left, then bottom-right, top-right, bottom-left.
    EXPECT_EQ(v[0].x, 66);
    EXPECT_EQ(v[0].y, 42);
    EXPECT_EQ(v[1].x, 58);
    EXPECT_EQ(v[1].y, 34);
    EXPECT_EQ(v[2].x, 66);
    EXPECT_EQ(v[2].y, 34);
    EXPECT_EQ(v[0].u * kPageWidth - kSize, 0) << "the frame's left column lands on the right";
}

TEST_F(NineSliceDraw, TurnsAboutTheOriginOrTheTopLeftCornerWhenStretched)
{
    m_sprite.m_xOrigin = m_sprite.m_yOrigin = 16;
    // The angle is in degrees. The turned corners are compared with a tolerance because sine and
    // cosine are not exact.
    Sprite_Draw(m_sprite, 0, 50, 50, 1, 1, 90, 0xFFFFFF, 1);
    std::vector<Vertex24> v = Drawn();
    // Frame point (0, 0) is (-16, -16) from the origin: turned a quarter counter-clockwise on screen.
    EXPECT_NEAR(v[0].x, 50 - 16, 1e-4);
    EXPECT_NEAR(v[0].y, 50 + 16, 1e-4);
    Sprite_DrawStretched(m_sprite, 0, 50, 50, 64, 64, 0xFFFFFF, 1);
    v = Drawn();
    // A stretched draw puts the top-left corner at the given point. Had the origin counted, it
    // would be scaled to 32 and the left edge would fall at 18.
    EXPECT_EQ(Xs(v).front(), 50);
    EXPECT_EQ(Ys(v).front(), 50);
}

TEST_F(NineSliceDraw, TiledRegionsRepeatMirrorShowOnceOrHide)
{
    struct Case {
        const char* what;
        int32_t centreMode;
        float width, height;
        std::vector<LayoutQuad> centre; // the quads between the corner and edge quads of the middle row
    };
    // The source centre is 16 x 16. Width 56 leaves 56 - 16 = 40 pixels for it: two whole tiles
    // and one of 8, whose texture stops at column 16. At 48 x 48 the space is 32 x 32, so mirror
    // mode makes 2 x 2 tiles, and a flipped tile has its texture edges swapped.
    const Case cases[] = {
        {"repeat: three tiles, the last cut with its texture",
         NINE_SLICE_REPEAT,
         56,
         32,
         {{8, 8, 24, 24, 8, 8, 24, 24}, {24, 8, 40, 24, 8, 8, 24, 24}, {40, 8, 48, 24, 8, 8, 16, 24}}},
        {"mirror: odd columns and rows flipped",
         NINE_SLICE_MIRROR,
         48,
         48,
         {{8, 8, 24, 24, 8, 8, 24, 24},
          {24, 8, 40, 24, 24, 8, 8, 24},
          {8, 24, 24, 40, 8, 24, 24, 8},
          {24, 24, 40, 40, 24, 24, 8, 8}}},
        {"once: one unscaled copy in the corner", NINE_SLICE_ONCE, 56, 48, {{8, 8, 24, 24, 8, 8, 24, 24}}},
        {"hide: nothing", NINE_SLICE_HIDE, 56, 48, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last two cases have the same size, so only the stale mark set in here makes the
        // second one build its own layout.
        Modes(0, 0, 0, 0, c.centreMode);
        Sprite_DrawStretched(m_sprite, 0, 0, 0, c.width, c.height, 0xFFFFFF, 1);
        const std::vector<LayoutQuad> quads = LayoutQuads();
        ASSERT_EQ(quads.size(), 8 + c.centre.size());
        EXPECT_EQ(Drawn().size(), quads.size() * 6);
        for (size_t i = 0; i < c.centre.size(); ++i) {
            SCOPED_TRACE(i);
            // Quads run row by row: three of the top row and the left edge come first, so the
            // centre starts at 4 and pushes the remaining four behind it.
            const LayoutQuad& got = quads[4 + i];
            const LayoutQuad& want = c.centre[i];
            EXPECT_EQ((Floats{got.left, got.top, got.right, got.bottom}),
                      (Floats{want.left, want.top, want.right, want.bottom}));
            EXPECT_EQ((Floats{got.uLeft, got.vTop, got.uRight, got.vBottom}),
                      (Floats{want.uLeft, want.vTop, want.uRight, want.vBottom}));
        }
    }
}

TEST_F(NineSliceDraw, TheLayoutIsKeptUntilItsKeysOrSettingsChange)
{
    // One tiled region is enough to send the draw through the kept layout; with stretch everywhere
    // it would take the other path and there would be nothing to replay.
    Modes(0, NINE_SLICE_REPEAT, 0, 0, 0);
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 32, 0xFFFFFF, 1);
    // Takes the first draw off the record, so that the next Drawn()[0] is a vertex of the second.
    Drawn();
    // The marker 500 tells the two outcomes apart: it reaches the screen if the layout is
    // replayed, and 0 comes back if it is rebuilt. Drawing at (0, 0) leaves layout positions
    // unshifted.
    m_settings->m_layout.vertices.positions[0] = 500; // a kept layout replays this
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 32, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn()[0].x, 500);
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 40, 0xFFFFFF, 1); // another size
    EXPECT_EQ(Drawn()[0].x, 0);
    m_settings->m_layout.vertices.positions[0] = 500;
    m_settings->m_layout.stale = true; // what a changed guide or mode does
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 40, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn()[0].x, 0);
    m_settings->m_layout.vertices.positions[0] = 500;
    // The size and the settings are unchanged here, so the sprite's index must be part of the key.
    m_sprite.m_index = 4; // another sprite with the same settings
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 40, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn()[0].x, 0);
}

TEST_F(NineSliceDraw, ACroppedFrameStartsAtItsVisiblePartOnEitherPath)
{
    // Visible from column 12 (past the left guide) to the end; the middle stretches by 3.
    m_entry = {kSize, 0, 20, kSize, 12, 0, 20, kSize, kSize, kSize, int16_t(m_texture)};
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 32, 0xFFFFFF, 1);
    EXPECT_EQ(Xs(Drawn()), (Floats{12, 48, 56})) << "all stretch: the drawn part starts at the visible start";
    // Hiding the bottom row switches to the layout path without changing the columns, which the
    // other two rows still supply. The middle stretches 16 columns over 48 pixels, and column 12
    // lies 4 into it, so the visible part starts at 8 + 4 * 3 = 20.
    Modes(0, 0, 0, NINE_SLICE_HIDE, 0);
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 32, 0xFFFFFF, 1);
    EXPECT_EQ(Xs(Drawn()), (Floats{20, 56, 64})) << "layout: the stretched column is cut in proportion";
}

TEST_F(NineSliceDraw, AMissingPageDrawsNothingAndSaysNothing)
{
    m_entry.texture = 999;
    const std::vector<std::string> console = ConsoleOf([&] {
        Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 64, 0xFFFFFF, 1);
        // Modes other than stretch repeat the check on the layout path; the first draw covered the
        // all-stretch one.
        Modes(1, 1, 1, 1, 1);
        Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 64, 0xFFFFFF, 1);
    });
    EXPECT_TRUE(Drawn().empty());
    EXPECT_TRUE(console.empty());
}

TEST_F(NineSliceDraw, ALongLayoutIsDrawnInBatchSizedChunks)
{
    m_settings->m_left = m_settings->m_top = m_settings->m_right = m_settings->m_bottom = 15; // centre 2 x 2
    Modes(0, 0, 0, 0, NINE_SLICE_REPEAT);
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 400, 400, 0xFFFFFF, 1);
    // Vertices still waiting in the batch reach the record only on a flush, and the loop below
    // reads the record directly.
    GR_D3D_Flush();
    const uint32_t layout = m_settings->m_layout.vertices.count;
    // The centre is 400 - 30 = 370 pixels each way, which takes 185 tiles of 2. With the 8 other
    // regions that makes 34233 quads, or 205398 vertices.
    EXPECT_EQ(layout, (8 + 185 * 185) * 6u);
    uint32_t drawn = 0;
    for (const host::RecordedDraw& draw : Device().draws) {
        EXPECT_LE(draw.count, uint32_t(GR_D3D_GetMaxBatchVerts()));
        // A chunk must end on a whole triangle, or the next chunk would join vertices of different
        // triangles.
        EXPECT_EQ(draw.count % 3, 0u);
        drawn += draw.count;
    }
    EXPECT_EQ(drawn, layout);
    EXPECT_GE(Device().draws.size(), size_t(layout / GR_D3D_GetMaxBatchVerts()));
}
TEST_F(NineSliceDraw, AHugeOrUnknownSizeStaysWithinBounds)
{
    m_settings->m_left = m_settings->m_top = m_settings->m_right = m_settings->m_bottom = 15; // centre 2 x 2
    Modes(0, 0, 0, 0, NINE_SLICE_REPEAT);
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 1e7f, 1e7f, 0xFFFFFF, 1);
    // Filling the centre would take about 5 million tiles each way. The build stops at 1 << 18
    // quads, counting the four before the centre, and the last four regions add 24 vertices.
    EXPECT_EQ(m_settings->m_layout.vertices.count, (6u << 18) + 4 * 6)
        << "the tiles stop at the layout's limit; the four stretched regions after the centre still come";
    // Discards the huge draw, so the final check sees only the two draws with a NaN width and an
    // infinite scale, which must add no vertices.
    Drawn();
    Sprite_DrawStretched(m_sprite, 0, 0, 0, std::nanf(""), 40, 0xFFFFFF, 1);
    Sprite_Draw(m_sprite, 0, 32, 32, std::numeric_limits<float>::infinity(), 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
}
TEST_F(NineSliceDraw, GuidesThatLeaveNoMiddleKeepTheCornersTogether)
{
    // Guides of 16 + 16 use up all 32 columns, so a stretch factor for the middle would divide 32
    // spare pixels by 0 columns.
    m_settings->m_left = m_settings->m_right = 16; // no middle column to stretch
    Sprite_DrawStretched(m_sprite, 0, 0, 0, 64, 32, 0xFFFFFF, 1);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 54u);
    // The right corners follow the left ones directly at 16 and end at 32, short of the requested
    // width of 64. All nine quads are still sent.
    EXPECT_EQ(Xs(v), (Floats{0, 16, 32})) << "finite edges: the middle stays empty";
}
} // namespace
