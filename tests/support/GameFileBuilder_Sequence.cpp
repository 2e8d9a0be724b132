/*
 * Serialises sequences into the SEQN chunk, where only the top-level records are reached through
 * offsets and their contents follow inline. WriteSequenceRecord walks a record in stored order,
 * handing tracks to the recursive WriteTrack and all keyframe lists to WriteKeyframes. One table
 * of track kinds supplies both the type name and the payload kind a track may hold, and a mismatch
 * throws instead of being written. As nothing inside a record is located by an offset, each count
 * must agree with what follows it.
 */
#include "support/GameFileBuilder_Sequence.h"

#include <stdexcept>

namespace {
constexpr uint32_t kSequenceChunkVersion = 1;
constexpr const char* kTypeNamePrefix = "ZV";

struct TrackKindInfo {
    SequenceTrackKind kind;
    const char* name;
    std::optional<size_t> keyIndex; // the payload alternative of its keys; none: no keyframe section
};

// Finds the variant position by wrapping a default key and asking for its index, so reordering the
// variant needs no change here. AudioKeyEntry gives 1 and RealKeyEntry 8.
template <typename Key> size_t KeyIndex()
{
    return SequenceKeyPayload(Key{}).index();
}

// Names are stored without the prefix, which SequenceTrackTypeName adds. A new kind needs a row
// here, or InfoOf throws for it.
const TrackKindInfo kTrackKinds[] = {
    {SequenceTrackKind::Graphic, "GraphicTrack", KeyIndex<GraphicKeyEntry>()},
    {SequenceTrackKind::Audio, "AudioTrack", KeyIndex<AudioKeyEntry>()},
    {SequenceTrackKind::Real, "RealTrack", KeyIndex<RealKeyEntry>()},
    {SequenceTrackKind::Colour, "ColourTrack", KeyIndex<ColourKeyEntry>()},
    {SequenceTrackKind::Bool, "BoolTrack", KeyIndex<BoolKeyEntry>()},
    {SequenceTrackKind::String, "StringTrack", KeyIndex<StringKeyEntry>()},
    {SequenceTrackKind::Sequence, "SequenceTrack", KeyIndex<SequenceKeyEntry>()},
    {SequenceTrackKind::ClipMask, "ClipMaskTrack", std::nullopt},
    {SequenceTrackKind::ClipMaskMask, "ClipMask_Mask", std::nullopt},
    {SequenceTrackKind::ClipMaskSubject, "ClipMask_Subject", std::nullopt},
    {SequenceTrackKind::Group, "GroupTrack", std::nullopt},
    {SequenceTrackKind::SpriteFrames, "SpriteFramesTrack", KeyIndex<SpriteFramesKeyEntry>()},
    {SequenceTrackKind::Instance, "InstanceTrack", KeyIndex<InstanceKeyEntry>()},
    {SequenceTrackKind::Text, "TextTrack", KeyIndex<TextKeyEntry>()},
};

const TrackKindInfo& InfoOf(SequenceTrackKind kind)
{
    for (const TrackKindInfo& info : kTrackKinds)
        if (info.kind == kind)
            return info;
    throw std::logic_error("WriteSequences: no track kind has the type code " +
                           std::to_string(static_cast<int32_t>(kind)));
}

// The words of a curve-shaped value: the value word, the embedded flag, the curve index, then the
// embedded curve when there is one.
template <typename Key, typename WriteValue>
void WriteCurveShapedKey(GameFileBuilder& b, const Key& key, WriteValue writeValue)
{
    // The value is written by a callback because it is a float for real keys and an unsigned word
    // for colours; the rest is the same for both.
    writeValue();
    b.U32(key.embeddedCurve ? 1 : 0);
    b.I32(key.curveIndex);
    if (key.embeddedCurve)
        WriteAnimCurveBody(b, *key.embeddedCurve);
}

// Visitor for std::visit with one overload per payload alternative; an alternative added to the
// variant will not compile until it has one here.
struct PayloadWriter {
    GameFileBuilder& b;

