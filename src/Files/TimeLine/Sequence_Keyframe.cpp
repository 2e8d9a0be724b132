/*
 * Implements keyframes and their stores as templates over the key pointer type. Marking for the
 * garbage collector and the gathering of changes both run from a store to its keyframes and on to
 * their payloads. A store can be filled one keyframe at a time, which keeps the frame order, or
 * replaced as a whole, which trusts the order given. Successful edits finish with MarkChanged, and
 * pointers stored in managed objects are reported through a write barrier.
 */
#include "Files/TimeLine/Sequence_Keyframe.h"

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_KeyframeSearch.h"
#include "Files/TimeLine/Sequence_Prototypes.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/Support/Support_Bits.h"
#include "Platform/MemoryManager.h"

#include <type_traits>

CKeyframeBase::CKeyframeBase()
{
    m_objectKind = OBJECT_KIND_SEQUENCE_KEYFRAME;
    SequencePrototype_Setup(this, SequencePrototype::Keyframe);
}

IKeyframeStore::IKeyframeStore()
{
    m_objectKind = OBJECT_KIND_SEQUENCE_KEYFRAME_STORE;
    SequencePrototype_Setup(this, SequencePrototype::KeyframeStore);
    ScriptAccess_AddStoreMember(this);
}

template <typename T> Keyframe<T>::Keyframe() : channels(new ChannelMap(1)) {}

template <typename T> Keyframe<T>::~Keyframe()
{
    // Only the map is owned. The keys in it are kept alive by marking, not by the keyframe's
    // lifetime.
    delete channels;
}

template <typename T> bool Keyframe<T>::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    // When the base returns false the descent stops here and the payloads are not visited.
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    Keyframe_ForEachPayload(this, [](T key) { Sequence_MarkChild(key); });
    return true;
}

template <typename T> void Keyframe<T>::CollectChildChanges(int32_t)
{
    // Read once before the loop, so every payload is compared with the same serial even if
    // gathering one of them changes changeSerial.
    const int32_t since = changeSerial;
    Keyframe_ForEachPayload(this, [this, since](T key) {
        // A real key changes with the table's curve it names, not with itself.
        if constexpr (std::is_same_v<T, CRealTrackKey*>)
            GatherChildChange(AnimCurveManager_Get(&g_AnimCurveManager, key->curveIndex), since);
        else
            GatherChildChange(key, since);
    });
}

template <typename T> void Keyframe<T>::VisitChannels(void (*visit)(CTrackKeyBase* key, void* context), void* context)
{
    Keyframe_ForEachPayload(this, [visit, context](T key) { visit(key, context); });
}

template <typename T> bool Keyframe<T>::TakesKey(const CTrackKeyBase* key) const
{
    // A null key gives false. The const_cast only satisfies the non-const type T; nothing is
    // written.
    return dynamic_cast<T>(const_cast<CTrackKeyBase*>(key)) != nullptr;
}

template <typename T> void Keyframe<T>::ReplaceChannels(CTrackKeyBase* const* keys, int32_t count)
{
    auto* map = new ChannelMap(1);
    for (int32_t i = 0; i < count; ++i) {
        // The cast is unchecked, so callers need TakesKey to hold for each key, and none may be
        // null because its channel is read next.
        T key = static_cast<T>(keys[i]);
        map->Insert(key->channel, key);
        GCWriteBarrier(this, key);
    }
    // The old map is dropped only once the new one is complete; its keys are not deleted with it.
    delete channels;
    channels = map;
    MarkChanged();
}

template <typename T> CKeyFrameStore<T>::~CKeyFrameStore()
{
    // Frees the array of pointers, not the keyframes they point to.
    MemoryManager::Free(keyframes);
    keyframes = nullptr;
    count = 0;
}

template <typename T> bool CKeyFrameStore<T>::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    for (int32_t i = 0; i < count; ++i)
        Sequence_MarkChild(keyframes[i]);
    return true;
}

template <typename T> void CKeyFrameStore<T>::CollectChildChanges(int32_t)
{
    const int32_t since = changeSerial;
    for (int32_t i = 0; i < count; ++i)
        GatherChildChange(keyframes[i], since);
}

