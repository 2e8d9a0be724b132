/*
 * Tests the R-tree behind the collision queries, first alone and then as the game keeps it filled.
 * The tests on the bare tree use made-up item pointers and compare searches with a plain loop over
 * the boxes, while Walk checks the shape of the nodes. The fixture tests then create, move and
 * destroy real instances and look at which of them have an entry. A moved instance waits on
 * g_CollisionPending until Collision_UpdatePending puts its new box into the tree, so tests that
 * read the tree directly must call that first. The Command_ queries bring the tree up to date
 * themselves.
 */
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_RTree.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {
using Tree = CollisionRTree;
using Node = Tree::Node;

// Makes a distinct pointer for a number without any instance behind it, so it may be compared and
// stored but never dereferenced. Adding 1 keeps item 0 from being null: items 0, 1 and 2 become
// 16, 32 and 48. The addresses rise with the number, which makes sorted results easy to write
// down.
CInstance* Item(int i)
{
    return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(i + 1) * 16);
}

struct Box {
    // Left, top, right, bottom. The tree takes a minimum and a maximum pair, so Add passes r and r
    // + 2.
    float r[4];
};

// Walks the tree, checking its shape, and counts the entries of each item.
struct Walk {
    // Counted rather than collected in a set, so that an item stored twice shows up as 2.
    std::map<CInstance*, int> entries;
    // Faults are gathered instead of asserted on the spot, which lets the caller stop the test and
    // print the first one.
    std::vector<std::string> faults;

    // Visits the nodes depth first, handing each child the rectangle its parent keeps for it. The
    // root has no such rectangle and gets null. The parameter type is written Tree::Node because
    // inside this struct Node means the method.
    void Node(const Tree::Node* node, bool root, const float* parent)
    {
        // The root is exempt: it may hold a single entry or none in a small tree.
        if (!root && (node->count < 2 || node->count > 6))
            faults.push_back("node of " + std::to_string(node->count) + " branches");
        for (int i = 0; i < node->count; ++i) {
            const auto& b = node->branches[i];
            // Shared edges are allowed. The test asks that the parent's rectangle encloses its
            // branches, not that it fits them tightly.
            if (parent != nullptr && (b.rect.min[0] < parent[0] || b.rect.min[1] < parent[1] ||
                                      b.rect.max[0] > parent[2] || b.rect.max[1] > parent[3]))
                faults.push_back("branch outside its parent's rectangle");
            // At level 0 a branch holds an item; above that it holds a child node, so the level
            // decides which of the two may be read.
            if (node->level == 0) {
                ++entries[b.data];
                continue;
            }
            // Because each step down lowers the level by exactly one, all leaves lie at the same
            // depth.
            if (b.child->level != node->level - 1)
                faults.push_back("child level " + std::to_string(b.child->level));
            const float r[4] = {b.rect.min[0], b.rect.min[1], b.rect.max[0], b.rect.max[1]};
            Node(b.child, false, r);
        }
    }
};

Walk Check(const Tree& tree)
{
    Walk walk;
    walk.Node(tree.Root(), true, nullptr);
    return walk;
}

// Returning true tells the search to go on. The context is the vector that Find or FindLine passes
// in.
bool Collect(CInstance* data, void* context)
{
    static_cast<std::vector<CInstance*>*>(context)->push_back(data);
    return true;
}

bool CollectLine(CInstance* data, void* context, const float*)
{
    return Collect(data, context);
}

