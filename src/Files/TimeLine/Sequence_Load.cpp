/*
 * Turns the sequence chunk of a game file into live sequences with their tracks, keyframes, curves
 * and event functions. Sequence_Load walks a table of offsets and gives each non-zero one its own
 * cursor, from which the sequence reads its fields, message keyframes, tracks, event functions and
 * moments. Tracks read their sub-tracks recursively, then their own keyframes. Reads are
 * sequential, so the order of statements is the file layout and must not change. A failure travels
 * up as false or null to Sequence_Load, which then drops all sequences and curves added since it
 * began.
 */
#include "Files/TimeLine/Sequence_Load.h"

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_ChunkCursor.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_TableSnapshot.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <type_traits>

namespace {
// Five words of four bytes: frame, length, stretch, disabled and payload count.
constexpr size_t kKeyframeHeaderBytes = 20;
// Eight words: type name, name, subtype, traits, flag and the counts of tags, owned resources and
// sub-tracks.
constexpr size_t kTrackRecordBytes = 32;
// An event number and a function name, one word each.
constexpr size_t kEventFunctionBytes = 8;
// Bounds the recursion of CSequenceBaseTrack::LoadFromChunk, so that a damaged file cannot use up
// the stack.
constexpr int32_t kMaxTrackDepth = 256;
// Message and moment keyframes this close below the sequence's end belong at the end.
constexpr float kEndSnap = 0.0002f;
constexpr const char* kEmbeddedCurveType = "ZVAnimCurve";

struct TrackKind {
    const char* name;
    int32_t type;
};
// Names as they stand after the two prefix characters. The clip mask kinds and GroupTrack have no
// case in WithKeyKind, so such tracks get no store and no keyframe section.
constexpr TrackKind kTrackKinds[] = {
    {"GraphicTrack", SEQUENCE_TRACK_GRAPHIC},
    {"AudioTrack", SEQUENCE_TRACK_AUDIO},
    {"RealTrack", SEQUENCE_TRACK_REAL},
    {"ColourTrack", SEQUENCE_TRACK_COLOUR},
    {"BoolTrack", SEQUENCE_TRACK_BOOL},
    {"StringTrack", SEQUENCE_TRACK_STRING},
    {"SequenceTrack", SEQUENCE_TRACK_SEQUENCE},
    {"ClipMaskTrack", SEQUENCE_TRACK_CLIPMASK},
    {"ClipMask_Mask", SEQUENCE_TRACK_CLIPMASK_MASK},
    {"ClipMask_Subject", SEQUENCE_TRACK_CLIPMASK_SUBJECT},
    {"GroupTrack", SEQUENCE_TRACK_GROUP},
    {"SpriteFramesTrack", SEQUENCE_TRACK_SPRITEFRAMES},
    {"InstanceTrack", SEQUENCE_TRACK_INSTANCE},
    {"TextTrack", SEQUENCE_TRACK_TEXT},
};

// The type of a type name: its two prefix characters, then a kind name; -1 for none.
int32_t TrackTypeOf(const char* typeName)
{
    // Keeps typeName + 2 within the string. The prefix itself is not compared: "xxRealTrack" gives
    // the real type, while a name of just two characters leaves an empty string, which matches no
    // kind.
    if (std::strlen(typeName) < 2)
        return -1;
    for (const TrackKind& kind : kTrackKinds)
        if (std::strcmp(typeName + 2, kind.name) == 0)
            return kind.type;
    return -1;
}

// Calls visit.template operator()<Key>() with the key class of the track type; false for a type
// without keyframes.
template <typename Visit> bool WithKeyKind(int32_t type, Visit visit)
{
    // Both the creation of a track's store and the reading of its keyframes go through this
    // switch, so the two agree on the key class. A new keyed track type needs a case here as well
    // as a row in kTrackKinds; without the case its keyframe section would stay unread and the
    // next record would start in the wrong place.
    switch (type) {
    case SEQUENCE_TRACK_GRAPHIC:
        return visit.template operator()<CGraphicTrackKey>();
    case SEQUENCE_TRACK_AUDIO:
        return visit.template operator()<CAudioTrackKey>();
    case SEQUENCE_TRACK_REAL:
        return visit.template operator()<CRealTrackKey>();
    case SEQUENCE_TRACK_COLOUR:
        return visit.template operator()<CColorTrackKey>();
    case SEQUENCE_TRACK_BOOL:
        return visit.template operator()<CBoolTrackKey>();
    case SEQUENCE_TRACK_STRING:
        return visit.template operator()<CStringTrackKey>();
    case SEQUENCE_TRACK_SEQUENCE:
        return visit.template operator()<CSequenceTrackKey>();
    case SEQUENCE_TRACK_SPRITEFRAMES:
        return visit.template operator()<CSpriteFramesTrackKey>();
    case SEQUENCE_TRACK_INSTANCE:
        return visit.template operator()<CInstanceTrackKey>();
    case SEQUENCE_TRACK_TEXT:
        return visit.template operator()<CTextTrackKey>();
    default:
        return false;
    }
}

// The curve of a real or colour key: its own record follows the payload when the flag is set.
template <typename Key> bool ReadCurveFields(SequenceChunkCursor& c, Key* key)
{
    ByteReader& in = c.In();
    key->curveEmbedded = in.U32() != 0;
    key->curveIndex = in.I32();
    // Returns true after a short read as well, because ReadKeyframe checks the cursor again after
    // each payload. The check here keeps a flag from a failed read from starting a curve load.
    if (!c.Check("a key payload") || !key->curveEmbedded)
        return true;
    key->embeddedCurve = CAnimCurve::LoadEmbedded(c, false);
    if (key->embeddedCurve == nullptr)
        return false;
    // Tells the garbage collector that the key now refers to the curve; from then on the key's
    // Mark keeps it alive.
    GCWriteBarrier(key, key->embeddedCurve);
    return true;
}

// The payload words after the channel number, one reader per key kind.
bool ReadPayload(SequenceChunkCursor& c, CGraphicTrackKey* key)
{
    key->spriteIndex = c.In().I32();
    return true;
}

bool ReadPayload(SequenceChunkCursor& c, CAudioTrackKey* key)
{
    key->soundIndex = c.In().I32();
    key->emitterIndex = c.In().I32();
    key->playbackMode = c.In().I32();
    return true;
}

bool ReadPayload(SequenceChunkCursor& c, CInstanceTrackKey* key)
{
    key->objectIndex = c.In().I32();
    return true;
}

bool ReadPayload(SequenceChunkCursor& c, CSequenceTrackKey* key)
{
    key->sequence = c.In().I32();
    return true;
}

bool ReadPayload(SequenceChunkCursor& c, CSpriteFramesTrackKey* key)
{
    key->imageIndex = c.In().I32();
    return true;
}

bool ReadPayload(SequenceChunkCursor& c, CBoolTrackKey* key)
{
    // Only the low byte of the word counts.
    key->value = (c.In().U32() & 0xFFu) != 0;
    return true;
}

// The key's destructor frees the value, so it is read with String and not borrowed from the chunk
// with StringInPlace.
bool ReadPayload(SequenceChunkCursor& c, CStringTrackKey* key)
{
    return c.String(&key->value, "string key");
}

bool ReadPayload(SequenceChunkCursor& c, CTextTrackKey* key)
{
    if (!c.String(&key->text, "text key's text"))
        return false;
    // Just the value 1 turns wrapping on, unlike the other flags here, where a non-zero value is
    // enough.
    key->wrap = c.In().I32() == 1;
    key->alignment = c.In().U32();
    key->fontIndex = c.In().I32();
    return true;
}

bool ReadPayload(SequenceChunkCursor& c, CRealTrackKey* key)
{
    key->value = c.In().F32();
    return ReadCurveFields(c, key);
}

bool ReadPayload(SequenceChunkCursor& c, CColorTrackKey* key)
{
    key->value = c.In().U32();
    return ReadCurveFields(c, key);
}

bool ReadPayload(SequenceChunkCursor& c, CMessageEventKey* key)
{
    const int32_t count = c.Count(4, "the message");
    if (count < 0)
        return false;
    // With a count of 0 the array stays null, which the key's destructor allows for.
    if (count > 0)
        key->events =
            static_cast<char**>(MemoryManager::Alloc(uint64_t(count) * sizeof(char*), __FILE__, __LINE__, true));
    // Set before the strings are read, so that the destructor covers those already read when a
    // later one fails.
    key->eventCount = count;
    for (int32_t i = 0; i < count; ++i)
        if (!c.String(&key->events[i], "message"))
            return false;
    return true;
}

bool ReadPayload(SequenceChunkCursor& c, CMomentEventKey* key)
{
    // A positive count is followed by exactly one name, whatever the count.
    const int32_t count = c.In().I32();
    // A count of 3 still reads a single name; 0 or a negative count reads none, leaves eventName
    // null and counts as success.
    return count <= 0 || c.String(&key->eventName, "moment's event name");
}

struct KeyframeHeader {
    size_t at; // file offset of the header
    float frame;
    float length;
    bool stretch;
    bool disabled;
};

// Reads a keyframe's header and payloads; the channel map of its payloads, or null (reported).
template <typename Key>
typename Keyframe<Key*>::ChannelMap* ReadKeyframe(SequenceChunkCursor& c, KeyframeHeader& header)
{
    ByteReader& in = c.In();
    // Taken before the first read, because LoadEventKeyframes writes corrected values back at this
    // position.
    header.at = in.Position();
    header.frame = in.F32();
    header.length = in.F32();
    header.stretch = in.U32() != 0;
    header.disabled = in.U32() != 0;
    // Four bytes is the least a payload can take: its channel number.
    const int32_t payloads = c.Count(4, "the key payload");
    if (payloads < 0)
        return nullptr;
    // Made even for zero payloads, so a null result can only mean failure. The caller owns the map
    // until a store accepts it.
    auto* map = new typename Keyframe<Key*>::ChannelMap(1);
    for (int32_t i = 0; i < payloads; ++i) {
        const int32_t channel = in.I32();
        auto* key = new Key();
        key->channel = channel;
        // Most payload readers return true without looking at the cursor, so the check here is
        // what catches a payload that ran past the data.
        if (!ReadPayload(c, key) || !c.Check("a key payload")) {
            delete map;
            return nullptr;
        }
        // A second payload on the channel replaces the first.
        map->Insert(channel, key);
    }
    return map;
}

// Message and moment keyframes: a frame just below the end snaps to the end (in the image too),
// and the length is always 0.
template <typename Key>
bool LoadEventKeyframes(SequenceChunkCursor& c, int32_t count, CKeyFrameStore<Key*>* store, float sequenceLength)
{
    for (int32_t i = 0; i < count; ++i) {
        KeyframeHeader header{};
        auto* map = ReadKeyframe<Key>(c, header);
        if (map == nullptr)
            return false;
        // With a length of 60 the limit is about 59.9998: a frame of 59.9999 becomes 60, while
        // 59.9 stays. Frames at or beyond the end are left alone.
        if (sequenceLength > header.frame && header.frame > sequenceLength - kEndSnap) {
            header.frame = sequenceLength;
            c.WriteBack(header.at, header.frame);
        }
        // The length is the second word of the header, four bytes after the frame.
        c.WriteBack(header.at + 4, 0.0f);
        // A keyframe the store refuses is dropped without failing the load; its map is still ours
        // then and has to be deleted.
        if (!store->AddKeyframe(header.frame, 0.0f, header.stretch, header.disabled, map))
            delete map;
    }
    return true;
}

// The keyframe section of a track with keys. The keyframes go to the store at the end of the
// track's link chain when it has one; keyframes that no store of their kind takes are dropped.
template <typename Key> bool LoadKeyframes(SequenceChunkCursor& c, CSequenceBaseTrack* track)
{
    // Tracks of these two key kinds have an interpolation word before the keyframe count. Reading
    // it for another kind, or leaving it out for these, would shift everything after it.
    constexpr bool kParameter = std::is_same_v<Key, CRealTrackKey> || std::is_same_v<Key, CColorTrackKey>;
    c.Align();
    IKeyframeStore* target =
        track->GetLinkedTrack() != nullptr ? track->GetEffectiveKeyframeStore() : track->GetKeyframeStore();
    // Null when the target holds another kind of key, as can happen through a link. The loop below
    // still reads each keyframe, since the cursor has to get past them.
    auto* store = dynamic_cast<CKeyFrameStore<Key*>*>(target);
    if constexpr (kParameter)
        static_cast<CSequenceParameterTrack*>(track)->interpolation = c.In().I32();
    const int32_t count = c.Count(kKeyframeHeaderBytes, "the keyframe");
    if (count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        KeyframeHeader header{};
        auto* map = ReadKeyframe<Key>(c, header);
        if (map == nullptr)
            return false;
        if (store == nullptr ||
            !store->AddKeyframe(header.frame, header.length, header.stretch, header.disabled, map)) {
            delete map;
            continue;
        }
        // Real keys may name a curve of the curve table by index, so the collector is told that
        // the store now refers to it. The map is a hash table with gaps, which is why the loop
        // runs over its capacity and skips slots whose hash is 0.
        if constexpr (std::is_same_v<Key, CRealTrackKey>) {
            const auto* elements = map->Elements();
            for (int32_t e = 0; e < map->Capacity(); ++e) {
                if (elements[e].hash == 0 || elements[e].value == nullptr)
                    continue;
                if (CAnimCurve* curve = AnimCurveManager_Get(&g_AnimCurveManager, elements[e].value->curveIndex))
                    GCWriteBarrier(store, curve);
            }
        }
    }
    return true;
}

bool ReadTags(SequenceChunkCursor& c, CSequenceBaseTrack* track, int32_t count)
{
    ByteReader& in = c.In();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = in.I32();
        // Only a link tag has a word after its type. A tag of an unknown type is passed over, with
        // just its type word consumed.
        if (type == TRACK_TAG_LINK) {
            const uint32_t linkedTrackId = in.U32();
            // Checked before the tag is made, so that no link is built from an id that could not
            // be read.
            if (!c.Check("a link tag"))
                return false;
            track->AddTag(new TagLink(linkedTrackId));
        } else if (type == TRACK_TAG_INVISIBLE) {
            track->AddTag(new TagInvisible());
        } else if (type == TRACK_TAG_DISABLE) {
            track->AddTag(new TagDisable());
        }
    }
    return c.Check("a tag");
}

