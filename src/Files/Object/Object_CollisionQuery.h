#pragma once
// The collision queries behind the script functions: which instances of a target (-3 all, an
// object index with its descendants, or an instance id) meet a point, a rectangle, an ellipse, a
// line or self placed elsewhere; the nearest, furthest and number of instances. Rectangle, line
// and placement queries search the collision tree when it can answer, the rest walk the lists.
// Without a hit list a query stops at its first match and returns it; with one it appends every
// match in the order found and returns null.

#include <cstdint>
#include <vector>

class CInstance;

using CollisionHitList = std::vector<CInstance*>;

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  CollisionHitList* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme, CollisionHitList* list);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CollisionHitList* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                 bool notme, CollisionHitList* list);
CInstance* Command_InstancePosition(float x, float y, int32_t target, CollisionHitList* list);
bool Command_InstanceAtPosition(float x, float y, int32_t target);
// Self is moved to (x, y) for the test and put back exactly as it was.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionHitList* list);
bool Command_PlaceMeeting(CInstance* self, float x, float y, int32_t target);
// True when self at (x, y) meets no instance of the target.
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// True when self at (x, y) meets no solid instance.
bool Command_PlaceFree(CInstance* self, float x, float y);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
int32_t Command_InstanceNumber(int32_t target);
