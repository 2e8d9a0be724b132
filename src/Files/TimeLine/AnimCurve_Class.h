#pragma once
// Animation curves: a named set of channels, each a list of control points that describes a value
// over a position from 0 to 1. Collector objects like every sequence object.

#include "Files/TimeLine/Sequence_Base.h"

#include <cstdint>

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

    int32_t index = -1; // slot in the curve table; -1 outside it
    char* name = nullptr;
    int32_t channelCount = 0;
    CAnimCurveChannel** channels = nullptr;
    uint8_t createdInIDE = 0;
};