// Owned resources: curves of the curve table after their type name; other names have no body.
bool ReadOwnedResources(SequenceChunkCursor& c, CSequenceBaseTrack* track, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const char* type = nullptr;
        if (!c.StringInPlace(&type, "owned resource's type name"))
            return false;
        if (type == nullptr || std::strcmp(type, kEmbeddedCurveType) != 0)
            continue;
        // Here the second argument is true, where the embedded curve of a key passes false. The
        // curve's record follows the type name directly, so it must be read before the next
        // resource.
        CAnimCurve* curve = CAnimCurve::LoadEmbedded(c, true);
        if (curve == nullptr)
            return false;
        track->AddOwnedCurve(curve);
    }
    return true;
}
} // namespace

CSequenceBaseTrack* CSequenceBaseTrack::LoadFromChunk(SequenceChunkCursor& c)
{
    // Top-level tracks come in at depth 0 and each nesting adds one, so 256 levels load and a
    // track at depth 256 is refused.
    if (c.depth >= kMaxTrackDepth) {
        c.Error("tracks are nested more than %d deep", kMaxTrackDepth);
        return nullptr;
    }
    ByteReader& in = c.In();
    const char* typeName = nullptr;
    const char* name = nullptr;
    // Both strings are borrowed from the chunk; the name is duplicated further down because the
    // track keeps it.
    if (!c.StringInPlace(&typeName, "track's type name") || !c.StringInPlace(&name, "track's name"))
        return nullptr;
    const int32_t subType = in.I32();
    const int32_t traits = in.I32();
    const bool trackFlag = in.U32() != 0;
    const int32_t tagCount = c.Count(4, "the tag");
    // A failed count sets the later ones to -1 without reading them, so the one test below covers
    // all three.
    const int32_t resourceCount = tagCount < 0 ? -1 : c.Count(4, "the owned resource");
    const int32_t subTrackCount = resourceCount < 0 ? -1 : c.Count(kTrackRecordBytes, "the sub-track");
    if (subTrackCount < 0)
        return nullptr;
    if (typeName == nullptr) {
        c.Error("a track has no type name");
        return nullptr;
    }
    // The type is settled before any object is made, so an unknown kind leaves nothing behind.
    const int32_t type = TrackTypeOf(typeName);
    if (type < 0) {
        c.Error("a track's type name \"%s\" names no track kind", typeName);
        return nullptr;
    }

    CSequenceBaseTrack* track = Sequence_CreateTrack(type);
    // The result is ignored: for a type without keys the visitor does not run and no store is
    // created. The store has to exist before LoadKeyframes asks the track for it.
    WithKeyKind(type, [track]<typename Key>() {
        auto* store = new CKeyFrameStore<Key*>();
        *track->GetKeyframeStoreRef() = store;
        GCWriteBarrier(track, store);
        return true;
    });
    track->name = name != nullptr ? KKStrDup(name) : nullptr;
    track->subType = subType;
    track->traits = traits;
    track->trackFlag = trackFlag;
    // Tags come before the keyframes, which go to a different store when the track is linked.
    if (!ReadTags(c, track, tagCount) || !ReadOwnedResources(c, track, resourceCount))
        return nullptr;
    // The cursor is shared by the whole recursion, so the depth is put back on both ways out of
    // the loop.
    ++c.depth;
    for (int32_t i = 0; i < subTrackCount; ++i) {
        CSequenceBaseTrack* subTrack = LoadFromChunk(c);
        if (subTrack == nullptr) {
            --c.depth;
            return nullptr;
        }
        track->AddSubTrack(subTrack);
    }
    --c.depth;
    // False has two meanings here: the type has no keys, or its keyframes failed to load. The
    // cursor tells them apart. A group track gives false with a sound cursor and passes the check;
    // a failed load must have left its error in the cursor, or the half-read track would be
    // accepted.
    const bool keyed = WithKeyKind(type, [&c, track]<typename Key>() { return LoadKeyframes<Key>(c, track); });
    if (keyed ? c.Failed() : !c.Check("a track"))
        return nullptr;
    return track;
}

