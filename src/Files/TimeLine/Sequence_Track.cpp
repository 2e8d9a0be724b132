/*
 * Implements the shared behaviour of sequence tracks: identity, links, owned curves, sub-tracks,
 * tags and collector marking. A new track takes an id and registers in the global track map,
 * through which link tags later find their target. Keyframes may come from another track, so
 * readers follow the link chain to its end before asking for a store. Tracks form doubly linked
 * lists, and pointers stored between them are reported to the collector through write barriers.
 * Before a track goes away it must leave the map and release its curves.
 */
#include "Files/TimeLine/Sequence_Track.h"

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Prototypes.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "Platform/MemoryManager.h"

namespace {
uint32_t g_TrackCounter = 0;
constexpr int32_t kTagMapCapacity = 8;
} // namespace

uint32_t NextTrackId()
{
    return g_TrackCounter++;
}

CSequenceBaseTrack::CSequenceBaseTrack() : trackId(NextTrackId())
{
    m_objectKind = OBJECT_KIND_SEQUENCE_TRACK;
    // The map keeps a plain pointer and does not root the track, so ReleaseFromTables has to
    // remove the entry before the memory goes.
    SequenceManager_TrackMap(&g_SequenceManager)->Insert(static_cast<int32_t>(trackId), this);
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    // Frees the pointer array alone; the curves are collector objects and were released from their
    // table separately.
    MemoryManager::Free(ownedCurves);
    if (tags != nullptr) {
        const auto* elements = tags->Elements();
        for (int32_t i = 0; i < tags->Capacity(); ++i) {
            // A zero hash marks an unused bucket, whose value must not be deleted. Tags are plain
            // heap objects owned by the track.
            if (elements[i].hash != 0)
                delete elements[i].value;
        }
        delete tags;
    }
    MemoryManager::Free(name);
}

void CSequenceBaseTrack::ReleaseFromTables()
{
    // May run twice for one track, through Free and through OnCollect. The second pass changes
    // nothing, since a curve without a slot is ignored and the map entry is already gone.
    for (int32_t i = 0; i < ownedCurveCount; ++i)
        AnimCurveManager_Destroy(&g_AnimCurveManager, ownedCurves[i]);
    SequenceTrackMap* map = SequenceManager_TrackMap(&g_SequenceManager);
    // Only this track's own entry: the id is never given twice, but stay safe.
    if (const auto* entry = map->Find(static_cast<int32_t>(trackId)); entry != nullptr && entry->value == this)
        map->Remove(static_cast<int32_t>(trackId));
}

void CSequenceBaseTrack::Free(bool keepStorage)
{
    ReleaseFromTables();
    CSequenceBaseClass::Free(keepStorage);
}

void CSequenceBaseTrack::ClearWeakRefs()
{
    OnCollect();
}

void CSequenceBaseTrack::OnCollect()
{
    ReleaseFromTables();
    // The qualified call bypasses virtual dispatch; a virtual one would come back through
    // ClearWeakRefs to this method without end.
    KKObjectBase::ClearWeakRefs();
}

void CSequenceBaseTrack::SetupPrototype()
{
    SequencePrototype_Setup(this, SequencePrototype::Track);
}

IKeyframeStore** CSequenceBaseTrack::GetKeyframeStoreRef()
{
    // The base track has no keyframes of its own, and callers must accept null.
    return nullptr;
}