// Also checks that the returned count agrees with the number of callbacks. The result is sorted by
// address, since the order of a search depends on how the tree happened to split.
std::vector<CInstance*> Find(const Tree& tree, float x0, float y0, float x1, float y1)
{
    std::vector<CInstance*> found;
    const float min[2] = {x0, y0};
    const float max[2] = {x1, y1};
    const int32_t count = tree.Search(min, max, Collect, &found);
    EXPECT_EQ(count, static_cast<int32_t>(found.size()));
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<CInstance*> FindLine(const Tree& tree, float x1, float y1, float x2, float y2)
{
    std::vector<CInstance*> found;
    tree.SearchLine(x1, y1, x2, y2, CollectLine, &found);
    std::sort(found.begin(), found.end());
    return found;
}

void Add(Tree& tree, const Box& box, int i)
{
    tree.Insert(box.r, box.r + 2, Item(i));
}

// The line rule written out on its own: the rectangle reaches one unit past its maximum edges in
// the rejections, the clipping stops at the maximum x.
bool LineOracle(float x1, float y1, float x2, float y2, const Box& b)
{
    // The ends are put in order of x, so that sx is never greater than ex and a line gives the
    // same answer in both directions.
    float sx = x2 > x1 ? x1 : x2, sy = x2 > x1 ? y1 : y2, ex = x2 > x1 ? x2 : x1, ey = x2 > x1 ? y2 : y1;
    const float minx = b.r[0], miny = b.r[1], maxx = b.r[2], maxy = b.r[3];
    if (sx >= maxx + 1 || minx > ex || std::min(sy, ey) >= maxy + 1 || miny > std::max(sy, ey))
        return false;
    // The division is safe from zero here: minx is above sx and, after the rejection above, at
    // most ex, so ex is greater than sx. For a box from 10 to 20 and a line from 0, 0 to 70, 70
    // this moves the start to 10, 10.
    if (minx > sx) {
        sy += (minx - sx) * (ey - sy) / (ex - sx);
        sx = minx;
    }
    // The second condition keeps a vertical line out of the division, for instance one half a unit
    // past maxx, which the rejection above lets through. In the example the end moves from 70, 70
    // to 20, 20.
    if (ex > maxx && ex > sx) {
        ey += (maxx - ex) * (ey - sy) / (ex - sx);
        ex = maxx;
    }
    // What is left of the line misses only if both of its ends lie on the same side, above the top
    // or a unit or more past the bottom.
    return !((miny > sy && miny > ey) || (sy >= maxy + 1 && ey >= maxy + 1));
}

// The seed makes a run repeatable. Rounding down to whole numbers makes shared edges common and
// allows boxes of zero width or height, the cases where a wrong comparison would show.
std::vector<Box> RandomBoxes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(0.0f, 1000.0f);
    std::uniform_real_distribution<float> size(0.0f, 40.0f);
    std::vector<Box> boxes;
    for (int i = 0; i < n; ++i) {
        const float x = std::floor(pos(rng)), y = std::floor(pos(rng));
        // Values in braces are evaluated from left to right, so the width is always drawn before
        // the height.
        boxes.push_back(Box{{x, y, x + std::floor(size(rng)), y + std::floor(size(rng))}});
    }
    return boxes;
}
} // namespace

// A node holds at most six entries. The first six stay in the root, which is then still a leaf,
// and the seventh splits it into two leaves under a new root.
TEST(RTree, SeventhEntrySplitsTheLeafAndGrowsTheRoot)
{
    Tree tree(1024);
    EXPECT_EQ(tree.Height(), 0);
    for (int i = 0; i < 6; ++i)
        Add(tree, Box{{i * 10.0f, 0, i * 10.0f + 5, 5}}, i);
    EXPECT_EQ(tree.Height(), 0);
    EXPECT_EQ(tree.Root()->count, 6);
    Add(tree, Box{{60, 0, 65, 5}}, 6);
    ASSERT_EQ(tree.Height(), 1);
    ASSERT_EQ(tree.Root()->count, 2);
    // Neither half may have fewer than 2 of the 7 entries, so neither can have more than 5.
    for (int i = 0; i < 2; ++i) {
        const int count = tree.Root()->branches[i].child->count;
        EXPECT_GE(count, 2);
        EXPECT_LE(count, 5);
    }
    const Walk walk = Check(tree);
    EXPECT_TRUE(walk.faults.empty());
    EXPECT_EQ(walk.entries.size(), 7u);
}

