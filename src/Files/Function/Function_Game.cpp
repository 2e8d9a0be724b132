/*
 * Registers the built-ins for instances, movement, collision and containment by pairing each
 * script name with its handler and an argument count. The activation, collision and containment
 * handlers read their arguments by position and ignore argc, so the count given here has to cover
 * the highest index the handler reads. The room and high-score blocks are added by functions of
 * their own, called at their place in the sequence.
 */
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Game_Family.h"

#include "Files/Code/Code_Function.h"

void InitGameFunctions()
{
    Function_Add("move_random", F_MoveRandom, 2);
    Function_Add("place_free", F_PlaceFree, 2);
    Function_Add("place_empty", F_PlaceEmpty, 2);
    Function_Add("place_meeting", F_PlaceMeeting, 3);
    Function_Add("place_snapped", F_PlaceSnapped, 2);
    Function_Add("move_snap", F_MoveSnap, 2);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3);
    Function_Add("move_contact_solid", F_MoveContactSolid, 2);
    Function_Add("move_contact_all", F_MoveContactAll, 2);
    Function_Add("move_outside_solid", F_MoveOutsideSolid, 2);
    Function_Add("move_outside_all", F_MoveOutsideAll, 2);
    Function_Add("move_bounce_solid", F_MoveBounceSolid, 1);
    Function_Add("move_bounce_all", F_MoveBounceAll, 1);
    Function_Add("move_wrap", F_MoveWrap, 3);
    Function_Add("motion_set", F_MotionSet, 2);
    Function_Add("motion_add", F_MotionAdd, 2);
    Function_Add("distance_to_point", F_DistanceToPoint, 2);
    Function_Add("distance_to_object", F_DistanceToObject, 1);
    Function_Add("path_start", F_PathStart, 4);
    Function_Add("path_end", F_PathEnd, 0);
    Function_Add("collision_point", F_CollisionPoint, 5);
    Function_Add("collision_point_list", F_CollisionPointList, 7);
    Function_Add("collision_rectangle", F_CollisionRectangle, 7);
    // The single form reads indexes 0 to 6, hence 7 above. The list form also reads the ds_list id
    // at 7 and the ordering flag at 8, hence 9.
    Function_Add("collision_rectangle_list", F_CollisionRectangleList, 9);
    // A circle passes one radius where the box shapes pass a second corner, so both of its counts
    // are one lower: 6 and 8.
    Function_Add("collision_circle", F_CollisionCircle, 6);
    Function_Add("collision_circle_list", F_CollisionCircleList, 8);
    Function_Add("collision_ellipse", F_CollisionEllipse, 7);
    Function_Add("collision_ellipse_list", F_CollisionEllipseList, 9);
    Function_Add("collision_line", F_CollisionLine, 7);
    Function_Add("collision_line_list", F_CollisionLineList, 9);
    Function_Add("instance_find", F_InstanceFind, 2);
    Function_Add("instance_exists", F_InstanceExists, 1);
    Function_Add("instance_number", F_InstanceNumber, 1);
    Function_Add("instance_position", F_InstancePosition, 3);
    Function_Add("instance_position_list", F_InstancePositionList, 4);
    Function_Add("instance_nearest", F_InstanceNearest, 3);
    Function_Add("instance_furthest", F_InstanceFurthest, 3);
    Function_Add("instance_place", F_InstancePlace, 3);
    Function_Add("instance_place_list", F_InstancePlaceList, 5);
    Function_Add("instance_create_depth", F_InstanceCreateDepth, 4);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, 4);
    Function_Add("instance_copy", F_InstanceCopy, 1);
    Function_Add("instance_change", F_InstanceChange, 2);
    // Scripts may call this one with or without arguments, so it has no fixed count.
    Function_Add("instance_destroy", F_InstanceDestroy, -1);
    Function_Add("position_empty", F_PositionEmpty, 2);
    Function_Add("position_meeting", F_PositionMeeting, 3);
    Function_Add("position_destroy", F_PositionDestroy, 2);
    Function_Add("position_change", F_PositionChange, 4);
    Function_Add("instance_id_get", F_InstanceIdGet, 1);
    Function_Add("instance_deactivate_all", F_InstanceDeactivateAll, 1);
    Function_Add("instance_deactivate_object", F_InstanceDeactivateObject, 1);
    // Four numbers for the region, the inside flag, and the notMe flag at index 5. The activating
    // form below has no notMe and so takes 5.
    Function_Add("instance_deactivate_region", F_InstanceDeactivateRegion, 6);
    Function_Add("instance_activate_all", F_InstanceActivateAll, 0);
    Function_Add("instance_activate_object", F_InstanceActivateObject, 1);
    Function_Add("instance_activate_region", F_InstanceActivateRegion, 5);
    // Called here, between the activation and the containment built-ins, to keep the family's
    // order.
    InitGameRoomFunctions();
    Function_Add("point_in_rectangle", F_PointInRectangle, 6);
    Function_Add("point_in_triangle", F_PointInTriangle, 8);
    Function_Add("point_in_circle", F_PointInCircle, 5);
    Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8);
    // Two corners of the rectangle and three of the triangle make 4 + 6 = 10 coordinates;
    // point_in_triangle has a single point instead and takes 8.
    Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10);
    Function_Add("rectangle_in_circle", F_RectangleInCircle, 7);
    InitHighScoreFunctions();
}
