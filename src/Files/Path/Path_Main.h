#pragma once
// The least of the path table that path following reads: a path's points joined by straight
// segments, its length and the point at a position between 0 and 1 along it. Paths are not
// loaded from the game file yet; code that needs one adds it to the table.

#include <cstdint>
#include <utility>
#include <vector>

class CPath {
public:
    // Total length of the segments.
    float GetLength() const;
    // The point at position t (clamped to 0..1) by length along the segments.
    void GetPosition(float t, float* x, float* y) const;
    // Appends a point; returns its index.
    int32_t AddPoint(float x, float y, float speed);
    // Removes every point.
    void Clear();
    // 0 straight, 1 smooth; other values become 0.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Reverses the point order.
    void Reverse();

    std::vector<std::pair<float, float>> m_points;
    std::vector<float> m_speeds;
    int32_t m_kind = 0;
    bool m_closed = false;
};

// The path or null (index outside the table or empty slot).
CPath* Path_Data(int32_t index);
bool Path_Exists(int32_t index);
// Appends a path, which the table then owns; returns its index.
int32_t Path_Add(CPath* path);
void Path_Clear();
// The number of paths in the table.
int32_t Path_CountLive();