    void operator()(const GraphicKeyEntry& k) const { b.I32(k.sprite); }
    void operator()(const AudioKeyEntry& k) const
    {
        b.I32(k.sound);
        b.I32(k.emitter);
        b.I32(k.mode);
    }
    void operator()(const InstanceKeyEntry& k) const { b.I32(k.object); }
    void operator()(const SequenceKeyEntry& k) const { b.I32(k.sequence); }
    void operator()(const SpriteFramesKeyEntry& k) const { b.I32(k.imageIndex); }
    void operator()(const BoolKeyEntry& k) const { b.I32(k.value); }
    void operator()(const StringKeyEntry& k) const { b.OptionalStringOffset(k.value); }
    void operator()(const TextKeyEntry& k) const
    {
        b.OptionalStringOffset(k.text);
        b.I32(k.wrap);
        // Horizontal alignment in the low byte, vertical above it.
        b.U32(static_cast<uint32_t>(k.alignmentV) << 8 | (static_cast<uint32_t>(k.alignmentH) & 0xFFu));
        b.I32(k.font);
    }
    void operator()(const RealKeyEntry& k) const
    {
        WriteCurveShapedKey(b, k, [&] { b.F32(k.value); });
    }
    void operator()(const ColourKeyEntry& k) const
    {
        WriteCurveShapedKey(b, k, [&] { b.U32(k.value); });
    }
    void operator()(const MessageKeyEntry& k) const
    {
        b.I32(static_cast<int32_t>(k.messages.size()));
        for (const std::optional<std::string>& message : k.messages)
            b.OptionalStringOffset(message);
    }
    void operator()(const MomentKeyEntry& k) const
    {
        // An explicit count wins over the event: count 0 drops a set event, and count 3 writes 3
        // followed by a single name.
        const int32_t count = k.count.value_or(k.event ? 1 : 0);
        b.I32(count);
        if (count > 0)
            b.OptionalStringOffset(k.event);
    }
};

// The 20-byte header, then each payload after its channel number; every key must be of the kind
// at `keyIndex`.
void WriteKeyframes(GameFileBuilder& b, const std::vector<SequenceKeyframeEntry>& keyframes, size_t keyIndex,
                    const std::string& where)
{
    for (const SequenceKeyframeEntry& keyframe : keyframes) {
        b.F32(keyframe.frame);
        b.F32(keyframe.length);
        b.U32(keyframe.stretch ? 1 : 0);
        b.U32(keyframe.disabled ? 1 : 0);
        b.I32(static_cast<int32_t>(keyframe.keys.size()));
        for (const SequenceKeyChannel& key : keyframe.keys) {
            // The payload carries no type tag in the output, so a key of the wrong kind would be
            // written as words that mean something else. The check stops that before the channel
            // is written.
            if (key.payload.index() != keyIndex)
                throw std::logic_error("WriteSequences: a key of another kind in " + where);
            b.I32(key.channel);
            std::visit(PayloadWriter{b}, key.payload);
        }
    }
}

void WriteTrack(GameFileBuilder& b, const SequenceTrackEntry& track)
{
    // Looked up first, so an unknown kind throws before any of this track is written. The kind
    // decides the layout below even when typeName replaces the written name.
    const TrackKindInfo& info = InfoOf(track.kind);
    if (track.typeName)
        b.StringOffset(*track.typeName);
    else
        b.StringOffset(SequenceTrackTypeName(track.kind));
    b.OptionalStringOffset(track.name);
    b.I32(track.subType);
    b.I32(track.traits);
    b.U32(track.trackFlag ? 1 : 0);
    // The three counts stand together ahead of their contents, which must then follow in the same
    // order: tags, resources, sub-tracks.
    b.I32(static_cast<int32_t>(track.tags.size()));
    b.I32(static_cast<int32_t>(track.ownedResources.size()));
    b.I32(static_cast<int32_t>(track.subTracks.size()));
    for (const SequenceTrackTag& tag : track.tags) {
        b.I32(tag.type);
        if (tag.type == 0)
            b.U32(tag.linkedTrackId);
    }
    for (const SequenceOwnedResource& resource : track.ownedResources) {
        b.OptionalStringOffset(resource.type);
        // An unset type compares unequal, so it writes offset 0 and no curve.
        if (resource.type == "ZVAnimCurve")
            WriteAnimCurveBody(b, resource.curve);
    }
    // Sub-tracks are written whole, with their own keyframes, before this track's keyframes.
    for (const SequenceTrackEntry& sub : track.subTracks)
        WriteTrack(b, sub);
    // Kinds such as Group end here without even a keyframe count. Keyframes given to them would be
    // lost silently, so they throw.
    if (!info.keyIndex) {
        if (!track.keyframes.empty())
            throw std::logic_error(std::string("WriteSequences: a ") + info.name + " has no keyframes");
        return;
    }
    // Only these two kinds have an interpolation word, ahead of the keyframe count.
    if (track.kind == SequenceTrackKind::Real || track.kind == SequenceTrackKind::Colour)
        b.U32(track.interpolation);
    b.U32(static_cast<uint32_t>(track.keyframes.size()));
    WriteKeyframes(b, track.keyframes, *info.keyIndex, std::string("a ") + info.name);
}

} // namespace

void WriteSequenceRecord(GameFileBuilder& b, const SequenceEntry& s)
{
    b.OptionalStringOffset(s.name);
    b.I32(s.loopmode);
    b.F32(s.playbackSpeed);
    b.I32(s.playbackSpeedType);
    b.F32(s.length);
    b.I32(s.xorigin);
    b.I32(s.yorigin);
    b.F32(s.volume);
    b.I32(static_cast<int32_t>(s.messages.size()));
    // Messages and moments use the same keyframe layout as tracks, but their payload kind is fixed
    // by where they stand, not by a track kind.
    WriteKeyframes(b, s.messages, KeyIndex<MessageKeyEntry>(), "the broadcast messages");
    b.I32(static_cast<int32_t>(s.tracks.size()));
    for (const SequenceTrackEntry& track : s.tracks)
        WriteTrack(b, track);
    b.I32(static_cast<int32_t>(s.eventFunctions.size()));
    for (const SequenceEventFunction& function : s.eventFunctions) {
        b.I32(function.event);
        b.OptionalStringOffset(function.function);
    }
    b.I32(static_cast<int32_t>(s.moments.size()));
    WriteKeyframes(b, s.moments, KeyIndex<MomentKeyEntry>(), "the moments");
}

std::string SequenceTrackTypeName(SequenceTrackKind kind)
{
    return std::string(kTypeNamePrefix) + InfoOf(kind).name;
}

std::optional<size_t> SequenceTrackKeyIndex(SequenceTrackKind kind)
{
    return InfoOf(kind).keyIndex;
}

void WriteSequences(GameFileBuilder& b, const std::vector<std::optional<SequenceEntry>>& sequences)
{
    b.BeginChunk("SEQN");
    b.U32(kSequenceChunkVersion);
    b.U32(static_cast<uint32_t>(sequences.size()));
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& sequence : sequences) {
        // One label per slot, empty ones included, so labels[i] matches sequences[i] below.
        labels.push_back(b.NewLabel());
        if (sequence)
            b.Offset(labels.back());
        else
            b.U32(0);
    }
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (!sequences[i])
            continue;
        b.Place(labels[i]);
        WriteSequenceRecord(b, *sequences[i]);
    }
    b.EndChunk();
}