// Compares the tree with a loop over the live boxes while entries are taken away. A third goes in
// each round, so the checks run with 600, 400, 267 and 178 entries.
TEST(RTree, SearchesMatchBruteForceThroughInsertsAndRemovals)
{
    const std::vector<Box> boxes = RandomBoxes(600, 7);
    Tree tree(16); // small blocks: the pool grows block by block
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
        Add(tree, boxes[i], i);
    std::set<int> live;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
        live.insert(i);
    std::mt19937 rng(11);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const Walk walk = Check(tree);
        ASSERT_TRUE(walk.faults.empty()) << walk.faults.front();
        ASSERT_EQ(walk.entries.size(), live.size());
        // The size compared above counts distinct items; this makes sure that none of them is
        // stored twice.
        for (const auto& [item, count] : walk.entries)
            ASSERT_EQ(count, 1);
        for (int q = 0; q < 40; ++q) {
            const Box query = RandomBoxes(1, rng())[0];
            std::vector<CInstance*> expected;
            for (int i : live) {
                const Box& b = boxes[i];
                // Touching counts as overlapping on all four sides, the same closed rule the tree
                // must follow.
                if (b.r[0] <= query.r[2] && query.r[0] <= b.r[2] && b.r[1] <= query.r[3] && query.r[1] <= b.r[3])
                    expected.push_back(Item(i));
            }
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(Find(tree, query.r[0], query.r[1], query.r[2], query.r[3]), expected);
            // The line starts at the corner of the query box, and scaling its end gives it a
            // varying slope and direction. A box ending at 500, 500 gives an end at 350, 650,
            // which lies to the left of most starts near it.
            const float lx1 = query.r[0], ly1 = query.r[1], lx2 = query.r[2] * 0.7f, ly2 = query.r[3] * 1.3f;
            std::vector<CInstance*> onLine;
            for (int i : live)
                if (LineOracle(lx1, ly1, lx2, ly2, boxes[i]))
                    onLine.push_back(Item(i));
            std::sort(onLine.begin(), onLine.end());
            ASSERT_EQ(FindLine(tree, lx1, ly1, lx2, ly2), onLine);
            ASSERT_EQ(FindLine(tree, lx2, ly2, lx1, ly1), onLine);
        }
        // Remove a third of what is left, each by its own rectangle.
        std::vector<int> order(live.begin(), live.end());
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t k = 0; k < order.size() / 3; ++k) {
            // Remove answers false when it took the entry out and true when it did not find it.
            // The live set has to shrink along with it, or the next round would expect removed
            // items.
            ASSERT_FALSE(tree.Remove(boxes[order[k]].r, Item(order[k])));
            live.erase(order[k]);
        }
    }
}

TEST(RTree, RemovalsCollapseTheTreeLevelByLevel)
{
    Tree tree(1024);
    const std::vector<Box> boxes = RandomBoxes(200, 3);
    for (int i = 0; i < 200; ++i)
        Add(tree, boxes[i], i);
    // With six branches to a node, two levels hold at most 36 entries, so 200 need a height of at
    // least 2. That gives the removals below more than one level to collapse.
    EXPECT_GE(tree.Height(), 2);
    int previousHeight = tree.Height();
    for (int i = 0; i < 200; ++i) {
        ASSERT_FALSE(tree.Remove(boxes[i].r, Item(i)));
        // One level at most per removal.
        ASSERT_GE(tree.Height(), previousHeight - 1);
        previousHeight = tree.Height();
        const Walk walk = Check(tree);
        ASSERT_TRUE(walk.faults.empty()) << walk.faults.front();
        // Removal number i leaves 199 - i entries. Checking the whole tree each time shows that
        // entries of dissolved nodes are put back rather than lost.
        ASSERT_EQ(walk.entries.size(), static_cast<size_t>(199 - i));
    }
    EXPECT_EQ(tree.Height(), 0);
    // The emptied tree keeps its root as a leaf without entries, and an empty tree has no cover to
    // report.
    EXPECT_EQ(tree.Root()->count, 0);
    float cover[4];
    EXPECT_FALSE(tree.RootCover(cover));
}

