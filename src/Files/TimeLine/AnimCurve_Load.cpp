/*
 * Turns curve records into curve, channel and point objects. AnimCurve_Load walks the chunk's list
 * of offsets with one cursor and opens a second one on each record, while LoadEmbedded continues
 * on a cursor its caller has placed; both leave the channels to LoadChannels, which calls
 * LoadPoints for each. A failed read travels back as false, and the two entry points then remove
 * the table entries they made.
 */
#include "Files/TimeLine/AnimCurve_Load.h"

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_ChunkCursor.h"
#include "Files/TimeLine/Sequence_TableSnapshot.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {
constexpr size_t kChannelRecordBytes = 16;
// Six floats of four bytes each.
constexpr size_t kPointRecordBytes = 24;

template <typename T> T** NewPointerArray(int32_t count)
{
    if (count == 0)
        return nullptr;
    return static_cast<T**>(MemoryManager::Alloc(uint64_t(count) * sizeof(T*), __FILE__, __LINE__, true));
}

bool LoadPoints(SequenceChunkCursor& cursor, CAnimCurveChannel* channel)
{
    const int32_t count = cursor.Count(kPointRecordBytes, "the curve point");
    if (count < 0)
        return false;
    channel->points = NewPointerArray<CCurvePoint>(count);
    channel->MarkChanged();
    ByteReader& in = cursor.In();
    for (int32_t i = 0; i < count; ++i) {
        auto* point = new CCurvePoint();
        point->posx = in.F32();
        point->value = in.F32();
        point->inHandleX = in.F32();
        point->inHandleY = in.F32();
        point->outHandleX = in.F32();
        point->outHandleY = in.F32();
        point->MarkChanged();
        channel->points[i] = point;
        // The count grows with each stored pointer, so a walk over the array during the load meets
        // only filled slots.
        channel->pointCount = i + 1;
        GCWriteBarrier(channel, point);
    }
    return cursor.Check("a curve point");
}
} // namespace

bool CAnimCurve::LoadChannels(SequenceChunkCursor& cursor)
{
    const int32_t count = cursor.Count(kChannelRecordBytes, "the curve channel");
    if (count < 0)
        return false;
    channels = NewPointerArray<CAnimCurveChannel>(count);
    MarkChanged();
    ByteReader& in = cursor.In();
    for (int32_t i = 0; i < count; ++i) {
        auto* channel = new CAnimCurveChannel();
        // The channel joins the curve before its fields are read, so after a failure it still
        // belongs to the curve.
        channels[i] = channel;
        channelCount = i + 1;
        GCWriteBarrier(this, channel);
        if (!cursor.String(&channel->name, "curve channel name"))
            return false;
        channel->type = in.I32();
        channel->iterations = in.I32();
        if (!cursor.Check("a curve channel") || !LoadPoints(cursor, channel))
            return false;
    }
    return true;
}

CAnimCurve* CAnimCurve::LoadEmbedded(SequenceChunkCursor& cursor, bool registered)
{
    if (!cursor.SkipWord("an embedded curve"))
        return nullptr;
    CAnimCurve* curve = registered ? AnimCurveManager_CreateCurve(&g_AnimCurveManager) : new CAnimCurve();
    if (curve == nullptr || curve->LoadChannels(cursor))
        return curve;
    // Only a registered curve has a table entry to remove; the other kind is left to the
    // collector.
    if (registered)
        AnimCurveManager_Destroy(&g_AnimCurveManager, curve);
    return nullptr;
}

bool AnimCurve_Load(const FormChunk& chunk)
{
    // Must be taken before the first curve is created, because it is what separates this chunk's
    // curves from those already in the table.
    const CurveTableSnapshot before;
    SequenceChunkCursor table(chunk);
    table.SkipWord("the chunk header");
    const int32_t count = table.Count(4, "the curve");
    bool ok = count >= 0;
    for (int32_t i = 0; ok && i < count; ++i) {
        const uint32_t offset = table.In().U32();
        CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
        if (curve == nullptr)
            break;
        // A zero offset still uses up a curve, which keeps later entries at their index: with
        // offsets 80, 0 and 200 the third curve gets index 2.
        if (offset != 0) {
            SequenceChunkCursor record(chunk);
            record.SetEntry("curve", i);
            ok = record.SeekRecord(offset) && record.String(&curve->name, "curve name") &&
                 record.SkipWord("the curve record") && curve->LoadChannels(record);
        }
        curve->index = i;
        curve->createdInIDE = 1;
    }
    if (!ok)
        before.DropAddedCurves();
    return ok;
}
