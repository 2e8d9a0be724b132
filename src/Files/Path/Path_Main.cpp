#include "Files/Path/Path_Main.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
std::vector<std::unique_ptr<CPath>> s_paths;

float SegmentLength(const std::pair<float, float>& a, const std::pair<float, float>& b)
{
    return std::hypot(b.first - a.first, b.second - a.second);
}
} // namespace

float CPath::GetLength() const
{
    float length = 0.0f;
    for (size_t i = 1; i < m_points.size(); ++i)
        length += SegmentLength(m_points[i - 1], m_points[i]);
    return length;
}

void CPath::GetPosition(float t, float* x, float* y) const
{
    *x = *y = 0.0f;
    if (m_points.empty())
        return;
    float remaining = std::clamp(t, 0.0f, 1.0f) * GetLength();
    for (size_t i = 1; i < m_points.size(); ++i) {
        const float segment = SegmentLength(m_points[i - 1], m_points[i]);
        if (remaining <= segment && segment > 0.0f) {
            const float f = remaining / segment;
            *x = m_points[i - 1].first + (m_points[i].first - m_points[i - 1].first) * f;
            *y = m_points[i - 1].second + (m_points[i].second - m_points[i - 1].second) * f;
            return;
        }
        remaining -= segment;
    }
    *x = m_points.back().first;
    *y = m_points.back().second;
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    m_points.emplace_back(x, y);
    m_speeds.push_back(speed);
    return static_cast<int32_t>(m_points.size() - 1);
}

void CPath::Clear()
{
    m_points.clear();
    m_speeds.clear();
}

void CPath::SetKind(int32_t kind)
{
    m_kind = kind == 1 ? 1 : 0;
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
}

void CPath::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
    std::reverse(m_speeds.begin(), m_speeds.end());
}

bool Path_Exists(int32_t index)
{
    return Path_Data(index) != nullptr;
}

CPath* Path_Data(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < s_paths.size() ? s_paths[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

int32_t Path_CountLive()
{
    int32_t count = 0;
    for (const auto& path : s_paths)
        count += path != nullptr ? 1 : 0;
    return count;
}

int32_t Path_Add(CPath* path)
{
    s_paths.emplace_back(path);
    return static_cast<int32_t>(s_paths.size() - 1);
}

void Path_Clear()
{
    s_paths.clear();
}
