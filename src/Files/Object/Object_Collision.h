#pragma once
// The tests of one instance against a point, a rectangle, a line, an ellipse or another
// instance, decided on the bounding box first, then on the rotated box of oriented-box sprites,
// then on the sprite's mask when a precise test is asked for. The integer-box option switches to
// whole-pixel, inclusive boxes and a tolerance of 1.

class CInstance;

bool Collision_Point(CInstance* instance, float x, float y, bool precise);
bool Collision_Rectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Line(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Ellipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Instances(CInstance* a, CInstance* b, bool refreshBoxes);
