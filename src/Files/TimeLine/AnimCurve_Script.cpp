// The script properties of animation curves, their channels and the channels' points. Every
// change stamps the object, so that bakes and the parameter tracks that sample it see it.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_ScriptProperties.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {
// A null name reads as empty text. An indexed access leaves the result untouched.
template <typename T> void GetName(T& object, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        KKSetString(result, object.name != nullptr ? object.name : "");
}

void ReplaceName(char*& name, const RValue& value)
{
    // The new text is complete before the old buffer is freed, so name does not point to freed
    // memory while the value is converted.
    char* copy = ScriptAccess_TextCopy(value);
    MemoryManager::Free(name);
    name = copy;
}

// The objects of an array assignment, each a live object of the kind; null (with the error
// raised) when one is not.
template <typename T>
bool TakeObjects(RefDynamicArrayOfRValue* array, int32_t kind, const char* entryError, std::vector<T*>& taken)
{
    const int32_t count = array->GetLength();
    for (int32_t i = 0; i < count; ++i) {
        auto* object = static_cast<T*>(ScriptAccess_ObjectOfKind(array, i, kind));
        if (object == nullptr) {
            KKError(entryError, i);
            return false;
        }
        // Order and duplicates are kept: an array that lists one object twice gives two entries.
        taken.push_back(object);
    }
    return true;
}

// The pointer array becomes exactly the taken objects, each recorded for the collector.
template <typename T>
void ReplacePointers(KKObjectBase* owner, T**& items, int32_t& count, const std::vector<T*>& taken)
{
    // Only the pointer array is freed; objects that drop out of it are left to the collector. The
    // taken list is separate storage, so it may name the same objects that the old array held.
    MemoryManager::Free(items);
    items = nullptr;
    count = static_cast<int32_t>(taken.size());
    // An empty assignment ends here with a null array and a count of 0, the same state as a new
    // object.
    if (count == 0)
        return;
    items = static_cast<T**>(MemoryManager::Alloc(uint64_t(count) * sizeof(T*), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count; ++i) {
        items[i] = taken[size_t(i)];
        GCWriteBarrier(owner, items[i]);
    }
}

template <typename T> std::vector<KKObjectBase*> AsObjects(T* const* items, int32_t count)
{
    // The pointers are converted one by one, because an array of pointers to a derived class
    // cannot be read as an array of base pointers. A null array with count 0 gives an empty
    // vector.
    return std::vector<KKObjectBase*>(items, items + count);
}

// A curve collects its channels' changes, then takes a new stamp of its own.
void CurveChanged(CAnimCurve& curve)
{
    // Called for its effect on the channels; the answer itself is not needed.
    curve.IsChangedSince(curve.changeSerial);
    curve.MarkChanged();
}

void SetCurveName(CAnimCurve& curve, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    ReplaceName(curve.name, value);
    CurveChanged(curve);
}

void GetChannels(CAnimCurve& curve, RValue* result, const ScriptIndex& index)
{
    const std::vector<KKObjectBase*> channels = AsObjects(curve.channels, curve.channelCount);
    ScriptAccess_SetEntries(result, channels.data(), curve.channelCount, index);
}

void SetChannels(CAnimCurve& curve, const RValue& value, const ScriptIndex& index)
{
    RefDynamicArrayOfRValue* array = ScriptAccess_WholeArray(value, index, "channels");
    std::vector<CAnimCurveChannel*> taken;
    // The whole array is checked before anything is replaced, so one wrong entry leaves the curve
    // with its old channels and its old stamp.
    if (array == nullptr ||
        !TakeObjects(array, OBJECT_KIND_ANIMCURVE_CHANNEL,
                     "Entry %d in array passed to channels property is not an animation curve channel", taken))
        return;
    ReplacePointers(&curve, curve.channels, curve.channelCount, taken);
    CurveChanged(curve);
}

void SetChannelName(CAnimCurveChannel& channel, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    ReplaceName(channel.name, value);
    // Pending point changes are baked before the channel gets its new stamp, because points are
    // compared with that stamp. With the channel at serial 5 and a point at 7 the polyline is out
    // of date; if the channel were stamped 8 first, the point would no longer count as newer and
    // the old polyline would stay. The name does not shape the polyline, so one that is up to date
    // is kept.
    if (channel.NeedsBake())
        channel.Bake();
    channel.MarkChanged();
}

// The field is a template argument, so type and iterations each get a function of their own with
// the plain signature that a property row needs.
template <int32_t CAnimCurveChannel::*Field>
void GetChannelInt(CAnimCurveChannel& channel, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, channel.*Field);
}

