#pragma once
// A two-dimensional R-tree with the quadratic split: at most TMAXNODES and, after a removal, at
// least TMINNODES branches per node, rectangles {min x, min y, max x, max y}, plain area as the
// cost measure and one data item per leaf entry. Nodes come from a block pool owned by the tree
// and the tree is freed block by block. Besides rectangle search it searches along a line.
// Defined for RTree<CInstance*, float, float, 6, 2>, the collision tree's shape.

#include <cstdint>

class RTreeNodePool;

template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int TMAXNODES, int TMINNODES> class RTree {
public:
    struct Node;
    struct Rect {
        ELEMTYPE min[2];
        ELEMTYPE max[2];
    };
    struct Branch {
        Rect rect;
        Node* child; // internal nodes; null in leaf entries
        DATATYPE data;
    };
    struct Node {
        int32_t count; // branches in use
        int32_t level; // 0 for a leaf
        Branch branches[TMAXNODES];
    };
    // The search stops at once when a callback answers false.
    using SearchCallback = bool (*)(DATATYPE data, void* context);
    using LineCallback = bool (*)(DATATYPE data, void* context, const ELEMTYPE rect[4]);

    // The capacity is the number of nodes per pool block.
    explicit RTree(int32_t capacity);
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;
    virtual ~RTree();

    void Insert(const ELEMTYPE min[2], const ELEMTYPE max[2], const DATATYPE& data);
    // Removes the entry holding the item, looking only under branches that overlap the rectangle.
    // True when the item was not found (the tree is then unchanged).
    bool Remove(const ELEMTYPE rect[4], const DATATYPE& data);
    // Visits every entry whose rectangle overlaps the query (touching counts); the number visited.
    int32_t Search(const ELEMTYPE min[2], const ELEMTYPE max[2], SearchCallback callback, void* context) const;
    // Visits every entry whose rectangle the line from (x1, y1) to (x2, y2) touches.
    int32_t SearchLine(ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE x2, ELEMTYPE y2, LineCallback callback, void* context) const;
    // The root's level: 0 while the root is a leaf.
    int32_t Height() const { return m_pRoot->level; }
    // The union of the root's branches; false for an empty tree.
    bool RootCover(ELEMTYPE rect[4]) const;
    const Node* Root() const { return m_pRoot; }

private:
    struct ReInsertCell;

    Node* NewNode();
    void InsertBranch(const Branch& branch, int32_t level);
    bool InsertRec(const Branch& branch, Node* node, Node** sibling, int32_t level);
    bool AddBranch(const Branch& branch, Node* node, Node** sibling);
    void SplitNode(Node* node, const Branch& branch, Node** sibling);
    bool RemoveRec(const Rect& rect, const DATATYPE& data, Node* node, ReInsertCell** reinsert);
    bool SearchRec(const Node* node, const Rect& rect, int32_t& count, SearchCallback callback, void* context) const;
    bool SearchLineRec(const Node* node, const ELEMTYPE line[4], int32_t& count, LineCallback callback,
                       void* context) const;

    RTreeNodePool* m_pPool;
    Node* m_pRoot;
};

class CInstance;
using CollisionRTree = RTree<CInstance*, float, float, 6, 2>;