IKeyframeStore* CSequenceBaseTrack::GetKeyframeStore()
{
    return nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack()
{
    // The cast relies on a tag stored under TRACK_TAG_LINK being a TagLink.
    auto* link = static_cast<TagLink*>(FindTag(TRACK_TAG_LINK));
    if (link == nullptr)
        return nullptr;
    if (link->linkedTrack == nullptr) {
        const auto* entry =
            SequenceManager_TrackMap(&g_SequenceManager)->Find(static_cast<int32_t>(link->linkedTrackId));
        // A found target is cached in the tag. A miss is not, so a link to a track that is created
        // later still resolves on a later call.
        if (entry != nullptr)
            link->linkedTrack = entry->value;
    }
    return link->linkedTrack;
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkChainEnd()
{
    // The slow walker moves every other step: meeting the fast one means the chain has no end.
    CSequenceBaseTrack* fast = this;
    // Without a link the loop is skipped and the track itself is returned. For A linked to B and B
    // back to A, fast visits B, A, B while slow visits A, B, B; they meet on the third step and
    // the result is null. A track linked to itself is caught on the first step.
    CSequenceBaseTrack* slow = this;
    bool moveSlow = false;
    while (CSequenceBaseTrack* next = fast->GetLinkedTrack()) {
        fast = next;
        if (moveSlow)
            slow = slow->GetLinkedTrack();
        moveSlow = !moveSlow;
        if (fast == slow)
            return nullptr;
    }
    return fast;
}

IKeyframeStore* CSequenceBaseTrack::GetEffectiveKeyframeStore()
{
    CSequenceBaseTrack* end = GetLinkChainEnd();
    // A circular chain has no end and so yields no store, which GetKeyframeCount turns into 0.
    return end != nullptr ? end->GetKeyframeStore() : nullptr;
}

int32_t CSequenceBaseTrack::GetKeyframeCount()
{
    CSequenceBaseTrack* linked = GetLinkedTrack();
    IKeyframeStore* store = linked != nullptr ? linked->GetEffectiveKeyframeStore() : GetKeyframeStore();
    return store != nullptr ? store->GetKeyframeCount() : 0;
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve)
{
    if (curve == nullptr)
        return;
    // Capacity grows 0, 1, 2, 4. The member pointer is replaced only after a successful
    // allocation, so on failure the existing list stays usable and the new curve is not recorded.
    if (ownedCurveCount == ownedCurveCapacity) {
        const int32_t grown = ownedCurveCapacity == 0 ? 1 : ownedCurveCapacity * 2;
        auto* curves = static_cast<CAnimCurve**>(
            MemoryManager::ReAlloc(ownedCurves, uint64_t(grown) * sizeof(CAnimCurve*), __FILE__, __LINE__));
        if (curves == nullptr)
            return;
        ownedCurves = curves;
        ownedCurveCapacity = grown;
    }
    ownedCurves[ownedCurveCount++] = curve;
    // Tells the collector about the new reference from track to curve.
    GCWriteBarrier(this, curve);
}

CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t curveIndex) const
{
    for (int32_t i = 0; i < ownedCurveCount; ++i) {
        if (ownedCurves[i] != nullptr && ownedCurves[i]->index == curveIndex)
            return ownedCurves[i];
    }
    return nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::FindSubTrackBySubType(int32_t wanted) const
{
    // Searches from the last sub-track backwards, so among several with the same subtype the one
    // added last is returned.
    for (CSequenceBaseTrack* track = lastSubTrack; track != nullptr; track = track->prevTrack) {
        if (track->subType == wanted)
            return track;
    }
    return nullptr;
}

void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* track)
{
    if (track == nullptr)
        return;
    Sequence_AppendTrack(this, &lastSubTrack, &firstSubTrack, track);
    // Set after the append, which handles only sibling links and the owner's barrier; the
    // reference back to the parent needs a barrier of its own.
    track->parentTrack = this;
    GCWriteBarrier(track, this);
}

void CSequenceBaseTrack::AddTag(TrackTag* tag)
{
    if (tag == nullptr)
        return;
    if (tags == nullptr)
        tags = new TrackTagMap(kTagMapCapacity);
    // A different tag of the same type is deleted before being replaced. The pointer comparison
    // keeps a tag that is added twice from being deleted and then stored again.
    if (auto* held = tags->Find(tag->tagType); held != nullptr && held->value != tag)
        delete held->value;
    tags->Insert(tag->tagType, tag);
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t tagType) const
{
    if (tags == nullptr)
        return nullptr;
    const auto* entry = tags->Find(tagType);
    return entry != nullptr ? entry->value : nullptr;
}

bool CSequenceBaseTrack::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    // Parents, sub-tracks and siblings refer to each other in cycles, so a false result from the
    // base must stop the walk before any child is followed.
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    for (int32_t i = 0; i < ownedCurveCount; ++i)
        Sequence_MarkChild(ownedCurves[i]);
    Sequence_MarkChild(parentTrack);
    for (CSequenceBaseTrack* track = lastSubTrack; track != nullptr; track = track->prevTrack)
        Sequence_MarkChild(track);
    // Covers earlier siblings only. For a sub-track, later ones are reached through the parent,
    // which marks its list from the last entry.
    for (CSequenceBaseTrack* track = prevTrack; track != nullptr; track = track->prevTrack)
        Sequence_MarkChild(track);
    MarkStoreAndLink();
    return true;
}

