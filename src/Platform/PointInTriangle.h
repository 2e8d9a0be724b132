#pragma once
// Point in triangle, shared by the containment built-ins and the sprite code.

// With A = (x1, y1), B = (x2, y2), C = (x3, y3): points on the edges through A count as inside,
// points on BC as outside; a degenerate triangle contains no point.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
