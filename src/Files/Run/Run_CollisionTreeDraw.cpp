/*
 * Walks the collision tree down from its root and draws its rectangles as line outlines. An inner
 * node's branch is outlined before its child is visited, and the child is visited only when the
 * branch touches the window area. Without a tree or a root nothing is drawn.
 */
#include "Files/Run/Run_CollisionTreeDraw.h"

#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Object/Object_CollisionTree.h"

#include <cstdint>
#include <iterator>

namespace {
using Node = CollisionRTree::Node;
using Rect = CollisionRTree::Rect;

// Outline colours of inner nodes by level (0xAABBGGRR); deeper trees draw their upper levels in 0.
constexpr uint32_t kLevelColours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF,
                                      0xFF000088, 0xFF008800, 0xFF880000, 0xFF888800, 0xFF008888, 0xFF880088};
constexpr uint32_t kEntryColour = 0xFFFFFFFF;

// DrawNode asks only for levels above 0, so level 1 gives 0xFF00FF00, level 11 the last entry, and
// level 12 or more gives 0.
uint32_t LevelColour(int32_t level)
{
    return level >= 0 && level < int32_t(std::size(kLevelColours)) ? kLevelColours[level] : 0;
}

// Touching counts, as in the tree's own search.
bool Intersects(const Rect& a, const Rect& b)
{
    return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

// A side from 10 to 20 grown by 2 is drawn from 8 to 22.
void Outline(const Rect& rect, float grow)
{
    const float x1 = rect.min[0] - grow, y1 = rect.min[1] - grow;
    const float x2 = rect.max[0] + grow, y2 = rect.max[1] + grow;
    GR_Draw_Line(x1, y1, x2, y1);
    GR_Draw_Line(x2, y1, x2, y2);
    GR_Draw_Line(x2, y2, x1, y2);
    GR_Draw_Line(x1, y2, x1, y1);
}

void DrawNode(const Node* node, const Rect& area)
{
    if (node->level == 0) {
        for (int32_t i = 0; i < node->count; i++) {
            if (!Intersects(node->branches[i].rect, area))
                continue;
            GR_SetColourWord(kEntryColour);
            Outline(node->branches[i].rect, 0);
        }
        return;
    }
    for (int32_t i = 0; i < node->count; i++) {
        // Set again for each branch, because the recursive call below leaves the colour of a
        // deeper level behind.
        GR_SetColourWord(LevelColour(node->level));
        Outline(node->branches[i].rect, float(node->level));
        if (Intersects(node->branches[i].rect, area))
            DrawNode(node->branches[i].child, area);
    }
}
} // namespace

void Run_DrawCollisionTree()
{
    if (g_pCollisionTree == nullptr || g_pCollisionTree->Root() == nullptr)
        return;
    const Rect area{{0, 0}, {float(GR_Window_GetClientWidth()), float(GR_Window_GetClientHeight())}};
    DrawNode(g_pCollisionTree->Root(), area);
}