template <typename T>
bool CKeyFrameStore<T>::FindKeyframesInRange(int32_t loopMode, float rate, float length, float from, float to,
                                             float direction, int32_t first[2], int32_t last[2], bool includeEnd,
                                             bool wrapped)
{
    // Lets one untemplated search serve every payload kind. The accessor restores the real element
    // type before converting to the base, as the array itself cannot be reinterpreted as an array
    // of base pointers.
    const KeyframeView view{keyframes, count, [](const void* array, int32_t index) -> const CKeyframeBase* {
                                return static_cast<Keyframe<T>* const*>(array)[index];
                            }};
    return Keyframes_FindInRange(view, loopMode, rate, length, from, to, direction, first, last, includeEnd, wrapped);
}

template <typename T> bool CKeyFrameStore<T>::TakesKeyframe(const CKeyframeBase* keyframe) const
{
    return dynamic_cast<const Keyframe<T>*>(keyframe) != nullptr;
}

template <typename T> bool CKeyFrameStore<T>::ReplaceKeyframes(CKeyframeBase* const* given, int32_t givenCount)
{
    // The array only grows, to a power of two: 5 keyframes get room for 8. The result goes to a
    // local first, so a failed allocation leaves the old array in use.
    if (givenCount > capacity) {
        const auto grown = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(givenCount)));
        auto* array = static_cast<Keyframe<T>**>(
            MemoryManager::ReAlloc(keyframes, uint64_t(grown) * sizeof(Keyframe<T>*), __FILE__, __LINE__));
        if (array == nullptr)
            return false;
        keyframes = array;
        capacity = grown;
    }
    for (int32_t i = 0; i < givenCount; ++i) {
        // Neither kind nor order is checked here. The keyframes must come in strictly ascending
        // frame order, which the binary search relies on.
        keyframes[i] = static_cast<Keyframe<T>*>(given[i]);
        GCWriteBarrier(this, given[i]);
    }
    count = givenCount;
    MarkChanged();
    return true;
}

template <typename T>
bool CKeyFrameStore<T>::AddKeyframe(float frame, float length, bool stretch, bool disabled,
                                    typename Keyframe<T>::ChannelMap* map)
{
    if (map == nullptr)
        return false;
    // Refusing an exactly equal frame keeps the order strict. This runs before anything is
    // changed, so the caller still owns the map on failure.
    for (int32_t i = 0; i < count; ++i) {
        if (keyframes[i]->frame == frame)
            return false;
    }
    if (count + 1 > capacity) {
        // Capacity goes 0, 1, 2, 4 and so on.
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        auto* array = static_cast<Keyframe<T>**>(
            MemoryManager::ReAlloc(keyframes, uint64_t(grown) * sizeof(Keyframe<T>*), __FILE__, __LINE__));
        if (array == nullptr)
            return false;
        keyframes = array;
        capacity = grown;
    }
    // The slot of the first later keyframe, or the end if there is none: adding 15 to frames 0,
    // 10, 20 gives slot 2.
    int32_t at = count;
    for (int32_t i = 0; i < count; ++i) {
        if (keyframes[i]->frame > frame) {
            at = i;
            break;
        }
    }
    // Shifting starts at the end so that no pointer is overwritten before it has been moved.
    for (int32_t i = count; i > at; --i)
        keyframes[i] = keyframes[i - 1];
    ++count;

    auto* keyframe = new Keyframe<T>();
    keyframe->frame = frame;
    keyframe->length = length;
    keyframe->stretch = stretch;
    keyframe->disabled = disabled;
    // The constructor's empty map is replaced by the caller's, which the keyframe owns from here
    // on.
    delete keyframe->channels;
    keyframe->channels = map;
    // The keys entered the map before it belonged to this keyframe, so each is reported to the
    // collector now.
    const auto* elements = map->Elements();
    for (int32_t i = 0; i < map->Capacity(); ++i) {
        if (elements[i].hash != 0)
            GCWriteBarrier(keyframe, elements[i].value);
    }
    keyframes[at] = keyframe;
    GCWriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    MarkChanged();
    return true;
}

// The member bodies exist only here and the header declares the instantiations extern, so a new
// key kind must be listed in SEQUENCE_KEY_KINDS to link.
#define SEQUENCE_DEFINE_KEYFRAME_KIND(Key)                                                                             \
    template class Keyframe<Key*>;                                                                                     \
    template class CKeyFrameStore<Key*>;
SEQUENCE_KEY_KINDS(SEQUENCE_DEFINE_KEYFRAME_KIND)
#undef SEQUENCE_DEFINE_KEYFRAME_KIND