bool CSequence::LoadFromChunk(SequenceChunkCursor& c)
{
    ByteReader& in = c.In();
    if (!c.String(&name, "sequence name"))
        return false;
    loopmode = in.I32();
    playbackSpeed = in.F32();
    playbackSpeedType = in.I32();
    // Needed by both calls of LoadEventKeyframes, which snap frames to this end.
    length = in.F32();
    // The origin is stored as whole numbers in the file but kept as floats.
    xorigin = static_cast<float>(in.I32());
    yorigin = static_cast<float>(in.I32());
    volume = in.F32();
    const int32_t messageCount = c.Count(kKeyframeHeaderBytes, "the broadcast-message keyframe");
    if (messageCount < 0 || !LoadEventKeyframes(c, messageCount, messageEventKeyframes, length))
        return false;

    const int32_t trackCount = c.Count(kTrackRecordBytes, "the track");
    if (trackCount < 0)
        return false;
    for (int32_t i = 0; i < trackCount; ++i) {
        CSequenceBaseTrack* track = CSequenceBaseTrack::LoadFromChunk(c);
        if (track == nullptr)
            return false;
        AddTrack(track);
    }

    const int32_t functionCount = c.Count(kEventFunctionBytes, "the event-function entry");
    if (functionCount < 0)
        return false;
    eventFunctionCount = 0;
    for (int32_t i = 0; i < functionCount; ++i) {
        const int32_t event = in.I32();
        const char* function = nullptr;
        if (!c.StringInPlace(&function, "event function's name"))
            return false;
        // The entry's words have been consumed by now, so skipping it keeps the cursor in step. Of
        // three entries with one unnamed, eventFunctionCount ends at 2.
        if (function == nullptr || *function == '\0')
            continue;
        ++eventFunctionCount;
        AddEventFunction(event, function);
    }

    const int32_t momentCount = c.Count(kKeyframeHeaderBytes, "the moment keyframe");
    return momentCount >= 0 && LoadEventKeyframes(c, momentCount, momentKeyframes, length);
}

