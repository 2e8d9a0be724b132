// Texture drawing: the vertices each routine puts into the batch (corners, texture coordinates,
// colours), on the recording device.

#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "GraphicsFixture.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Calls the texture drawing routines and checks the corners, texture coordinates and colours of
// the vertices they batch. Before each test the fixture creates a small image on a padded page and
// a larger page with an entry for a trimmed image; the base SetUp runs first because textures need
// its device, and TearDown frees them before the base goes. The tests count on Drawn() returning
// only what was drawn since it was last read, so its result is kept in a local when several
// corners are checked.
class TextureDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_SetDepth(0);
        // A 10 x 20 image on a 16 x 32 page.
        std::vector<uint32_t> texels(10 * 20, 0xFFFFFFFF);
        m_id = GR_Texture_CreateFromData(10, 20, reinterpret_cast<const uint8_t*>(texels.data()), 10 * 20 * 4);
        // A 64 x 64 page with an entry: 20 x 10 texels at (8, 4), trimmed from a 40 x 30 image at
        // offset (5, 6).
        std::vector<uint32_t> page(64 * 64, 0xFFFFFFFF);
        m_page = GR_Texture_CreateFromData(64, 64, reinterpret_cast<const uint8_t*>(page.data()), 64 * 64 * 4);
        m_entry = {8, 4, 20, 10, 5, 6, 20, 10, 40, 30, static_cast<int16_t>(m_page)};
    }
    void TearDown() override
    {
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }
    int32_t m_id = -1, m_page = -1;
    TexturePageEntry m_entry{};
};

// The tolerance absorbs rounding from the sine and cosine of turned quads, yet is far below the
// shifts the tests look for.
void ExpectCorner(const Vertex24& v, float x, float y)
{
    EXPECT_NEAR(v.x, x, 1e-4);
    EXPECT_NEAR(v.y, y, 1e-4);
}

TEST_F(TextureDraw, APositiveAngleTurnsCounterClockwise)
{
    // With y pointing down, a counter-clockwise quarter turn sends the 10-wide edge up, from y 100
    // to 90, and the 20-high edge right, from x 100 to 120.
    ASSERT_TRUE(GR_Texture_Draw(m_id, 0, 0, 100, 100, 1, 1, std::numbers::pi_v<float> / 2, 0xFFFFFF, 1));
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    ExpectCorner(v[0], 100, 100); // top-left
    ExpectCorner(v[1], 100, 90);  // top-right
    ExpectCorner(v[2], 120, 90);  // bottom-right
    ExpectCorner(v[3], 120, 90);
    ExpectCorner(v[4], 120, 100); // bottom-left
    ExpectCorner(v[5], 100, 100);
    EXPECT_FLOAT_EQ(v[2].u, 10.0f / 16.0f) << "the image's share of its padded page";
    EXPECT_FLOAT_EQ(v[2].v, 20.0f / 32.0f);
}

