/*
 * A two-dimensional R-tree that finds stored items whose rectangles overlap a query rectangle or
 * touch a line. Leaves at level 0 hold the data; higher nodes hold children with a rectangle
 * covering each, so one failed test skips a whole subtree. Inserting descends into the branch that
 * grows least and splits full nodes on the way back up. Removing takes out nodes left with fewer
 * than TMINNODES branches and inserts their branches again. Nodes come from a pool the tree owns,
 * so the tree is freed without being walked.
 */
#include "Files/Object/Object_RTree.h"

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <new>

// Nodes handed out from blocks of capacity nodes, each node zeroed when it is handed out; released nodes go on a free
// list (each released node's storage holds the link to the next) and are reused first. Blocks are given back only when
// the pool is destroyed.
class RTreeNodePool {
public:
    // No memory is taken until the first Take. A node must be at least as large as a pointer,
    // because Release stores a link in it.
    RTreeNodePool(uint32_t capacity, uint32_t nodeSize) : m_capacity(capacity), m_nodeSize(nodeSize) {}
    RTreeNodePool(const RTreeNodePool&) = delete;
    RTreeNodePool& operator=(const RTreeNodePool&) = delete;
    ~RTreeNodePool()
    {
        for (int32_t i = 0; i < m_blockCount; ++i)
            MemoryManager::Free(m_blocks[i]);
        MemoryManager::Free(m_blocks);
    }

    void* Take()
    {
        if (m_freeList != nullptr) {
            void* node = m_freeList;
            m_freeList = *static_cast<void**>(node);
            return node;
        }
        // m_used counts only the nodes taken from the last block: with capacity 4, the fifth fresh
        // node adds a block and restarts it at 0. Just the array of block pointers is resized; the
        // blocks stay put, so nodes handed out earlier remain valid.
        if (m_blockCount == 0 || m_used >= static_cast<int32_t>(m_capacity)) {
            MemoryManager::SetLength(reinterpret_cast<void**>(&m_blocks), sizeof(uint8_t*) * (m_blockCount + 1),
                                     __FILE__, __LINE__);
            m_blocks[m_blockCount++] = static_cast<uint8_t*>(
                MemoryManager::Alloc(uint64_t(m_capacity) * m_nodeSize, __FILE__, __LINE__, false));
            m_used = 0;
        }
        return m_blocks[m_blockCount - 1] + uint64_t(m_used++) * m_nodeSize;
    }

    // Overwrites the start of the node, so the caller must have finished reading it.
    void Release(void* node)
    {
        *static_cast<void**>(node) = m_freeList;
        m_freeList = node;
    }

private:
    uint32_t m_capacity;
    uint32_t m_nodeSize;
    uint8_t** m_blocks = nullptr;
    int32_t m_blockCount = 0;
    int32_t m_used = 0;
    void* m_freeList = nullptr;
};

#define RTREE_TEMPLATE template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
#define RTREE_QUAL RTree<DATATYPE, ELEMTYPE, ELEMTYPEREAL, TMAXNODES, TMINNODES>

