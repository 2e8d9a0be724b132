#pragma once
// Animation curves: a named set of channels, each a list of control points that describes a value
// over a position from 0 to 1. Collector objects like every sequence object.

#include "Files/TimeLine/Sequence_Base.h"

#include <cstdint>

class CSequenceParameterTrack;
class SequenceChunkCursor;

class CCurvePoint : public CSequenceBaseClass {
public:
    CCurvePoint();

    float posx = 0.0f;
    float value = 0.0f;
    // Bezier handles as offsets from the point, towards the previous and the next point.
    float inHandleX = 0.0f, inHandleY = 0.0f;
    float outHandleX = 0.0f, outHandleY = 0.0f;
};

// One baked sample of a channel.
struct CurveBakedPoint {
    float x;
    float y;
};

// The baked polyline of a channel (capacity doubles from 1).
struct CurveBakedPolyline {
    int32_t count = 0;
    int32_t capacity = 0;
    CurveBakedPoint* points = nullptr;
};

enum AnimCurveChannelType : int32_t {
    ANIMCURVE_LINEAR = 0,
    ANIMCURVE_SMOOTH = 1,
    ANIMCURVE_BEZIER = 2,
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void CollectChildChanges(int32_t serial) override;

    // Appends a point (null is ignored) with the write barrier.
    void AddPoint(CCurvePoint* point);
    // Forgets the baked polyline (a setting that shapes it changed).
    void ClearBaked();

    // True when the polyline is empty or a point changed since the last bake.
    bool NeedsBake();
    // Rebuilds the polyline from the points by the channel's type.
    void Bake();
    void BakeCatmullRom();
    void BakeBezier();
    // A zeroed point appended to the polyline.
    CurveBakedPoint* AddBakedPoint();
    // The value at a position (clamped to 0..1) on the polyline, rebaked first when needed.
    float Evaluate(float x);
    // The polyline, rebaked first when needed.
    const CurveBakedPoint* GetBakedPoints(int32_t* count);

    char* name = nullptr;
    int32_t type = ANIMCURVE_LINEAR;
    int32_t iterations = 16;
    int32_t pointCount = 0;
    CCurvePoint** points = nullptr;
    CurveBakedPolyline bakedPolyline;
};

class CAnimCurve : public CSequenceBaseClass {
public:
    CAnimCurve();
    ~CAnimCurve() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    // Both take the curve out of the curve table first.
    void Free(bool keepStorage) override;
    void ClearWeakRefs() override;
    void CollectChildChanges(int32_t serial) override;

    // Appends a channel (null is ignored) with the write barrier.
    void AddChannel(CAnimCurveChannel* channel);

    // Reads an embedded curve record at the cursor: a curve of the curve table when registered,
    // else a curve of its own. Null, with the load error reported, when the record does not fit.
    static CAnimCurve* LoadEmbedded(SequenceChunkCursor& cursor, bool registered);
    // Reads the channel count and the channel records into the curve.
    bool LoadChannels(SequenceChunkCursor& cursor);
    // Adds the baked points of a channel of the curve to a channel of the track, placed over
    // [start, start + span] and scaled.
    void SampleChannelInto(CSequenceParameterTrack* track, int32_t curveChannel, int32_t trackChannel, float start,
                           float span, float scale);

    int32_t index = -1; // slot in the curve table; -1 outside it
    char* name = nullptr;
    int32_t channelCount = 0;
    CAnimCurveChannel** channels = nullptr;
    uint8_t createdInIDE = 0;
};

// Empties the smooth baker's shared scratch list and grows it to the capacity (it never shrinks).
void AnimCurve_ScratchReserve(int32_t capacity);
