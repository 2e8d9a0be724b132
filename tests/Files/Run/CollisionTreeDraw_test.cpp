// The debug drawing of the collision tree, through the recording device: outlines of inner nodes'
// branches by level colour, instance boxes in white, and only what meets the window's area visited.

#include "Files/Graphics_API/GraphicsFixture.h"

#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Run/Run_CollisionTreeDraw.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace {
// One outline as drawn: its rectangle (the primitives' one-pixel offset taken off) and colour.
struct Outline {
    float x1, y1, x2, y2;
    uint32_t colour;
    bool operator<(const Outline& o) const
    {
        return std::tie(colour, x1, y1, x2, y2) < std::tie(o.colour, o.x1, o.y1, o.x2, o.y2);
    }
    bool operator==(const Outline& o) const = default;
};

class CollisionTreeDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        m_saved = g_pCollisionTree;
        g_pCollisionTree = &m_tree;
    }
    void TearDown() override
    {
        g_pCollisionTree = m_saved;
        RecordingGraphics::TearDown();
    }

    // Boxes are stored with a made-up instance pointer each; the drawing never follows them.
    void Insert(float x1, float y1, float x2, float y2)
    {
        const float min[2] = {x1, y1}, max[2] = {x2, y2};
        m_tree.Insert(min, max, reinterpret_cast<CInstance*>(uintptr_t(++m_entries)));
    }

    // Draws the tree (no window: the area is the origin alone) and reads back the outlines, each
    // checked to be four lines of one colour round its rectangle, sorted.
    std::vector<Outline> Draw()
    {
        ConsoleOf(Run_DrawCollisionTree);
        GR_D3D_Flush();
        std::vector<Vertex16> lines;
        for (const host::RecordedDraw& draw : Device().draws) {
            EXPECT_EQ(draw.topology, host::GpuTopology::LineList);
            const auto* v = reinterpret_cast<const Vertex16*>(draw.vertices.data());
            lines.insert(lines.end(), v, v + draw.vertices.size() / sizeof(Vertex16));
        }
        EXPECT_EQ(lines.size() % 8, 0u);
        std::vector<Outline> outlines;
        for (size_t i = 0; i + 8 <= lines.size(); i += 8) {
            const Vertex16* v = &lines[i];
            const float x1 = v[0].x, y1 = v[0].y, x2 = v[3].x, y2 = v[3].y;
            const float corners[8][2] = {{x1, y1}, {x2, y1}, {x2, y1}, {x2, y2},
                                         {x2, y2}, {x1, y2}, {x1, y2}, {x1, y1}};
            for (int k = 0; k < 8; k++) {
                EXPECT_EQ(v[k].x, corners[k][0]) << "outline " << i / 8 << " vertex " << k;
                EXPECT_EQ(v[k].y, corners[k][1]) << "outline " << i / 8 << " vertex " << k;
                EXPECT_EQ(v[k].colour, v[0].colour);
            }
            outlines.push_back({x1 - 1, y1 - 1, x2 - 1, y2 - 1, v[0].colour});
        }
        std::sort(outlines.begin(), outlines.end());
        return outlines;
    }

    // The root's branches outlined, grown by its level, in the colour given.
    std::vector<Outline> RootOutlines(uint32_t colour) const
    {
        std::vector<Outline> outlines;
        const CollisionRTree::Node* root = m_tree.Root();
        const float grow = float(root->level);
        for (int32_t i = 0; i < root->count; i++) {
            const CollisionRTree::Rect& r = root->branches[i].rect;
            outlines.push_back({r.min[0] - grow, r.min[1] - grow, r.max[0] + grow, r.max[1] + grow, colour});
        }
        return outlines;
    }

    static std::vector<Outline> OfColour(const std::vector<Outline>& outlines, uint32_t colour)
    {
        std::vector<Outline> kept;
        std::copy_if(outlines.begin(), outlines.end(), std::back_inserter(kept),
                     [&](const Outline& o) { return o.colour == colour; });
        return kept;
    }

    CollisionRTree m_tree{COLLISION_TREE_CAPACITY};
    int m_entries = 0;

private:
    CollisionRTree* m_saved = nullptr;
};

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kLevel1 = 0xFF00FF00;
constexpr uint32_t kLevel2 = 0xFFFF0000;
} // namespace

TEST_F(CollisionTreeDraw, ALeafRootOutlinesInWhiteOnlyTheBoxesThatMeetTheArea)
{
    Insert(-10, -10, 10, 10);
    Insert(20, 20, 30, 30);
    Insert(0, 0, 5, 5); // touching the area counts
    EXPECT_EQ(Draw(), (std::vector<Outline>{{-10, -10, 10, 10, kWhite}, {0, 0, 5, 5, kWhite}}));
    EXPECT_EQ(g_DrawColour, kWhite);
}

TEST_F(CollisionTreeDraw, InnerNodesOutlineEveryBranchInTheirLevelsColourGrownByTheLevel)
{
    Insert(-4, -4, 4, 4);
    for (int i = 0; i < 8; i++)
        Insert(100 + 20 * i, 100, 110 + 20 * i, 110);
    ASSERT_EQ(m_tree.Root()->level, 1);
    std::vector<Outline> expected = RootOutlines(kLevel1);
    expected.push_back({-4, -4, 4, 4, kWhite});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Draw(), expected);
}

TEST_F(CollisionTreeDraw, DeeperLevelsTakeTheirOwnColoursAndBranchesAwayFromTheAreaAreNotVisited)
{
    Insert(-4, -4, 4, 4);
    for (int i = 0; i < 60; i++)
        Insert(100 + 20 * (i % 10), 100 + 20 * (i / 10), 110 + 20 * (i % 10), 110 + 20 * (i / 10));
    ASSERT_EQ(m_tree.Root()->level, 2);
    const std::vector<Outline> drawn = Draw();
    std::vector<Outline> root = RootOutlines(kLevel2);
    std::sort(root.begin(), root.end());
    EXPECT_EQ(OfColour(drawn, kLevel2), root);
    EXPECT_EQ(OfColour(drawn, kWhite), (std::vector<Outline>{{-4, -4, 4, 4, kWhite}}));
    // Only the one branch under the area is opened: its level-1 node's branches, far fewer than all.
    const size_t level1 = OfColour(drawn, kLevel1).size();
    EXPECT_GE(level1, 2u);
    EXPECT_LE(level1, 6u);
    EXPECT_EQ(drawn.size(), root.size() + level1 + 1);
}

TEST_F(CollisionTreeDraw, NoTreeDrawsNothing)
{
    g_pCollisionTree = nullptr;
    EXPECT_TRUE(Draw().empty());
}