namespace {
template <class Rect> auto Area(const Rect& r)
{
    return (r.max[0] - r.min[0]) * (r.max[1] - r.min[1]);
}

template <class Rect> Rect Combine(const Rect& a, const Rect& b)
{
    Rect r;
    for (int i = 0; i < 2; ++i) {
        r.min[i] = std::min(a.min[i], b.min[i]);
        r.max[i] = std::max(a.max[i], b.max[i]);
    }
    return r;
}

// Edges count as overlapping: spans 0 to 10 and 10 to 20 meet at 10.
template <class Rect> bool Overlap(const Rect& a, const Rect& b)
{
    return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

// Needs at least one branch, as it starts from the first.
template <class Node> auto Cover(const Node* node)
{
    auto rect = node->branches[0].rect;
    for (int32_t i = 1; i < node->count; ++i)
        rect = Combine(rect, node->branches[i].rect);
    return rect;
}

// Moves the last branch into slot i; the order of the node's branches changes.
template <class Node> void Disconnect(Node* node, int32_t i)
{
    // The moved branch now sits at i, so a loop that went on to i + 1 would miss it; RemoveRec
    // returns straight after this.
    node->branches[i] = node->branches[node->count - 1];
    --node->count;
}

// The line from (sx, sy) with a non-negative x extent dx touches the rectangle, which counts as
// reaching one unit past its maximum edges in the quick rejections.
template <class E, class Rect> bool LineTouches(E sx, E sy, E dx, E dy, const Rect& r)
{
    E ex = sx + dx;
    E ey = sy + dy;
    if (sx >= r.max[0] + 1 || r.min[0] > ex || std::min(sy, ey) >= r.max[1] + 1 || r.min[1] > std::max(sy, ey))
        return false;
    // Moves the start to the left edge along the slope: from (0, 0) to (10, 10) with a left edge
    // at 4, the start becomes (4, 4). The rejection above ensures ex is at least the left edge, so
    // ex - sx is not 0 here.
    if (r.min[0] > sx) {
        sy += (r.min[0] - sx) * (ey - sy) / (ex - sx);
        sx = r.min[0];
    }
    // A vertical line has nothing to clip (and no slope to clip with).
    if (ex > r.max[0] && ex > sx) {
        ey += (r.max[0] - ex) * (ey - sy) / (ex - sx);
        ex = r.max[0];
    }
    // Both ends now lie within the rectangle's x range, so the line misses only if both are on the
    // same side in y.
    const bool below = r.min[1] > sy && r.min[1] > ey;
    const bool past = sy >= r.max[1] + 1 && ey >= r.max[1] + 1;
    return !below && !past;
}
} // namespace

// Links the nodes taken out during one Remove; each keeps its branches and level until they are
// inserted again.
RTREE_TEMPLATE struct RTREE_QUAL::ReInsertCell {
    Node* node;
    ReInsertCell* next;
};

// The capacity is the number of nodes per pool block, not a limit on the tree. An empty tree still
// has a root, a leaf without branches.
RTREE_TEMPLATE RTREE_QUAL::RTree(int32_t capacity)
{
    m_pPool = new RTreeNodePool(capacity > 0 ? static_cast<uint32_t>(capacity) : 1u, sizeof(Node));
    m_pRoot = NewNode();
    m_pRoot->level = 0;
}

RTREE_TEMPLATE RTREE_QUAL::~RTree()
{
    delete m_pPool;
}

RTREE_TEMPLATE typename RTREE_QUAL::Node* RTREE_QUAL::NewNode()
{
    // Zeroing one node here, not the whole block up front, keeps a fresh tree cheap.
    Node* node = new (m_pPool->Take()) Node{};
    // The level of -1 is a placeholder; each caller sets the real one at once.
    node->count = 0;
    node->level = -1;
    return node;
}

RTREE_TEMPLATE void RTREE_QUAL::Insert(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data)
{
    Branch branch;
    branch.rect = Rect{{min[0], min[1]}, {max[0], max[1]}};
    branch.child = nullptr;
    branch.data = data;
    InsertBranch(branch, 0);
}

// The level names the nodes that may take the branch: 0 for data, and the old node's level for
// branches put back by Remove, which keeps all leaves at the same depth.
RTREE_TEMPLATE void RTREE_QUAL::InsertBranch(const Branch& branch, int32_t level)
{
    Node* sibling = nullptr;
    if (!InsertRec(branch, m_pRoot, &sibling, level))
        return;
    // The root was split, so a new root one level higher takes both halves. The tree gains height
    // only here, at the top.
    Node* root = NewNode();
    root->level = m_pRoot->level + 1;
    Branch half{};
    half.rect = Cover(m_pRoot);
    half.child = m_pRoot;
    AddBranch(half, root, nullptr);
    half.rect = Cover(sibling);
    half.child = sibling;
    AddBranch(half, root, nullptr);
    m_pRoot = root;
}

// Returns true when the node was split; sibling then holds the new half, which the caller must add
// to the level above.
RTREE_TEMPLATE bool RTREE_QUAL::InsertRec(const Branch& branch, Node* node, Node** sibling, int32_t level)
{
    if (node->level <= level)
        return AddBranch(branch, node, sibling);
    // Least enlargement; on equal enlargement the smaller area; the first branch wins remaining ties.
    int32_t chosen = 0;
    ELEMTYPEREAL bestIncrease = 0;
    ELEMTYPEREAL bestArea = 0;
    for (int32_t i = 0; i < node->count; ++i) {
        const Rect& rect = node->branches[i].rect;
        const ELEMTYPEREAL area = Area(rect);
        // Growth in area: a rectangle of 10 by 10 stretched to 14 by 10 grows by 140 - 100 = 40.
        const ELEMTYPEREAL increase = Area(Combine(branch.rect, rect)) - area;
        if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
            chosen = i;
            bestIncrease = increase;
            bestArea = area;
        }
    }
    Branch& into = node->branches[chosen];
    Node* childSibling = nullptr;
    if (!InsertRec(branch, into.child, &childSibling, level)) {
        // Without a split the child only gained the branch, so widening the old rectangle is
        // enough.
        into.rect = Combine(branch.rect, into.rect);
        return false;
    }
    // A split moved branches out of the child, so its rectangle is worked out afresh and may
    // shrink. This must come before AddBranch, which may split this node and rearrange the array
    // that into refers to.
    into.rect = Cover(into.child);
    Branch added{};
    added.rect = Cover(childSibling);
    added.child = childSibling;
    return AddBranch(added, node, sibling);
}