// Works on three boxes, few enough to stay in the root leaf, so that the edges can be checked one
// by one.
TEST(RTree, EdgeCasesOfSearchAndRemoval)
{
    Tree tree(1024);
    Add(tree, Box{{10, 10, 20, 20}}, 0);
    Add(tree, Box{{30, 10, 30, 40}}, 1); // zero width
    Add(tree, Box{{50, 50, 60, 60}}, 2);
    struct Case {
        const char* what;
        Box query;
        std::vector<CInstance*> found;
    };
    // Searches include their borders: a query that begins at x 20 still finds the box that ends
    // there, and a query of zero size works as a point. The missing case fits into the gap between
    // 20 and 30 without touching either side.
    const Case cases[] = {
        {"shares an edge", {{20, 0, 25, 10}}, {Item(0)}},
        {"shares a corner", {{0, 0, 10, 10}}, {Item(0)}},
        {"touches the zero-width box", {{30, 20, 35, 21}}, {Item(1)}},
        {"misses everything", {{21, 21, 29, 49}}, {}},
        {"point query", {{55, 55, 55, 55}}, {Item(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Find(tree, c.query.r[0], c.query.r[1], c.query.r[2], c.query.r[3]), c.found);
    }
    // A callback that stops at the first entry: the count includes it.
    const float min[2] = {0, 0};
    const float max[2] = {100, 100};
    // Three boxes overlap the query, but the search ends when the callback returns false.
    EXPECT_EQ(tree.Search(
                  min, max, [](CInstance*, void*) { return false; }, nullptr),
              1);
    // A leaf compares only the item: the root leaf gives it up whatever the rectangle.
    const float elsewhere[4] = {100, 100, 110, 110};
    // Item 7 was never inserted, so Remove answers true and the three entries stay.
    EXPECT_TRUE(tree.Remove(elsewhere, Item(7)));
    EXPECT_EQ(Check(tree).entries.size(), 3u);
    // Lines: a vertical line inside the x range, and a line passing one unit past the far edge.
    EXPECT_EQ(FindLine(tree, 15, 0, 15, 100), std::vector<CInstance*>{Item(0)});
    EXPECT_EQ(FindLine(tree, 0, 70, 100, 70), std::vector<CInstance*>{});
    EXPECT_EQ(FindLine(tree, 0, 0, 70, 70), FindLine(tree, 70, 70, 0, 0));
    // The diagonal crosses the zero-width box at 30, 30, inside its height of 10 to 40, and so
    // finds it between the other two.
    EXPECT_EQ(FindLine(tree, 0, 0, 70, 70), (std::vector<CInstance*>{Item(0), Item(1), Item(2)}));
    // Item 0 is taken out although the rectangle is nowhere near it, because the root is still a
    // leaf here.
    EXPECT_FALSE(tree.Remove(elsewhere, Item(0)));
    EXPECT_EQ(Check(tree).entries.size(), 2u);
}

// Once the tree has inner nodes, Remove goes down only into branches that overlap the given
// rectangle. An instance must therefore be removed with the box it was stored under; with a box
// elsewhere the entry stays behind.
TEST(RTree, RemovalLooksOnlyUnderOverlappingBranches)
{
    Tree tree(1024);
    for (int i = 0; i < 20; ++i)
        Add(tree, Box{{i * 10.0f, 0, i * 10.0f + 5, 5}}, i);
    ASSERT_GE(tree.Height(), 1);
    const float elsewhere[4] = {1000, 1000, 1010, 1010};
    EXPECT_TRUE(tree.Remove(elsewhere, Item(3)));
    EXPECT_EQ(Check(tree).entries.size(), 20u);
    float cover[4];
    ASSERT_TRUE(tree.RootCover(cover));
    EXPECT_EQ(cover[0], 0.0f);
    EXPECT_EQ(cover[2], 195.0f);
    // The cover of the whole tree, 0 to 195 across, overlaps the branches above any item, so the
    // same item is now found.
    EXPECT_FALSE(tree.Remove(cover, Item(3)));
    EXPECT_EQ(Check(tree).entries.count(Item(3)), 0u);
}

namespace {
// Entries of the collision tree per instance.
std::map<CInstance*, int> TreeEntries()
{
    // Without a tree there are no entries, which lets tests compare with an empty map in either
    // case.
    if (g_pCollisionTree == nullptr)
        return {};
    const Walk walk = Check(*g_pCollisionTree);
    EXPECT_TRUE(walk.faults.empty());
    return walk.entries;
}

// Objects: 0 "Hit" with a collision event with itself, 1 "Plain" without events, 2 "Wall"
// (solid, no events), 3 "Managed" (managed, collision event with itself); all with sprite 0.
class CollisionTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Hit and Managed each have a collision event with their own kind, and Wall is solid;
        // these are the objects whose instances enter the tree from the start. Plain has neither
        // and stays out until a query asks for it.
        game = std::make_unique<InstanceGame>(ZasmLogEntry("hit", 1));
        game->sprites = {SquareSpriteEntry()};
        ObjectEntry hit;
        hit.name = "Hit";
        hit.sprite = 0;
        hit.events = {game->Event(EVENT_COLLISION, 0, "hit")};
        ObjectEntry plain;
        plain.name = "Plain";
        plain.sprite = 0;
        ObjectEntry wall = plain;
        wall.name = "Wall";
        wall.solid = true;
        ObjectEntry managed = hit;
        managed.name = "Managed";
        managed.managed = true;
        // The copied event still names object 0 as its partner, so it is replaced by one that
        // names object 3, Managed itself.
        managed.events = {game->Event(EVENT_COLLISION, 3, "hit")};
        game->objects = {hit, plain, wall, managed};
        ASSERT_TRUE(game->Load());
        Create_Object_Lists();
    }
    void TearDown() override
    {
        // Unlike the fixture of the query tests, this one does not switch rollback off, so a test
        // that turns it on must turn it off again.
        game.reset();
        Object_FreeLists();
    }
    CInstance* Make(int32_t object, float x, float y) { return Command_CreateInstanceDepth(object, x, y, 0); }

    std::unique_ptr<InstanceGame> game;
};
} // namespace

