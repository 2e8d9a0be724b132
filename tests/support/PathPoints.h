#pragma once
// A path's control points as (x, y) pairs, for comparing whole paths in tests.

#include "Files/Path/Path_Main.h"

#include <utility>
#include <vector>

using Points = std::vector<std::pair<float, float>>;

inline Points PointsOf(const CPath& path)
{
    Points points;
    for (int32_t i = 0; i < path.GetCount(); ++i) {
        const PathPoint& point = Path_GetPoint(&path, i);
        points.emplace_back(point.x, point.y);
    }
    return points;
}