// Returns true when the node was full and had to be split. A null sibling is allowed only where
// the node surely has room.
RTREE_TEMPLATE bool RTREE_QUAL::AddBranch(const Branch& branch, Node* node, Node** sibling)
{
    if (node->count < TMAXNODES) {
        node->branches[node->count++] = branch;
        return false;
    }
    SplitNode(node, branch, sibling);
    return true;
}

RTREE_TEMPLATE void RTREE_QUAL::SplitNode(Node* node, const Branch& branch, Node** sibling)
{
    constexpr int32_t total = TMAXNODES + 1;
    // The most one group may hold while leaving TMINNODES for the other: with 6 and 2 there are 7
    // entries and the limit is 5.
    constexpr int32_t limit = total - TMINNODES;
    Branch buffer[total];
    for (int32_t i = 0; i < TMAXNODES; ++i)
        buffer[i] = node->branches[i];
    buffer[TMAXNODES] = branch;
    Rect all = buffer[0].rect;
    for (int32_t i = 1; i < total; ++i)
        all = Combine(all, buffer[i].rect);

    int32_t group[total];
    int32_t count[2] = {0, 0};
    Rect cover[2] = {};
    ELEMTYPEREAL area[2] = {0, 0};
    const auto classify = [&](int32_t entry, int32_t g) {
        group[entry] = g;
        cover[g] = count[g] == 0 ? buffer[entry].rect : Combine(buffer[entry].rect, cover[g]);
        area[g] = Area(cover[g]);
        ++count[g];
    };
    ELEMTYPEREAL entryArea[total];
    for (int32_t i = 0; i < total; ++i) {
        group[i] = -1;
        entryArea[i] = Area(buffer[i].rect);
    }
    // Seeds: the pair that wastes most; the first pair wins ties.
    ELEMTYPEREAL worst = -Area(all) - 1;
    int32_t seed0 = 0;
    int32_t seed1 = 1;
    for (int32_t i = 0; i < total - 1; ++i)
        for (int32_t j = i + 1; j < total; ++j) {
            const ELEMTYPEREAL waste = Area(Combine(buffer[i].rect, buffer[j].rect)) - entryArea[i] - entryArea[j];
            if (waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
            }
        }
    classify(seed0, 0);
    classify(seed1, 1);
    // Each round places the entry for which the choice of group matters most, the one with the
    // largest difference in growth. On a tie, the entry whose preferred group is smaller wins.
    while (count[0] + count[1] < total && count[0] < limit && count[1] < limit) {
        ELEMTYPEREAL biggest = -1;
        int32_t chosen = -1;
        int32_t chosenGroup = 0;
        for (int32_t i = 0; i < total; ++i) {
            if (group[i] != -1)
                continue;
            const ELEMTYPEREAL growth0 = Area(Combine(buffer[i].rect, cover[0])) - area[0];
            const ELEMTYPEREAL growth1 = Area(Combine(buffer[i].rect, cover[1])) - area[1];
            ELEMTYPEREAL diff = growth1 - growth0;
            int32_t preferred = 0;
            if (!(diff >= 0)) {
                preferred = 1;
                diff = -diff;
            }
            if (diff > biggest) {
                biggest = diff;
                chosen = i;
                chosenGroup = preferred;
            } else if (diff == biggest && count[preferred] < count[chosenGroup]) {
                chosen = i;
                chosenGroup = preferred;
            }
        }
        // Rectangles without a usable area (not a number) never win: place the first one left.
        for (int32_t i = 0; chosen == -1; ++i)
            if (group[i] == -1)
                chosen = i;
        classify(chosen, chosenGroup);
    }
    if (count[0] + count[1] < total) {
        // One group has reached the limit, so the rest go to the other and bring it up to
        // TMINNODES.
        const int32_t rest = count[0] >= limit ? 1 : 0;
        for (int32_t i = 0; i < total; ++i)
            if (group[i] == -1)
                classify(i, rest);
    }
    Node* other = NewNode();
    other->level = node->level;
    // The node is refilled from the copies in buffer. Neither group can exceed the limit, so these
    // calls never split and need no sibling.
    node->count = 0;
    for (int32_t i = 0; i < total; ++i)
        AddBranch(buffer[i], group[i] == 0 ? node : other, nullptr);
    *sibling = other;
}

