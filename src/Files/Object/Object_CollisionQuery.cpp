/*
 * Answers questions about a target's instances: which of them meet a shape, which meet self at a
 * trial position, which is nearest or furthest, and how many there are. A target is -3 for the
 * room's active instances, an object index below OBJECT_INDEX_LIMIT, or an instance id from that
 * limit up. Candidates come either from ForEachCandidate's lists or from a collision tree search,
 * and both use visitors that return true to go on and false to stop. Place queries move self for
 * the duration of the test and put it back before returning. Without a current room nothing is
 * found.
 */
#include "Files/Object/Object_CollisionQuery.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Object/Object_IdMap.h"

#include <algorithm>
#include <cfloat>

namespace {
// One set bit of the mask is enough.
bool Flagged(const CInstance* instance)
{
    return (instance->m_instanceFlags & INSTANCE_SKIP_MASK) != 0;
}

bool IsInstance(const CInstance* self)
{
    return self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE;
}

// Commands that move self need an instance.
bool CheckSelf(const CInstance* self)
{
    // Callers run this before their room check, so a wrong self is reported even when there is no
    // current room.
    if (IsInstance(self))
        return true;
    KKError("current self is not an instance");
    return false;
}

CInstance* FindInstance(int32_t id)
{
    KKObjectBase* found = Instance_FindByID(id);
    // The kind is checked before the cast, because the id lookup returns the base type; another
    // kind of object counts as not found.
    return found != nullptr && found->m_objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(found) : nullptr;
}

// Splits the target range: 0 up to but not including OBJECT_INDEX_LIMIT are objects, while the
// limit itself is already an instance id.
bool IsObjectIndex(int32_t target)
{
    return target >= 0 && target < OBJECT_INDEX_LIMIT;
}

// Applies the target rule to one instance, for tree searches, which select by place and not by
// target. An object target also accepts instances of its descendants, and the null test lets an
// instance without an object fail instead of crash.
bool Matches(const CInstance* instance, int32_t target)
{
    if (target == -3)
        return true;
    if (target >= OBJECT_INDEX_LIMIT)
        return instance->m_id == target;
    return instance->m_objectIndex == target ||
           (instance->m_pObject != nullptr && instance->m_pObject->IsDescendantOf(target));
}

// Calls visit on each instance of the target's candidate list (the room's active list for -3,
// the object's list with its descendants' instances, or the instance of that id) until it
// answers false.
template <class Visit> void ForEachCandidate(int32_t target, Visit visit)
{
    if (target == -3) {
        for (CInstance* instance = Run_RoomInstances->m_pActiveHead; instance != nullptr;) {
            // The successor is read before the visit, so the walk does not depend on this
            // instance's link afterwards.
            CInstance* next = instance->m_pRoomNext;
            if (!visit(instance))
                return;
            instance = next;
        }
    } else if (IsObjectIndex(target)) {
        // A valid index may still have no object, in which case nothing is visited.
        const CObject* object = Object_Data(target);
        if (object == nullptr)
            return;
        for (auto* node = object->m_descendantInstances.Head(); node != nullptr;) {
            auto* next = node->next;
            if (!visit(node->value))
                return;
            node = next;
        }
    } else if (target >= OBJECT_INDEX_LIMIT) {
        // An id names at most one instance, so the visitor's answer has nothing to stop.
        if (CInstance* instance = FindInstance(target))
            visit(instance);
    }
}

enum class Shape { Point, Rectangle, Ellipse, Line };

// The state of one shape query, handed to the tree callbacks as their context. The commands fill
// it by position, so reordering the fields would silently change their meaning. A point uses only
// x1 and y1.
struct ShapeQuery {
    Shape shape;
    float x1, y1, x2, y2;
    int32_t target;
    bool precise;
    bool notme;
    CInstance* self;
    CollisionHitList* list;
    CInstance* found;
};

bool MeetsShape(const ShapeQuery& q, CInstance* instance)
{
    switch (q.shape) {
    case Shape::Point:
        return Collision_Point(instance, q.x1, q.y1, q.precise);
    case Shape::Rectangle:
        return Collision_Rectangle(instance, q.x1, q.y1, q.x2, q.y2, q.precise);
    case Shape::Ellipse:
        return Collision_Ellipse(instance, q.x1, q.y1, q.x2, q.y2, q.precise);
    case Shape::Line:
        return Collision_Line(instance, q.x1, q.y1, q.x2, q.y2, q.precise);
    }
    // Reached only by a value outside the enumeration, which then meets nothing.
    return false;
}

// Records a match: the answer without a list (and the search stops), else one more hit.
bool Take(CollisionHitList* list, CInstance*& found, CInstance* instance)
{
    // With a list, found is never set, so a list query answers null however many hits it has;
    // callers must read the list.
    if (list == nullptr) {
        found = instance;
        return false;
    }
    list->push_back(instance);
    return true;
}

// With notme set, self is skipped by pointer. When the target is self's own id the query can match
// nothing, so every candidate is skipped. IsInstance also covers a null self before its id is
// read.
bool SkipsAsSelf(const ShapeQuery& q, const CInstance* instance)
{
    if (!q.notme)
        return false;
    if (instance == q.self)
        return true;
    return q.target >= OBJECT_INDEX_LIMIT && IsInstance(q.self) && q.self->m_id == q.target;
}

// Tests the target's list one by one. The target needs no check here, since ForEachCandidate has
// already narrowed the candidates, and the exact shape test comes last, after the cheap
// rejections.
CInstance* BruteShape(ShapeQuery& q)
{
    ForEachCandidate(q.target, [&q](CInstance* instance) {
        if (SkipsAsSelf(q, instance) || Flagged(instance) || !MeetsShape(q, instance))
            return true;
        return Take(q.list, q.found, instance);
    });
    return q.found;
}

// The tree finds instances of any object near the shape, so the target is checked here, before the
// shape test. Returning true for a rejected instance keeps the search going.
bool TreeShapeHit(CInstance* instance, void* context)
{
    auto& q = *static_cast<ShapeQuery*>(context);
    if (Flagged(instance) || !Matches(instance, q.target) || (q.notme && instance == q.self) ||
        !MeetsShape(q, instance))
        return true;
    return Take(q.list, q.found, instance);
}

// Adapts TreeShapeHit to the line search's callback, whose extra float argument is not needed.
bool TreeLineHit(CInstance* instance, void* context, const float*)
{
    return TreeShapeHit(instance, context);
}

// Rectangle and line queries: the tree when it can answer, else the lists.
CInstance* TreeShape(ShapeQuery& q)
{
    const int32_t select = Collision_SelectTree(q.target, nullptr);
    if (select == COLLISION_SELECT_NOTHING)
        return nullptr;
    if (select == COLLISION_SELECT_BRUTE)
        return BruteShape(q);
    // Pending box changes must reach the tree before it is searched, or moved instances would be
    // looked up at their old place.
    Collision_UpdatePending();
    if (q.shape == Shape::Line) {
        Collision_SearchLine(q.x1, q.y1, q.x2, q.y2, TreeLineHit, &q);
    } else {
        // The search gets ordered edges whichever corners the caller gave: (50, 40) and (10, 20)
        // become 10, 20, 50, 40. The query keeps the caller's order for the shape test.
        const float rect[4] = {std::min(q.x1, q.x2), std::min(q.y1, q.y2), std::max(q.x1, q.x2), std::max(q.y1, q.y2)};
        Collision_Search(rect, TreeShapeHit, &q);
    }
    return q.list != nullptr ? nullptr : q.found;
}

// A shape query in the current room (none without one): rectangles and lines through the tree,
// points and ellipses over the lists.
CInstance* ShapeInRoom(ShapeQuery q)
{
    if (Run_RoomInstances == nullptr)
        return nullptr;
    return q.shape == Shape::Rectangle || q.shape == Shape::Line ? TreeShape(q) : BruteShape(q);
}

// Self moved to a trial position, put back by Restore.
struct Trial {
    CInstance* self;
    float x, y;