TEST_F(TextureDraw, OriginScaleAndAngleThresholds)
{
    // The origin is scaled before it is taken off: 50 - 5 * 2 = 40 and 60 - 10 * 0.5 = 55. The far
    // corner is then 40 + 10 * 2 = 60 and 55 + 20 * 0.5 = 65.
    ASSERT_TRUE(GR_Texture_Draw(m_id, 5, 10, 50, 60, 2, 0.5f, 0.0005f, 0xFFFFFF, 1));
    std::vector<Vertex24> v = Drawn();
    ExpectCorner(v[0], 40, 55); // angle 0.0005 is below the plain routine's threshold
    ExpectCorner(v[2], 60, 65);
    ASSERT_TRUE(GR_Texture_DrawGeneral(m_id, 0, 0, 10, 20, 50, 60, 1, 1, 0.0005f, 0, 0, 0, 0, 1));
    v = Drawn();
    // Across a width of 10 the angle moves this corner by only about 0.005, so an exact comparison
    // is used rather than ExpectCorner.
    EXPECT_NE(v[1].y, 60.0f) << "but not below the general routine's";
    EXPECT_FALSE(GR_Texture_Draw(99, 0, 0, 0, 0, 1, 1, 0, 0, 1)) << "a missing texture draws nothing";
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(TextureDraw, AlphaBytesAreClampedAndTruncatedOrRounded)
{
    // An alpha of 0.5 is 127.5 of 255: the plain routine truncates it to 127, the tiled one rounds
    // it to 128. Values outside 0..1 are clamped first, so they cannot wrap round in the byte.
    struct Case {
        float alpha;
        uint32_t plain, tiled;
    } cases[] = {{1.5f, 255, 255}, {-0.2f, 0, 0}, {0.5f, 127, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        GR_Texture_Draw(m_id, 0, 0, 0, 0, 1, 1, 0, 0x123456, c.alpha);
        EXPECT_EQ(Drawn()[0].colour, 0x123456u | c.plain << 24);
        GR_Texture_DrawTiled(m_id, 0, 0, 0, 0, 1, 1, false, false, 0, 0, 64, 64, 0xAB123456, c.alpha);
        EXPECT_EQ(Drawn()[0].colour, 0x123456u | c.tiled << 24) << "the colour's own top byte is dropped";
    }
}

TEST_F(TextureDraw, AnEntryOfNoSizeDrawsEightTexelsSquare)
{
    TextureEntry* entry = GR_Texture_Get(m_id);
    // Zeroing the width alone is enough: the height of 20 is replaced as well, and the quad is 8
    // by 8. The new size and its reciprocal, 1 / 8, are written back into the entry, so they
    // outlast this draw.
    entry->width = 0;
    ASSERT_TRUE(GR_Texture_Draw(m_id, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    const std::vector<Vertex24> v = Drawn();
    ExpectCorner(v[2], 8, 8);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(entry->width, 8);
    EXPECT_EQ(entry->texelWidth, 0.125f);
}

TEST_F(TextureDraw, PageEntriesDrawAtTheirOffsetWithTheirSourceRectangle)
{
    ASSERT_TRUE(GR_Texture_DrawTPE(&m_entry, 10, 10, 100, 200, 2, 1, 0, 0x00FF00, 0.5f));
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // The origin counts from the untrimmed image, so the trim offset is added before scaling: x =
    // 100 + (5 - 10) * 2 = 90 and y = 200 + (6 - 10) = 196. The width is the 20 cropped texels
    // times 2.
    ExpectCorner(v[0], 100 + (5 - 10) * 2, 200 + (6 - 10));
    ExpectCorner(v[2], 100 + (5 - 10) * 2 + 40, 200 + (6 - 10) + 10);
    EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[0].v, 4.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].u, 28.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].v, 14.0f / 64.0f);
    EXPECT_EQ(v[0].colour, 0x7F00FF00u);

    // The simple form has no origin or scale and only adds the trim offset: (1 + 5, 2 + 6) = (6,
    // 8).
    ASSERT_TRUE(GR_Texture_DrawSimpleTPE(&m_entry, 1, 2));
    const std::vector<Vertex24> simple = Drawn();
    ExpectCorner(simple[0], 6, 8);
    ExpectCorner(simple[2], 26, 18);
    EXPECT_EQ(simple[0].colour, 0xFFFFFFFFu);

    // The four corners are given clockwise from the top-left and used as they stand, without the
    // trim offset. Vertex 4 is the bottom-left one, so it must carry the fourth pair, (2, 13).
    ASSERT_TRUE(GR_Texture_DrawPosTPE(&m_entry, 0, 0, 10, 1, 11, 12, 2, 13, 0x0000FF, 1));
    const std::vector<Vertex24> pos = Drawn();
    ExpectCorner(pos[1], 10, 1);
    ExpectCorner(pos[4], 2, 13);
    EXPECT_FLOAT_EQ(pos[4].u, 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(pos[4].v, 14.0f / 64.0f);

    TexturePageEntry missing = m_entry;
    missing.texture = 77;
    EXPECT_FALSE(GR_Texture_DrawTPE(&missing, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(GR_Texture_DrawTPE(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
}

TEST_F(TextureDraw, AZeroCropIsDrawnOneTexelWideAndKept)
{
    m_entry.cropWidth = 0;
    ASSERT_TRUE(GR_Texture_DrawTPE(&m_entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    const std::vector<Vertex24> v = Drawn();
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 1.0f);
    // The drawing routine changes the caller's entry: the corrected crop of 1 stays in it for
    // later draws.
    EXPECT_EQ(m_entry.cropWidth, 1);
}

TEST_F(TextureDraw, PartsOfTrimmedEntriesSkipTheTrimmedMargin)
{
    // The part (0, 0, 10, 10) of the full image: the trimmed image starts at (5, 6), so 5 x 4 of it show,
    // and the pivot moves by the margin.
    ASSERT_TRUE(GR_Texture_DrawPartTPE(&m_entry, 0, 0, 10, 10, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
    std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // The position moves by the margin skipped: 100 + 5 and 100 + 6. The far corner is 5 by 4
    // further on, and the source ends at 8 + 5 = 13 and 4 + 4 = 8.
    ExpectCorner(v[0], 105, 106);
    ExpectCorner(v[2], 110, 110);
    EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].u, 13.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].v, 8.0f / 64.0f);

    // A part wholly in the margin draws nothing, and is still drawn "successfully".
    EXPECT_TRUE(GR_Texture_DrawPartTPE(&m_entry, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty());

    // The general form clips to the crop size without taking the start off, and rounds its alpha.
    ASSERT_TRUE(
        GR_Texture_DrawGeneralTPE(&m_entry, 10, 8, 100, 100, 0, 0, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0, 0.5f));
    v = Drawn();
    ExpectCorner(v[2], 20, 10);
    EXPECT_FLOAT_EQ(v[0].u, (8.0f + 5) / 64.0f);
    EXPECT_FLOAT_EQ(v[0].v, (4.0f + 2) / 64.0f);
    EXPECT_EQ(v[0].colour, 0x800000FFu);
    EXPECT_EQ(v[1].colour, 0x8000FF00u);
    EXPECT_EQ(v[2].colour, 0x80FF0000u);
    EXPECT_EQ(v[4].colour, 0x80000000u);
}

TEST_F(TextureDraw, TiledTexturesStartLeftOfTheView)
{
    // 32 x 32 tiles at x = 40 over a view 100 wide: columns at -24, 8, 40 and 72.
    std::vector<uint32_t> texels(32 * 32, 0xFFFFFFFF);
    const int32_t tile =
        GR_Texture_CreateFromData(32, 32, reinterpret_cast<const uint8_t*>(texels.data()), 32 * 32 * 4);
    ASSERT_TRUE(GR_Texture_DrawTiled(tile, 0, 0, 40, 10, 1, 1, true, false, 0, 0, 100, 50, 0xFFFFFF, 1));
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 1u) << "the tiles share one triangle list";
    EXPECT_EQ(Device().draws[0].topology, host::GpuTopology::TriangleList);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 4u * 6) << "each tile two triangles";
    std::vector<float> lefts;
    // The first of each tile's six vertices lies on its left edge, so a step of six collects one x
    // for each column.
    for (size_t i = 0; i < v.size(); i += 6)
        lefts.push_back(v[i].x);
    EXPECT_EQ(lefts, (std::vector<float>{-24, 8, 40, 72}));
    EXPECT_EQ(v[0].y, 10.0f) << "a direction not tiled keeps its position";

    EXPECT_FALSE(GR_Texture_DrawTiled(tile, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 100, 100, 0, 1))
        << "tiles under a texel wide draw nothing";
    ASSERT_TRUE(GR_Texture_DrawTiled(tile, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    // The 64-wide view holds exactly two 32-wide tiles each way, so a tile that starts on the edge
    // adds no extra column or row.
    EXPECT_EQ(Drawn().size(), 2u * 2 * 6);
}

TEST_F(TextureDraw, TiledEntriesCoverTheViewAreaInListBatches)
{
    GR_SetOrthoView(0, 0, 100, 50, 0);
    ASSERT_TRUE(GR_Texture_DrawTiledTPE(&m_entry, 0, 0, 30, 20, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 1u) << "one triangle list";
    EXPECT_EQ(Device().draws[0].topology, host::GpuTopology::TriangleList);
    const std::vector<Vertex24> v = Drawn();
    // View bounds -0.999 .. 100.999 across in 40-wide steps: 5 columns from fmod(30.999, 40) - 0.999 - 40
    // = -10. Vertically -0.999 .. 50.999 in 30-high steps: 4 rows from -10.
    ASSERT_EQ(v.size(), 5u * 4 * 6);
    ExpectCorner(v[1], -10 + 5, -10 + 6); // left, top of the first tile (offset (5, 6))
    ExpectCorner(v[0], -5, -4 + 10);      // its left, bottom
    ExpectCorner(v[6 + 1], 35, -4);       // the next column is a full width on
    // Tiles are stored row by row, so the second row starts after 5 columns of 6 vertices. Vertex
    // 1 is the top-left one in this path: -10 + 6 + 30 = 26.
    ExpectCorner(v[5 * 6 + 1], -5, 26);   // the next row a full height down

    ASSERT_TRUE(GR_Texture_DrawTiledTPE(&m_entry, 10, 10, 30, 20, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    const std::vector<Vertex24> once = Drawn();
    ASSERT_EQ(once.size(), 6u) << "neither direction tiled draws one copy";
    // A single copy takes off the origin and adds the trim offset: 30 - 10 + 5 = 25 and 20 - 10 +
    // 6 = 16. Vertex 0 is the top-left corner here, unlike in the tiled path.
    ExpectCorner(once[0], 25, 16);
    // At this scale a tile is 40 * 0.00001 = 0.0004 wide, and covering the view would take about
    // 250,000 columns, so the call is refused.
    EXPECT_FALSE(GR_Texture_DrawTiledTPE(&m_entry, 0, 0, 0, 0, 0.00001f, 1, true, true, 0, 0, 0, 0, 0, 1));
}

} // namespace
