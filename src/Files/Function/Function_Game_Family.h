#pragma once
// The built-ins of the Game family, one topic per file, and the helpers they share. InitGameFunctions
// registers them in the family's order.

#include <cstdint>
#include <vector>

class CDS_List;
class CInstance;
struct RValue;

using GameBuiltin = void(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Instances (Function_Game_Instance.cpp).
GameBuiltin F_InstanceFind, F_InstanceExists, F_InstanceNumber, F_InstanceNearest, F_InstanceFurthest,
    F_InstanceCreateDepth, F_InstanceCreateLayer, F_InstanceCopy, F_InstanceChange, F_InstanceDestroy, F_InstanceIdGet;
// Deactivation and reactivation (Function_Game_Activation.cpp).
GameBuiltin F_InstanceDeactivateAll, F_InstanceDeactivateObject, F_InstanceDeactivateRegion, F_InstanceActivateAll,
    F_InstanceActivateObject, F_InstanceActivateRegion;
// Shape queries and their list forms (Function_Game_Collision.cpp).
GameBuiltin F_CollisionPoint, F_CollisionPointList, F_CollisionRectangle, F_CollisionRectangleList, F_CollisionCircle,
    F_CollisionCircleList, F_CollisionEllipse, F_CollisionEllipseList, F_CollisionLine, F_CollisionLineList;
// Place and position queries and changes (Function_Game_Position.cpp).
GameBuiltin F_PlaceFree, F_PlaceEmpty, F_PlaceMeeting, F_PlaceSnapped, F_InstancePosition, F_InstancePositionList,
    F_InstancePlace, F_InstancePlaceList, F_PositionEmpty, F_PositionMeeting, F_PositionDestroy, F_PositionChange;
// Motion of self (Function_Game_Motion.cpp).
GameBuiltin F_MoveRandom, F_MoveSnap, F_MoveTowardsPoint, F_MoveContactSolid, F_MoveContactAll, F_MoveOutsideSolid,
    F_MoveOutsideAll, F_MoveBounceSolid, F_MoveBounceAll, F_MoveWrap, F_MotionSet, F_MotionAdd, F_DistanceToPoint,
    F_DistanceToObject, F_PathStart, F_PathEnd;
// Containment of points and rectangles (Function_Game_Containment.cpp).
GameBuiltin F_PointInRectangle, F_PointInTriangle, F_PointInCircle, F_RectangleInRectangle, F_RectangleInTriangle,
    F_RectangleInCircle;

// Searches and counts skip destroyed, deactivated and deferred-destroyed instances.
bool Game_IsExcluded(const CInstance* instance);
// An instance reference to the instance, or the number -4 (noone) without one.
void Game_SetInstanceOrNoone(RValue* result, const CInstance* instance);
// The result of a _list form: the number found, and the hits appended to the user's ds_list as
// instance references, in the order found or, when ordered, by increasing squared distance of each
// instance's position from the reference point.
void Game_AppendFound(RValue* result, const std::vector<CInstance*>& hits, CDS_List* list, bool ordered, float rx,
                      float ry);