// Returns true when the item was not found and false when it was removed. The rectangle steers the
// descent, so it must overlap the one the item was stored with.
RTREE_TEMPLATE bool RTREE_QUAL::Remove(const ELEMTYPE rect[4], const DATATYPE& data)
{
    const Rect query{{rect[0], rect[1]}, {rect[2], rect[3]}};
    ReInsertCell* reinsert = nullptr;
    if (RemoveRec(query, data, m_pRoot, &reinsert))
        return true;
    // Eliminated nodes go back most recently eliminated first, each branch at the node's level.
    while (reinsert != nullptr) {
        Node* node = reinsert->node;
        for (int32_t i = 0; i < node->count; ++i)
            InsertBranch(node->branches[i], node->level);
        ReInsertCell* next = reinsert->next;
        // Released only after its branches are back in the tree, since Release overwrites the node
        // and the pool could hand it out again during those inserts.
        m_pPool->Release(node);
        MemoryManager::Free(reinsert);
        reinsert = next;
    }
    // A root with a single child adds a level for nothing, so the child replaces it. This waits
    // until the inserts above are done, as they may add branches to the root.
    if (m_pRoot->count == 1 && m_pRoot->level > 0) {
        Node* child = m_pRoot->branches[0].child;
        m_pPool->Release(m_pRoot);
        m_pRoot = child;
    }
    return false;
}