TEST_F(CollisionTreeTest, InstancesEnterOnCreationAndNoEntryOutlivesItsInstance)
{
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(0, 100, 0);
    CInstance* plain = Make(1, 200, 0);
    CInstance* wall = Make(2, 300, 0);
    // A new instance enters the tree at once; nothing waits for an update.
    EXPECT_EQ(TreeEntries(), (std::map<CInstance*, int>{{a, 1}, {b, 1}, {wall, 1}}));
    // The most recently queued instance stands first on the check list.
    EXPECT_EQ(CollisionList_Front(&g_CollisionCheck), b);
    Collision_UpdatePending();
    EXPECT_EQ(CollisionList_Front(&g_CollisionPending), nullptr);
    EXPECT_EQ(TreeEntries(), (std::map<CInstance*, int>{{a, 1}, {b, 1}, {wall, 1}}));
    // The flag on the instance has to agree with the tree: set for the Hit instance, clear for the
    // Plain one.
    EXPECT_NE(a->m_instanceFlags & INSTANCE_IN_TREE, 0u);
    EXPECT_EQ(plain->m_instanceFlags & INSTANCE_IN_TREE, 0u);
    // Moving queues the instance once; the update moves its entry.
    a->SetPosition(500, 500);
    a->SetPosition(510, 500);
    EXPECT_EQ(CollisionList_Front(&g_CollisionPending), a);
    // The link after a is the sentinel, so a is the sole entry on the list in spite of its two
    // moves.
    EXPECT_EQ(a->m_pendingLink.next, &g_CollisionPending.sentinel);
    Collision_UpdatePending();
    EXPECT_EQ(Find(*g_pCollisionTree, 515, 505, 515, 505), std::vector<CInstance*>{a});
    EXPECT_EQ(TreeEntries()[a], 1);
    // An instance freed with a stale box in the tree leaves no entry behind.
    b->SetPosition(900, 900);
    // The tree still holds b under its old box at 100 while b already stands at 900. Leaving the
    // lists before the delete must find that old entry, or the tree would keep a pointer to freed
    // memory.
    b->RemoveFromLists();
    delete b;
    EXPECT_EQ(TreeEntries(), (std::map<CInstance*, int>{{a, 1}, {wall, 1}}));
    EXPECT_EQ(CollisionList_Front(&g_CollisionPending), nullptr);
    // A position that is not a number is kept as 0 and found again on removal.
    a->SetPosition(std::nanf(""), 0);
    Collision_UpdatePending();
    EXPECT_EQ(TreeEntries()[a], 1);
    a->RemoveFromLists();
    delete a;
    EXPECT_EQ(TreeEntries(), (std::map<CInstance*, int>{{wall, 1}}));
}