bool Sequence_Load(const FormChunk& chunk)
{
    // Both snapshots must be taken before the first sequence is created, since they mark what a
    // failed load has to remove. Curves are included because tracks bring their own into the curve
    // table.
    const SequenceTableSnapshot sequencesBefore;
    const CurveTableSnapshot curvesBefore;
    SequenceChunkCursor table(chunk);
    table.SkipWord("the chunk header");
    const int32_t count = table.Count(4, "the sequence");
    bool ok = count >= 0;
    for (int32_t i = 0; ok && i < count; ++i) {
        const uint32_t offset = table.In().U32();
        // Created before the offset is looked at: an entry with offset 0 still gets an empty
        // sequence, so that later ones keep their numbers.
        CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
        if (sequence == nullptr)
            break;
        if (offset != 0) {
            // A cursor of its own for the record leaves the table's cursor at the next offset.
            SequenceChunkCursor record(chunk);
            record.SetEntry("sequence", i);
            ok = record.SeekRecord(offset) && sequence->LoadFromChunk(record);
        }
        sequence->index = i;
        sequence->createdInIDE = true;
    }
    // One bad record undoes the whole load, including the sequences that were read without trouble
    // before it.
    if (!ok) {
        sequencesBefore.DropAddedSequences();
        curvesBefore.DropAddedCurves();
    }
    return ok;
}
