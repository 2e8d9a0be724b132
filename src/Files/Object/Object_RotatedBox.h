#pragma once
// Rotated bounding boxes: the rectangle of an instance's mask turned with its image angle, and the
// separating-axis tests of such a box against another box, a line, a point and an ellipse.
// Touching counts as apart everywhere.

class CInstance;

// Four corners (x0, y0) .. (x3, y3) in cyclic order.
struct RotatedBox {
    float x[4];
    float y[4];
};

struct AxisRange {
    float min;
    float max;
};

// A box of an axis-aligned rectangle, corners (left, top), (right, top), (right, bottom), (left, bottom).
RotatedBox Rect_Set(float left, float top, float right, float bottom);
// The two unit axes of the box: normals of the edges 0-1 and 1-2 (ax0, ay0, ax1, ay1).
void RotatedBox_GetAxes(const RotatedBox& box, float axes[4]);
void RotatedBox_GetFirstAxis(const RotatedBox& box, float axis[2]);
AxisRange RotatedBox_Project(const RotatedBox& box, const float axis[2]);
AxisRange Line_Project(const float line[4], const float axis[2]);
void Pair_SetMinusOne(float pair[2]);

bool RotatedBox_Intersects(const RotatedBox& a, const RotatedBox& b);
// The box and the centre are scaled in place (x by |ry / rx|), turning the ellipse into a circle.
bool RotatedBox_IntersectsEllipse(RotatedBox& box, float& cx, float& cy, float rx, float ry);
bool RotatedBox_IntersectsLine(const RotatedBox& box, float x1, float y1, float x2, float y2);
bool RotatedBox_ContainsPoint(const RotatedBox& box, float x, float y);
// The rectangle's inscribed ellipse contains the point (double precision).
bool Ellipse_ContainsPoint(double left, double top, double right, double bottom, double x, double y);

// CInstance::GetRotatedBox builds an instance's box; the wrappers below take instances directly.
bool Collision_RotatedInstances(const CInstance* a, const CInstance* b);
bool Collision_RotatedRectangle(const CInstance* instance, float x1, float y1, float x2, float y2);
bool Collision_RotatedEllipse(const CInstance* instance, float x1, float y1, float x2, float y2);
bool Collision_RotatedLine(const CInstance* instance, float x1, float y1, float x2, float y2);
bool Collision_RotatedPoint(const CInstance* instance, float x, float y);