// A move of an instance already waiting puts it first and keeps the others in their order: the
// order the update walks, and so the order in which entries go into the tree.
TEST_F(CollisionTreeTest, AMoveOfAWaitingInstanceTakesItToTheFront)
{
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(0, 100, 0);
    CInstance* c = Make(0, 200, 0);
    Collision_UpdatePending();
    // The list read forwards, checked against the backward links on the way.
    const auto pending = [] {
        // The list is a ring closed by the sentinel, so the walk ends on returning to it, and an
        // empty list ends at once. Order matters here, so the result is not sorted.
        std::vector<CInstance*> order;
        const CollisionLink* sentinel = &g_CollisionPending.sentinel;
        for (const CollisionLink* link = sentinel->next; link != sentinel; link = link->next) {
            EXPECT_EQ(link->next->prev, link);
            EXPECT_EQ(link->owner, &g_CollisionPending);
            order.push_back(link->instance);
        }
        EXPECT_EQ(sentinel->next->prev, sentinel);
        return order;
    };
    // A newly queued instance goes to the front, so moving a, b and c in turn leaves them as c, b,
    // a.
    a->SetPosition(10, 0);
    b->SetPosition(110, 0);
    c->SetPosition(210, 0);
    EXPECT_EQ(pending(), (std::vector<CInstance*>{c, b, a}));
    a->SetPosition(20, 0); // the last
    EXPECT_EQ(pending(), (std::vector<CInstance*>{a, c, b}));
    c->SetPosition(220, 0); // in the middle
    EXPECT_EQ(pending(), (std::vector<CInstance*>{c, a, b}));
    c->SetPosition(230, 0); // already first
    EXPECT_EQ(pending(), (std::vector<CInstance*>{c, a, b}));
    // Here b is the last entry, and taking it out must join a directly to the sentinel in both
    // directions.
    b->RemoveFromLists();
    delete b;
    EXPECT_EQ(pending(), (std::vector<CInstance*>{c, a}));
    Collision_UpdatePending();
    EXPECT_EQ(pending(), std::vector<CInstance*>{});
    EXPECT_EQ(Find(*g_pCollisionTree, 235, 5, 235, 5), std::vector<CInstance*>{c});
    EXPECT_EQ(Find(*g_pCollisionTree, 25, 5, 25, 5), std::vector<CInstance*>{a});
}