    // The old position is captured by the initialisers, which run before the body moves self.
    Trial(CInstance* instance, float toX, float toY) : self(instance), x(instance->m_x), y(instance->m_y)
    {
        self->SetPosition(toX, toY);
    }
    ~Trial() { self->SetPosition(x, y); }
    // A copy would move self back a second time when it is destroyed, so copying is ruled out.
    Trial(const Trial&) = delete;
    Trial& operator=(const Trial&) = delete;
};

// Shared by two kinds of search: PlaceHit fills list or found, while EmptyHit reads solidOnly and
// clears empty. The empty flag starts true and turns false at the first meeting.
struct PlaceQuery {
    CInstance* self;
    int32_t target;
    CollisionHitList* list;
    CInstance* found;
    bool solidOnly; // place_free: solid instances only, everything else: the target's instances
    bool empty;
};

// Self is the moved instance and would otherwise meet itself, so it is rejected first. Boxes are
// not refreshed in the pair test, as the pending updates ran before the search.
bool PlaceHit(CInstance* instance, void* context)
{
    auto& q = *static_cast<PlaceQuery*>(context);
    if (instance == q.self || Flagged(instance) || !Matches(instance, q.target) ||
        !Collision_Instances(instance, q.self, false))
        return true;
    return Take(q.list, q.found, instance);
}

// place_empty and place_free: any instance other than self (by id) that self meets ends the search.
bool EmptyHit(CInstance* instance, void* context)
{
    auto& q = *static_cast<PlaceQuery*>(context);
    if (Flagged(instance) || instance->m_id == q.self->m_id)
        return true;
    // With solidOnly the target is ignored and only the solid flag decides; otherwise the target
    // decides and solidity does not matter.
    if (q.solidOnly ? (instance->m_instanceFlags & INSTANCE_SOLID) == 0 : !Matches(instance, q.target))
        return true;
    if (!Collision_Instances(instance, q.self, false))
        return true;
    q.empty = false;
    return false;
}

// Self, at its trial position, searched against the tree with its box brought up to date.
void SearchAroundSelf(CInstance* self, CollisionRTree::SearchCallback callback, PlaceQuery& q)
{
    // The box must describe the trial position before it is used as the search area.
    if ((self->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        self->Compute_BoundingBox(true);
    float box[4];
    Collision_NormalisedBox(self, box);
    Collision_Search(box, callback, &q);
}
} // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  CollisionHitList* list)
{
    return ShapeInRoom({Shape::Point, x, y, x, y, target, precise, notme, self, list, nullptr});
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme, CollisionHitList* list)
{
    return ShapeInRoom({Shape::Rectangle, x1, y1, x2, y2, target, precise, notme, self, list, nullptr});
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CollisionHitList* list)
{
    return ShapeInRoom({Shape::Ellipse, x1, y1, x2, y2, target, precise, notme, self, list, nullptr});
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                 bool notme, CollisionHitList* list)
{
    return ShapeInRoom({Shape::Line, x1, y1, x2, y2, target, precise, notme, self, list, nullptr});
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, CollisionHitList* list)
{
    if (Run_RoomInstances == nullptr)
        return nullptr;
    // Fixed choices: the test is precise, notme is off and there is no self to leave out. It goes
    // straight to the lists, as point queries do.
    ShapeQuery q{Shape::Point, x, y, x, y, target, true, false, nullptr, list, nullptr};
    return BruteShape(q);
}

bool Command_InstanceAtPosition(float x, float y, int32_t target)
{
    return Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionHitList* list)
{
    if (!CheckSelf(self) || Run_RoomInstances == nullptr)
        return nullptr;
    const int32_t select = Collision_SelectTree(target, nullptr);
    if (select == COLLISION_SELECT_NOTHING)
        return nullptr;
    PlaceQuery q{self, target, list, nullptr, false, true};
    if (select == COLLISION_SELECT_TREE) {
        // Runs before the move, so the pending updates are applied while self still stands at its
        // real position.
        Collision_UpdatePending();
        // The box is brought up to date first, so that the edges saved below are valid ones to put
        // back.
        if ((self->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
            self->Compute_BoundingBox(true);
        const float box[4] = {self->m_bboxLeft, self->m_bboxTop, self->m_bboxRight, self->m_bboxBottom};
        {
            // The inner block ends the trial before the saved edges are written back; restoring
            // them earlier would let the move back disturb them.
            const Trial trial(self, x, y);
            if ((self->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
                self->Compute_BoundingBox(false);
            float rect[4];
            Collision_NormalisedBox(self, rect);
            Collision_Search(rect, PlaceHit, &q);
        }
        // Self ends with exactly the edges it had before the trial.
        self->m_bboxLeft = box[0];
        self->m_bboxTop = box[1];
        self->m_bboxRight = box[2];
        self->m_bboxBottom = box[3];
        return q.found;
    }
    // The list path has not applied the pending updates, so its pair test asks for boxes to be
    // refreshed.
    const Trial trial(self, x, y);
    ForEachCandidate(target, [&q](CInstance* instance) {
        if (Flagged(instance) || !Collision_Instances(instance, q.self, true))
            return true;
        return Take(q.list, q.found, instance);
    });
    return q.found;
}

bool Command_PlaceMeeting(CInstance* self, float x, float y, int32_t target)
{
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target)
{
    // With no usable self or no room, the place counts as empty.
    if (!CheckSelf(self) || Run_RoomInstances == nullptr)
        return true;
    PlaceQuery q{self, target, nullptr, nullptr, false, true};
    if (Collision_SelectTree(target, nullptr) == COLLISION_SELECT_TREE) {
        Collision_UpdatePending();
        const Trial trial(self, x, y);
        SearchAroundSelf(self, EmptyHit, q);
        // The result is copied out before the trial's destructor moves self back.
        return q.empty;
    }
    const Trial trial(self, x, y);
    // An id is looked up directly; an instance that is missing or flagged leaves the place empty.
    if (target >= OBJECT_INDEX_LIMIT) {
        const CInstance* other = FindInstance(target);
        return other == nullptr || Flagged(other) || !Collision_Instances(const_cast<CInstance*>(other), self, true);
    }
    ForEachCandidate(target, [&q](CInstance* instance) {
        // The first meeting sets empty to false and, being the visitor's answer, also ends the
        // walk. With no candidates the initial true stands.
        q.empty = !Collision_Instances(instance, q.self, true);
        return q.empty;
    });
    return q.empty;
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    if (!CheckSelf(self) || Run_RoomInstances == nullptr)
        return true;
    // The -3 target makes the list walk cover the active instances; in the tree search solidOnly
    // takes its place.
    PlaceQuery q{self, -3, nullptr, nullptr, true, true};
    if (Run_IsRollbackActive()) {
        // Managed instances are not in the tree while a rollback game runs.
        const Trial trial(self, x, y);
        ForEachCandidate(-3, [&q](CInstance* instance) {
            // A non-solid instance leaves the place free without the costlier pair test; the first
            // solid one that self meets ends the walk.
            q.empty = (instance->m_instanceFlags & INSTANCE_SOLID) == 0 || !Collision_Instances(instance, q.self, true);
            return q.empty;
        });
        return q.empty;
    }
    Collision_UpdatePending();
    const Trial trial(self, x, y);
    SearchAroundSelf(self, EmptyHit, q);
    return q.empty;
}

namespace {
// The instance of the target's list whose squared distance from (x, y) wins: better answers
// whether a distance beats the best so far, so the first instance wins ties.
template <class Better> CInstance* Extreme(float x, float y, int32_t target, float start, Better better)
{
    // Instance ids are refused here: only -3 or an object index can give a nearest or furthest
    // instance.
    if (Run_RoomInstances == nullptr || (target != -3 && !IsObjectIndex(target)))
        return nullptr;
    CInstance* best = nullptr;
    float bestDistance = start;
    ForEachCandidate(target, [&](CInstance* instance) {
        if (Flagged(instance))
            return true;
        const float dx = instance->m_x - x;
        const float dy = instance->m_y - y;
        // Squared distances order the same way as true ones, so no root is taken: an offset of 3
        // and 4 gives 25, which beats 36 for nearest.
        const float distance = dx * dx + dy * dy;
        if (better(distance, bestDistance)) {
            bestDistance = distance;
            best = instance;
        }
        return true;
    });
    return best;
}

// Unlike Matches, this takes object indices only and rejects an instance that has no object.
bool IsOrDescendsFrom(const CInstance* instance, int32_t target)
{
    return instance->m_pObject != nullptr &&
           (instance->m_objectIndex == target || instance->m_pObject->IsDescendantOf(target));
}
} // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    // Starting from the largest float lets the first ordinary distance win.
    return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    // A squared distance is at least 0, so starting at -1 lets even an instance exactly at (x, y)
    // be chosen.
    return Extreme(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}

int32_t Command_InstanceNumber(int32_t target)
{
    CRoomInstances* room = Run_RoomInstances;
    if (room == nullptr)
        return 0;
    int32_t count = 0;
    // Only the active list is counted for -3; the change and activation lists below serve object
    // targets.
    if (target == -3) {
        for (const CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext)
            count += Flagged(instance) ? 0 : 1;
        return count;
    }
    if (target >= OBJECT_INDEX_LIMIT) {
        const CInstance* instance = FindInstance(target);
        return instance != nullptr && !Flagged(instance) ? 1 : 0;
    }
    const CObject* object = IsObjectIndex(target) ? Object_Data(target) : nullptr;
    if (object == nullptr)
        return 0;
    // Instances marked as changed are left out here and counted below under the object they now
    // have, so none counts twice. With five listed, one of them marked, and one other changing
    // into the object, the count is 4 + 1 = 5.
    for (auto* node = object->m_descendantInstances.Head(); node != nullptr; node = node->next)
        if ((node->value->m_instanceFlags & (INSTANCE_SKIP_MASK | INSTANCE_OBJECT_CHANGED)) == 0)
            ++count;
    // Instances changing into the object by the end of the step.
    for (int32_t i = 0; i < g_ChangedInstances.count; ++i) {
        const auto* instance = static_cast<const CInstance*>(g_ChangedInstances.items[i]);
        if (!Flagged(instance) && IsOrDescendsFrom(instance, target))
            ++count;
    }
    // Instances activated since the last activation pass, still in the deactivated list.
    for (int32_t i = 0; i < g_ActivationChanges.count; ++i) {
        const auto* instance = static_cast<const CInstance*>(g_ActivationChanges.items[i]);
        // An entry without the deactivated-list flag adds nothing here, even if its object
        // matches.
        if ((instance->m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST) != 0 && !Flagged(instance) &&
            IsOrDescendsFrom(instance, target))
            ++count;
    }
    return count;
}
