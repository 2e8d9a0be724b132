#pragma once
// A path: control points (x, y and a speed factor in percent) joined by straight segments or by a
// smooth curve, open or closed. Every change rebuilds the dense list of computed points with their
// distances from the start, from which positions along the path are answered.

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteReader;

struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 0.0f;
};

struct PathComputedPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 0.0f;
    float distance = 0.0f;
};

constexpr int32_t PATH_KIND_SMOOTH = 1;

class CPath {
public:
    // Reads the entry at the file offset of the file; false with a load error when any
    // part of it lies outside the file. The name's offset is left in nameOffset.
    bool LoadFromChunk(const ByteReader& file, uint32_t entryOffset, uint32_t* nameOffset);

    int32_t AddPoint(float x, float y, float speed);
    void InsertPoint(int32_t index, float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    void Clear();
    void Append(const CPath* other);
    void Assign(const CPath* other);
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);
    void Shift(float dx, float dy);
    void Flip();
    void Mirror();
    void Reverse();
    void Rotate(float degrees);
    void Scale(float xscale, float yscale);

    // x, y and speed at fraction t (clamped to 0..1) of the length.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float XPosition(float t) const;
    float YPosition(float t) const;
    float SpeedPosition(float t) const;
    // Centre of the control points' bounding box.
    void GetCentre(float* x, float* y) const;

    float GetLength() const { return m_length; }
    int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    const std::vector<PathPoint>& Points() const { return m_points; }
    const std::vector<PathComputedPoint>& ComputedPoints() const { return m_computed; }

private:
    void ComputeInternal();
    void ComputeSmooth();
    void AddCurvePoints(int32_t depth, PathPoint start, PathPoint control, PathPoint end);
    void AddComputed(const PathPoint& point);
    // Adds the computed segments that end at point first and the points after it to the length,
    // noting each point's distance along the path.
    void MeasureFrom(size_t first);
    // Applies a transform to every control point about the centre.
    template <typename Transform> void AboutCentre(Transform transform);

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0.0f;
};