// SetPose must queue the instance when the position or the angle differs and do nothing when
// neither does. The rows build on one another: the second changes just the angle, and the last
// repeats the third.
TEST_F(CollisionTreeTest, APoseMovesAndTurnsTheEntryAndAnUnchangedPoseQueuesNothing)
{
    CInstance* a = Make(0, 100, 100);
    Collision_UpdatePending();
    const auto entry = [&] {
        a->Compute_BoundingBox(true);
        return std::vector<float>{a->m_bboxLeft, a->m_bboxTop, a->m_bboxRight, a->m_bboxBottom};
    };
    const std::vector<float> square = entry();
    const float side = square[2] - square[0];

    struct Case {
        const char* what;
        float x, y, angle;
        bool queued;
    } cases[] = {
        {"moved", 300, 100, 0, true},
        {"turned in place", 300, 100, 45, true},
        {"moved and turned", 500, 500, 90, true},
        {"unchanged", 500, 500, 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first, so that the flag seen afterwards can have come only from SetPose.
        a->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
        a->SetPose(c.x, c.y, c.angle);
        EXPECT_EQ(a->m_x, c.x);
        EXPECT_EQ(a->m_y, c.y);
        EXPECT_EQ(a->m_imageAngle, c.angle);
        EXPECT_EQ(CollisionList_Front(&g_CollisionPending), c.queued ? a : nullptr);
        EXPECT_EQ((a->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0, c.queued);
        Collision_UpdatePending();
        const std::vector<float> box = entry();
        // The middle of the box is used because the square turns about its origin and may no
        // longer cover the instance's position.
        const float middleX = (box[0] + box[2]) / 2, middleY = (box[1] + box[3]) / 2;
        EXPECT_EQ(Find(*g_pCollisionTree, middleX, middleY, middleX, middleY), std::vector<CInstance*>{a});
        EXPECT_EQ(TreeEntries()[a], 1);
        if (c.angle == 45.0f) {
            // A square turned by 45 degrees is about 1.41 times as wide as before, so 1.3 leaves
            // room for rounding.
            EXPECT_GT(box[2] - box[0], side * 1.3f) << "the turned square's box is wider";
        }
    }
}

// Collision_SelectTree tells a query how to search: nothing to find, walk the instances, or use
// the tree. It may also change state, since asking for an object that is not yet kept in the tree
// puts its instances there.
TEST_F(CollisionTreeTest, SelectTreeAnswersPerTarget)
{
    CInstance* hit = Make(0, 0, 0);
    CInstance* plain = Make(1, 0, 0);
    Make(3, 0, 0);
    CObject* found = nullptr;
    struct Case {
        const char* what;
        int32_t target;
        int32_t answer;
    };
    const Case cases[] = {
        {"no such object", 40, COLLISION_SELECT_NOTHING},
        {"noone", -4, COLLISION_SELECT_NOTHING},
        {"an object without instances", 2, COLLISION_SELECT_NOTHING},
        {"an instance id", hit->m_id, COLLISION_SELECT_BRUTE},
        {"an object with collision events", 0, COLLISION_SELECT_TREE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Collision_SelectTree(c.target, &found), c.answer);
    }
    // An object without events is marked and its instances go into the tree at once.
    EXPECT_EQ(Collision_SelectTree(1, &found), COLLISION_SELECT_TREE);
    EXPECT_EQ(found, Object_Data(1));
    EXPECT_NE(Object_Data(1)->m_flags & OBJECT_IN_COLLISION_TREE, 0u);
    EXPECT_EQ(TreeEntries()[plain], 1);
    // Managed objects are searched by brute force while a rollback game runs.
    EXPECT_EQ(Collision_SelectTree(3, &found), COLLISION_SELECT_TREE);
    // The same target gives another answer only while rollback is on; it is turned off again for
    // the rebuilds that follow.
    Run_SetRollbackActive(true);
    EXPECT_EQ(Collision_SelectTree(3, &found), COLLISION_SELECT_BRUTE);
    Run_SetRollbackActive(false);
    // Marks stay through a rebuild that keeps them and go with one that clears them.
    Collision_RebuildTree(false);
    EXPECT_NE(Object_Data(1)->m_flags & OBJECT_IN_COLLISION_TREE, 0u);
    // A rebuild alone is not enough for the entries: the pending instances have to be taken in
    // before the tree is read.
    Collision_UpdatePending();
    EXPECT_EQ(TreeEntries()[plain], 1);
    Collision_RebuildTree(true);
    EXPECT_EQ(Object_Data(1)->m_flags & OBJECT_IN_COLLISION_TREE, 0u);
    Collision_UpdatePending();
    EXPECT_EQ(TreeEntries().count(plain), 0u);
}

// The walls are already in the tree because they are solid. Asking for all instances must add the
// Plain one without giving the walls a second entry.
TEST_F(CollisionTreeTest, FirstQueryForAllKeepsEveryInstanceOnce)
{
    CInstance* walls[3] = {Make(2, 0, 0), Make(2, 50, 0), Make(2, 100, 0)};
    CInstance* plain = Make(1, 0, 50);
    EXPECT_EQ(Collision_SelectTree(-3, nullptr), COLLISION_SELECT_TREE);
    EXPECT_TRUE(g_CollisionTreeHoldsAll);
    Collision_UpdatePending();
    std::map<CInstance*, int> entries = TreeEntries();
    for (CInstance* wall : walls)
        EXPECT_EQ(entries[wall], 1);
    EXPECT_EQ(entries[plain], 1);
    // From now on a new instance of any object is kept too.
    CInstance* later = Make(1, 0, 100);
    Collision_UpdatePending();
    EXPECT_EQ(TreeEntries()[later], 1);
}

// Excluding takes the managed instances out and including brings them back, in both cases once the
// pending update has run. The Hit instance keeps its single entry throughout.
TEST_F(CollisionTreeTest, ManagedInstancesStayOutWhileExcluded)
{
    CInstance* managed = Make(3, 0, 0);
    CInstance* hit = Make(0, 0, 0);
    Collision_UpdatePending();
    EXPECT_EQ(TreeEntries()[managed], 1);
    Run_SetRollbackActive(true);
    Collision_ExcludeManagedInstances();
    Collision_UpdatePending();
    EXPECT_EQ(TreeEntries(), (std::map<CInstance*, int>{{hit, 1}}));
    Run_SetRollbackActive(false);
    Collision_IncludeManagedInstances();
    Collision_UpdatePending();
    EXPECT_EQ(TreeEntries(), (std::map<CInstance*, int>{{managed, 1}, {hit, 1}}));
}

// No update is called by hand here: the query has to take in a pending move itself. After a has
// moved, it must be found at the new place and no longer at the old one.
TEST_F(CollisionTreeTest, RoomCommandsKeepTheTreeCurrentForQueries)
{
    CInstance* a = Make(0, 40, 40);
    EXPECT_EQ(Command_InstancePosition(45, 45, 0, nullptr), a);
    a->SetPosition(200, 200);
    EXPECT_EQ(Command_InstancePosition(205, 205, 0, nullptr), a);
    EXPECT_EQ(Command_InstancePosition(45, 45, 0, nullptr), nullptr);
    CInstance* b = Make(0, 40, 40);
    EXPECT_EQ(Command_InstancePosition(45, 45, 0, nullptr), b);
    Command_Destroy(a);
    CRoom::RemoveDestroyedInstances(game->room, false);
    EXPECT_EQ(TreeEntries(), (std::map<CInstance*, int>{{b, 1}}));
    EXPECT_EQ(Command_InstancePosition(205, 205, 0, nullptr), nullptr);
    EXPECT_EQ(Command_InstancePosition(45, 45, 0, nullptr), b);
}

TEST_F(CollisionTreeTest, ManyRemovalsRebuildTheTreeFromTheSurvivors)
{
    // Both counts must end with the same entries and answers. The test looks at that outcome, not
    // at how the tree was brought there.
    for (const int32_t destroyed : {250, 251}) {
        SCOPED_TRACE(destroyed);
        // Drops the survivor of the previous pass, which would otherwise appear as a second entry.
        game->room->Clear();
        CInstance* survivor = Make(0, 1000, 1000);
        std::vector<CInstance*> doomed;
        for (int32_t i = 0; i < destroyed; ++i)
            doomed.push_back(Make(0, static_cast<float>(i % 20) * 20, static_cast<float>(i / 20) * 20));
        // The doomed squares stand on a grid 20 units apart, twenty to a row, so they do not
        // touch. The first lies at 0, 0 and covers the point 5, 5, while the survivor at 1000,
        // 1000 is well outside the grid.
        EXPECT_EQ(Command_InstancePosition(5, 5, 0, nullptr), doomed[0]);
        for (CInstance* instance : doomed)
            Command_Destroy(instance);
        CRoom::RemoveDestroyedInstances(game->room, false);
        EXPECT_EQ(TreeEntries(), (std::map<CInstance*, int>{{survivor, 1}}));
        EXPECT_EQ(Command_InstancePosition(5, 5, 0, nullptr), nullptr);
        EXPECT_EQ(Command_InstancePosition(1005, 1005, 0, nullptr), survivor);
    }
}

// Clearing must also reset g_CollisionTreeHoldsAll. Otherwise Plain instances made later would
// enter the tree although nothing had asked for them.
TEST_F(CollisionTreeTest, ClearingTheRoomEmptiesTheTree)
{
    Make(0, 40, 40);
    Make(1, 80, 40);
    EXPECT_EQ(Collision_SelectTree(-3, nullptr), COLLISION_SELECT_TREE);
    EXPECT_TRUE(g_CollisionTreeHoldsAll);
    Collision_UpdatePending();
    EXPECT_EQ(TreeEntries().size(), 2u);
    game->room->Clear();
    EXPECT_FALSE(g_CollisionTreeHoldsAll);
    EXPECT_TRUE(TreeEntries().empty());
    EXPECT_EQ(Command_InstancePosition(45, 45, 0, nullptr), nullptr);
}
