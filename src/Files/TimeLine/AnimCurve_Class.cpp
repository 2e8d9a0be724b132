/*
 * Manages the memory and collector links of curves, channels and points. A curve holds channels
 * and a channel holds points, in plain pointer arrays; the destructors free the arrays but leave
 * the objects in them to the collector, which reaches them through Mark. Changes are gathered from
 * the bottom up: a curve asks its channels, and a channel that finds a newer point bakes its
 * polyline again.
 */
#include "Files/TimeLine/AnimCurve_Class.h"

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/Sequence_Prototypes.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "Platform/MemoryManager.h"

namespace {
// Appends to a pointer array that grows by one element.
template <typename T> void AppendPointer(T**& items, int32_t& count, T* item)
{
    // The result goes to a local first, so after a failed allocation items and count are unchanged
    // and the item is not added. With count 3, four slots are requested, slot 3 takes the item and
    // count becomes 4.
    auto* grown = static_cast<T**>(MemoryManager::ReAlloc(items, uint64_t(count + 1) * sizeof(T*), __FILE__, __LINE__));
    if (grown == nullptr)
        return;
    items = grown;
    items[count++] = item;
}
} // namespace

CCurvePoint::CCurvePoint()
{
    m_objectKind = OBJECT_KIND_ANIMCURVE_POINT;
    SequencePrototype_Setup(this, SequencePrototype::CurvePoint);
}

CAnimCurveChannel::CAnimCurveChannel()
{
    m_objectKind = OBJECT_KIND_ANIMCURVE_CHANNEL;
    SequencePrototype_Setup(this, SequencePrototype::AnimCurveChannel);
}

CAnimCurveChannel::~CAnimCurveChannel()
{
    MemoryManager::Free(name);
    MemoryManager::Free(points);
    ClearBaked();
}

bool CAnimCurveChannel::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    for (int32_t i = 0; i < pointCount; ++i)
        Sequence_MarkChild(points[i]);
    return true;
}

// A changed point rebakes the channel, which takes the points' latest serial.
void CAnimCurveChannel::CollectChildChanges(int32_t)
{
    for (int32_t i = 0; i < pointCount; ++i) {
        if (points[i] != nullptr && points[i]->IsChangedSince(changeSerial)) {
            // One bake reads the whole channel, so the first changed point ends the search.
            Bake();
            return;
        }
    }
}

void CAnimCurveChannel::AddPoint(CCurvePoint* point)
{
    if (point == nullptr)
        return;
    AppendPointer(points, pointCount, point);
    GCWriteBarrier(this, point);
}

void CAnimCurveChannel::ClearBaked()
{
    MemoryManager::Free(bakedPolyline.points);
    // Count, capacity and pointer are reset together, so the freed buffer is not reached again and
    // NeedsBake sees an empty polyline.
    bakedPolyline = CurveBakedPolyline{};
}

CAnimCurve::CAnimCurve()
{
    m_objectKind = OBJECT_KIND_ANIMCURVE;
    SequencePrototype_Setup(this, SequencePrototype::AnimCurve);
}

CAnimCurve::~CAnimCurve()
{
    MemoryManager::Free(name);
    MemoryManager::Free(channels);
}

bool CAnimCurve::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    for (int32_t i = 0; i < channelCount; ++i)
        Sequence_MarkChild(channels[i]);
    return true;
}

void CAnimCurve::Free(bool keepStorage)
{
    AnimCurveManager_Destroy(&g_AnimCurveManager, this);
    CSequenceBaseClass::Free(keepStorage);
}

void CAnimCurve::ClearWeakRefs()
{
    AnimCurveManager_Destroy(&g_AnimCurveManager, this);
    KKObjectBase::ClearWeakRefs();
}

void CAnimCurve::CollectChildChanges(int32_t)
{
    // Read once before the loop, so that each channel is compared with the same serial.
    const int32_t since = changeSerial;
    for (int32_t i = 0; i < channelCount; ++i)
        GatherChildChange(channels[i], since);
}

void CAnimCurve::AddChannel(CAnimCurveChannel* channel)
{
    if (channel == nullptr)
        return;
    AppendPointer(channels, channelCount, channel);
    GCWriteBarrier(this, channel);
}