RTREE_TEMPLATE bool RTREE_QUAL::RemoveRec(const Rect& rect, const DATATYPE& data, Node* node, ReInsertCell** reinsert)
{
    if (node->level > 0) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branches[i].rect))
                continue;
            Node* child = node->branches[i].child;
            // Sibling rectangles may overlap, so an item not found under one branch can still be
            // under the next.
            if (RemoveRec(rect, data, child, reinsert))
                continue;
            if (child->count >= TMINNODES) {
                // The child may have lost a branch at its edge, so its rectangle is tightened.
                node->branches[i].rect = Cover(child);
            } else {
                auto* cell =
                    static_cast<ReInsertCell*>(MemoryManager::Alloc(sizeof(ReInsertCell), __FILE__, __LINE__, false));
                cell->node = child;
                cell->next = *reinsert;
                *reinsert = cell;
                Disconnect(node, i);
            }
            return false;
        }
        return true;
    }
    // In a leaf only the data is compared, and the first match goes; a second entry with the same
    // data stays.
    for (int32_t i = 0; i < node->count; ++i)
        if (node->branches[i].data == data) {
            Disconnect(node, i);
            return false;
        }
    return true;
}

// Returns the number of items reached. A callback that returns false ends the search, and a null
// callback just counts.
RTREE_TEMPLATE int32_t RTREE_QUAL::Search(const ELEMTYPE min[2], const ELEMTYPE max[2], SearchCallback callback,
                                          void* context) const
{
    const Rect query{{min[0], min[1]}, {max[0], max[1]}};
    int32_t count = 0;
    SearchRec(m_pRoot, query, count, callback, context);
    return count;
}

RTREE_TEMPLATE bool RTREE_QUAL::SearchRec(const Node* node, const Rect& rect, int32_t& count, SearchCallback callback,
                                          void* context) const
{
    for (int32_t i = 0; i < node->count; ++i) {
        const Branch& branch = node->branches[i];
        if (!Overlap(rect, branch.rect))
            continue;
        if (node->level > 0) {
            if (!SearchRec(branch.child, rect, count, callback, context))
                return false;
        } else {
            // Counted before the callback runs, so the item that stops the search is included.
            ++count;
            if (callback != nullptr && !callback(branch.data, context))
                return false;
        }
    }
    return true;
}

// The line is turned to run left to right, as LineTouches needs: (10, 0) to (0, 5) becomes start
// (0, 5) with extent (10, -5). The callback also gets each item's rectangle.
RTREE_TEMPLATE int32_t RTREE_QUAL::SearchLine(ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE x2, ELEMTYPE y2, LineCallback callback,
                                              void* context) const
{
    // Start and a non-negative x extent.
    const ELEMTYPE line[4] = {x2 > x1 ? x1 : x2, x2 > x1 ? y1 : y2, x2 > x1 ? x2 - x1 : x1 - x2,
                              x2 > x1 ? y2 - y1 : y1 - y2};
    int32_t count = 0;
    SearchLineRec(m_pRoot, line, count, callback, context);
    return count;
}

RTREE_TEMPLATE bool RTREE_QUAL::SearchLineRec(const Node* node, const ELEMTYPE line[4], int32_t& count,
                                              LineCallback callback, void* context) const
{
    for (int32_t i = 0; i < node->count; ++i) {
        const Branch& branch = node->branches[i];
        if (!LineTouches(line[0], line[1], line[2], line[3], branch.rect))
            continue;
        if (node->level > 0) {
            if (!SearchLineRec(branch.child, line, count, callback, context))
                return false;
        } else {
            ++count;
            const ELEMTYPE rect[4] = {branch.rect.min[0], branch.rect.min[1], branch.rect.max[0], branch.rect.max[1]};
            if (callback != nullptr && !callback(branch.data, context, rect))
                return false;
        }
    }
    return true;
}

RTREE_TEMPLATE bool RTREE_QUAL::RootCover(ELEMTYPE rect[4]) const
{
    // An empty root has no first branch for Cover to read; rect is then left untouched.
    if (m_pRoot->count == 0)
        return false;
    const Rect cover = Cover(m_pRoot);
    rect[0] = cover.min[0];
    rect[1] = cover.min[1];
    rect[2] = cover.max[0];
    rect[3] = cover.max[1];
    return true;
}

// The member definitions are in this source file, so each set of template arguments used elsewhere
// needs its own instantiation here or it will not link.
template class RTree<CInstance*, float, float, 6, 2>;