// The type and the iterations shape the baked points, which are dropped to be baked again.
template <int32_t CAnimCurveChannel::*Field>
void SetChannelInt(CAnimCurveChannel& channel, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    channel.*Field = RValue_ToInt32(&value);
    // An empty polyline needs a bake whatever the serials say, so the new stamp on the next line
    // cannot hide the change. That is why no bake is needed here first, unlike in SetChannelName.
    channel.ClearBaked();
    channel.MarkChanged();
}

void GetPoints(CAnimCurveChannel& channel, RValue* result, const ScriptIndex& index)
{
    const std::vector<KKObjectBase*> points = AsObjects(channel.points, channel.pointCount);
    ScriptAccess_SetEntries(result, points.data(), channel.pointCount, index);
}

void SetPoints(CAnimCurveChannel& channel, const RValue& value, const ScriptIndex& index)
{
    RefDynamicArrayOfRValue* array = ScriptAccess_WholeArray(value, index, "points");
    std::vector<CCurvePoint*> taken;
    if (array == nullptr || !TakeObjects(array, OBJECT_KIND_ANIMCURVE_POINT,
                                         "Entry %d in array passed to points property is not a point", taken))
        return;
    // Reached only when each entry is a point. The points keep the order of the script's array;
    // they are not sorted by posx.
    ReplacePointers(&channel, channel.points, channel.pointCount, taken);
    channel.ClearBaked();
    channel.MarkChanged();
}

template <float CCurvePoint::*Field> void GetPointValue(CCurvePoint& point, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, point.*Field);
}

template <float CCurvePoint::*Field>
void SetPointValue(CCurvePoint& point, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The script's real is narrowed to a float, so 0.1 reads back as about 0.100000001.
    point.*Field = static_cast<float>(RValue_ToReal(&value));
    // Only the point is stamped. Its channel finds the change later, when it compares the point's
    // serial with its own, so several edits in a row can share one bake.
    point.MarkChanged();
}

template <typename T, auto Get, auto Set> constexpr NativePropertyEntry Row(const char* name)
{
    // Getter and setter are fixed at compile time, which makes each row a constant that needs no
    // set-up at run time.
    return {name, ScriptGetter<T, Get>, ScriptSetter<T, Set>};
}
} // namespace

// The count constant has to match the rows: too many do not compile, while too few leave zeroed
// entries at the end. The same holds for the two tables below.
const NativePropertyEntry g_AnimCurveProperties[ANIMCURVE_PROPERTY_COUNT] = {
    Row<CAnimCurve, GetName<CAnimCurve>, SetCurveName>("name"),
    Row<CAnimCurve, GetChannels, SetChannels>("channels"),
};

const NativePropertyEntry g_AnimCurveChannelProperties[ANIMCURVE_CHANNEL_PROPERTY_COUNT] = {
    Row<CAnimCurveChannel, GetName<CAnimCurveChannel>, SetChannelName>("name"),
    Row<CAnimCurveChannel, GetChannelInt<&CAnimCurveChannel::type>, SetChannelInt<&CAnimCurveChannel::type>>("type"),
    Row<CAnimCurveChannel, GetChannelInt<&CAnimCurveChannel::iterations>,
        SetChannelInt<&CAnimCurveChannel::iterations>>("iterations"),
    Row<CAnimCurveChannel, GetPoints, SetPoints>("points"),
};

// The Bezier handles have no row here, so this table gives scripts only the position and the
// value.
const NativePropertyEntry g_CurvePointProperties[CURVE_POINT_PROPERTY_COUNT] = {
    Row<CCurvePoint, GetPointValue<&CCurvePoint::posx>, SetPointValue<&CCurvePoint::posx>>("posx"),
    Row<CCurvePoint, GetPointValue<&CCurvePoint::value>, SetPointValue<&CCurvePoint::value>>("value"),
};
