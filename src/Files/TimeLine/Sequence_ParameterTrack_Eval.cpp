// Evaluation and baking of the parameter tracks' channels. Until channels are baked from keys
// and curves, a parameter track gives no value and bakes nothing.

#include "Files/TimeLine/Sequence_ParameterTrack.h"

namespace {
bool StoreChangedSince(IKeyframeStore* store, int32_t serial)
{
    return store != nullptr && store->IsChangedSince(serial);
}

int32_t StoreSerial(const IKeyframeStore* store)
{
    return store != nullptr ? store->changeSerial : -1;
}
} // namespace

bool CSequenceRealTrack::GetValue(int32_t, float, float, float*)
{
    return false;
}

void CSequenceRealTrack::BakeChannel(int32_t, float) {}

bool CSequenceRealTrack::IsKeyframeStoreChangedSince(int32_t serial)
{
    return StoreChangedSince(keyframeStore, serial);
}

int32_t CSequenceRealTrack::GetKeyframeStoreSerial()
{
    return StoreSerial(keyframeStore);
}

bool CSequenceColorTrack::GetValue(int32_t, float, float, float*)
{
    return false;
}

void CSequenceColorTrack::BakeChannel(int32_t, float) {}

bool CSequenceColorTrack::IsKeyframeStoreChangedSince(int32_t serial)
{
    return StoreChangedSince(keyframeStore, serial);
}

int32_t CSequenceColorTrack::GetKeyframeStoreSerial()
{
    return StoreSerial(keyframeStore);
}