void CSequenceBaseTrack::MarkStoreAndLink()
{
    CSequenceBaseTrack* linked = GetLinkedTrack();
    // Marks the store that is actually played: the one at the end of the link chain, or the
    // track's own if there is no link. The linked track is marked as well, because the tag's
    // cached pointer refers to it.
    Sequence_MarkChild(linked != nullptr ? linked->GetEffectiveKeyframeStore() : GetKeyframeStore());
    Sequence_MarkChild(linked);
}

bool CSequenceClipMaskTrack::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!CSequenceBaseTrack::Mark(liveBitmap, bitmapBits))
        return false;
    // Mask and subject are followed only when the track has no resolved link; otherwise the base
    // marking has already followed the linked track.
    if (GetLinkedTrack() == nullptr) {
        Sequence_MarkChild(mask);
        Sequence_MarkChild(subject);
    }
    return true;
}

void CSequenceClipMaskTrack::SetupPrototype()
{
    SequencePrototype_Setup(this, SequencePrototype::ClipMaskTrack);
}

void CSequenceRealTrack::SetupPrototype()
{
    SequencePrototype_Setup(this, SequencePrototype::RealTrack);
}

void CSequenceColorTrack::SetupPrototype()
{
    SequencePrototype_Setup(this, SequencePrototype::ColourTrack);
}

CSequenceParameterTrack::~CSequenceParameterTrack()
{
    // The channel arrays are freed before the outer array that points to them, and the null check
    // protects the indexing when nothing was baked.
    if (bakedPoints != nullptr) {
        for (int32_t i = 0; i < bakedChannelCount; ++i)
            MemoryManager::Free(bakedPoints[i]);
    }
    MemoryManager::Free(bakedPointCounts);
    MemoryManager::Free(bakedCapacities);
    MemoryManager::Free(bakedPoints);
}

namespace {
CSequenceBaseTrack* NewTrackOfType(int32_t type)
{
    switch (type) {
    case SEQUENCE_TRACK_GRAPHIC:
        return new CSequenceGraphicTrack();
    case SEQUENCE_TRACK_AUDIO:
        return new CSequenceAudioTrack();
    case SEQUENCE_TRACK_REAL:
        return new CSequenceRealTrack();
    case SEQUENCE_TRACK_COLOUR:
        return new CSequenceColorTrack();
    case SEQUENCE_TRACK_BOOL:
        return new CSequenceBoolTrack();
    case SEQUENCE_TRACK_STRING:
        return new CSequenceStringTrack();
    case SEQUENCE_TRACK_SEQUENCE:
        return new CSequenceSequenceTrack();
    case SEQUENCE_TRACK_CLIPMASK:
        return new CSequenceClipMaskTrack();
    case SEQUENCE_TRACK_CLIPMASK_MASK:
        return new CSequenceClipMask_MaskTrack();
    case SEQUENCE_TRACK_CLIPMASK_SUBJECT:
        return new CSequenceClipMask_SubjectTrack();
    case SEQUENCE_TRACK_GROUP:
        return new CSequenceGroupTrack();
    case SEQUENCE_TRACK_SPRITEFRAMES:
        return new CSequenceSpriteFramesTrack();
    case SEQUENCE_TRACK_INSTANCE:
        return new CSequenceInstanceTrack();
    case SEQUENCE_TRACK_TEXT:
        return new CSequenceTextTrack();
    default:
        // An unknown type gives null, which Sequence_CreateTrack passes on to its caller.
        return nullptr;
    }
}
} // namespace

CSequenceBaseTrack* Sequence_CreateTrack(int32_t type)
{
    CSequenceBaseTrack* track = NewTrackOfType(type);
    if (track == nullptr)
        return nullptr;
    track->type = type;
    // A virtual call, so it must come after construction, when the derived class's override is
    // reached.
    track->SetupPrototype();
    return track;
}

void Sequence_AppendTrack(KKObjectBase* owner, CSequenceBaseTrack** last, CSequenceBaseTrack** first,
                          CSequenceBaseTrack* track)
{
    // Appending A to an empty list makes it both first and last. Appending B then sets B's
    // prevTrack to A and A's nextTrack to B, and moves last to B while first stays A. The track
    // must not still be in another list, as its old neighbours are not updated.
    if (*last == nullptr) {
        *last = track;
        *first = track;
        track->prevTrack = nullptr;
    } else {
        track->prevTrack = *last;
        (*last)->nextTrack = track;
        // Both directions get a barrier, because each neighbour now refers to the other.
        GCWriteBarrier(*last, track);
        GCWriteBarrier(track, *last);
        *last = track;
    }
    track->nextTrack = nullptr;
    GCWriteBarrier(owner, track);
}
